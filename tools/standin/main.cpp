// vextral-standin: the vendor's cloud service and the recognition engines on loopback, for
// development and tests. See README.md.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <httplib.h>

#include "accounts.h"
#include "build_config.h"
#include "routes.h"
#include "standin_state.h"
#include "utils/engine/default_languages.h"
#include "utils/server/ip_address.h"
#include "utils/server/local_engine.h"

namespace {

// Command-line settings with their defaults; a port of 0 asks for any free port.
struct Options {
  std::string host = "127.0.0.1";
  int api_port = 18080;
  int engine_port = 18081;
  std::string accounts;
  std::string lang = vextral::kDefaultLanguages;
  std::string text_engine = "rotate";
};

const char* kUsage =
    "usage: vextral-standin [--accounts FILE] [--host ADDR] [--api-port N] [--engine-port N]\n"
    "                       [--lang LANGS] [--text-engine youdao|xunfei|baidu|rotate]\n"
    "       vextral-standin hash-password USERNAME   (reads the password from standard input)\n"
    "Port 0 picks a free port; the chosen ports are printed on the first line.\n";

// The servers the signal handler stops; main points these at its local servers before installing
// the handler, and they stay valid until main returns.
httplib::Server* g_servers[2] = {nullptr, nullptr};

// Handler for SIGINT and SIGTERM: stopping both servers makes each listen call return, so main can
// join the engine thread and exit normally.
void stop_servers(int) {
  for (auto* server : g_servers) {
    if (server) server->stop();
  }
}

// The port of an option: a port number, where 0 takes any free port.
bool read_port(const char* text, int& port) {
  auto parsed = vextral::parse_port(text);
  if (parsed) port = *parsed;
  return parsed.has_value();
}

// Returns the port actually bound, or -1; for port 0 httplib picks the port and returns it, which
// is how "--api-port 0" ends up as a real port on the printed line.
int bind_server(httplib::Server& server, const std::string& host, int port) {
  if (port == 0) return server.bind_to_any_port(host);
  return server.bind_to_port(host, port) ? port : -1;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  // Only the exact form "hash-password USERNAME" selects this mode, which prints the account entry
  // as indented JSON.
  if (argc == 3 && std::string(argv[1]) == "hash-password") {
    std::string password;
    std::getline(std::cin, password);
    std::cout << standin::make_account_entry(argv[2], password).dump(2) << "\n";
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--accounts" && has_value) {
      opt.accounts = argv[++i];
    } else if (arg == "--host" && has_value) {
      opt.host = argv[++i];
    } else if (arg == "--api-port" && has_value && read_port(argv[i + 1], opt.api_port)) {
      ++i;
    } else if (arg == "--engine-port" && has_value && read_port(argv[i + 1], opt.engine_port)) {
      ++i;
    } else if (arg == "--lang" && has_value) {
      opt.lang = argv[++i];
    } else if (arg == "--text-engine" && has_value) {
      opt.text_engine = argv[++i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }

  std::map<std::string, standin::Account> accounts;
  if (!opt.accounts.empty()) {
    auto loaded = standin::load_accounts(opt.accounts);
    if (!loaded) {
      std::cerr << "vextral-standin: " << loaded.error() << "\n";
      return 1;
    }
    accounts = std::move(*loaded);
  } else {
    std::cerr << "vextral-standin: no --accounts file: nobody can sign in\n";
  }

  standin::StandInState state(
      std::move(accounts), vextral::config::kSignSecret,
      standin::random_secrets(vextral::config::kTableSecretId, vextral::config::kFormulaAppId),
      [engine = vextral::local_engine()](const std::string& lang, const std::string& dataurl) {
        return engine(lang, dataurl, vextral::EngineJob{});
      },
      opt.lang);
  state.set_text_engine(opt.text_engine);

  httplib::Server api;
  httplib::Server engines;
  // 1 MiB for cloud requests, 64 MiB for engine requests that carry pictures.
  api.set_payload_max_length(1 << 20);
  engines.set_payload_max_length(64 << 20);
  standin::register_cloud_routes(api, state);
  standin::register_engine_routes(engines, state);

  // Both servers bind before either listens, so ports chosen for 0 are known when the engine
  // origin and the first output line are written.
  const int api_port = bind_server(api, opt.host, opt.api_port);
  const int engine_port = bind_server(engines, opt.host, opt.engine_port);
  if (api_port < 0 || engine_port < 0) {
    std::cerr << "vextral-standin: cannot listen on " << opt.host << " ports " << opt.api_port
              << " and " << opt.engine_port << "\n";
    return 1;
  }
  // Set before any listen starts, so request handlers only ever read it.
  state.engine_origin = "http://" + opt.host + ":" + std::to_string(engine_port);

  g_servers[0] = &api;
  g_servers[1] = &engines;
  std::signal(SIGINT, stop_servers);
  std::signal(SIGTERM, stop_servers);

  // std::endl flushes, so a process reading the first line sees both ports at once.
  std::cout << "vextral-standin: cloud http://" << opt.host << ":" << api_port << "/api/ engines "
            << state.engine_origin << "/" << std::endl;
  std::thread engine_thread([&engines] { engines.listen_after_bind(); });
  // Blocks until stopped; the engine server is then stopped as well, in case the cloud server
  // ended on its own, and its thread joined.
  api.listen_after_bind();
  engines.stop();
  engine_thread.join();
  return 0;
}
