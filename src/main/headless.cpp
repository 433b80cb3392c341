#include "main/headless.h"

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "states/app_context.h"
#include "utils/files/files.h"
#include "utils/files/paths.h"
#include "utils/server/local_engine.h"
#include "utils/server/server.h"

namespace vextral {
namespace {

constexpr const char* kUsage =
    "usage: vextral-desktop --serve [--addr ADDRESS] [--port PORT]\n"
    "       vextral-desktop --ocr FILE [--lang LANGUAGES] [--quick]\n";

struct Options {
  bool serve = false;
  std::optional<std::string> ocr_file;
  std::optional<std::string> addr, port, lang;
  bool quick = false;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--serve")
      o.serve = true;
    else if (a == "--ocr")
      ok = value(o.ocr_file);
    else if (a == "--addr")
      ok = value(o.addr);
    else if (a == "--port")
      ok = value(o.port);
    else if (a == "--lang")
      ok = value(o.lang);
    else if (a == "--quick")
      o.quick = true;
    else
      ok = false;
    if (!ok) return std::nullopt;
  }
  if (o.serve == o.ocr_file.has_value()) return std::nullopt;  // exactly one mode
  if (o.serve && (o.lang || o.quick)) return std::nullopt;
  if (o.ocr_file && (o.addr || o.port)) return std::nullopt;
  return o;
}

std::optional<std::uint16_t> parse_port(const std::string& text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

int serve(const Options& o) {
  AppContext app;
  app.data_dir = app_data_dir();
  // Defaults from the desktop's own settings; the switch is not consulted, serving was asked for.
  ServeConfig config = read_serve_config(app);
  IpAddress addr = config.addr;
  std::uint64_t port = config.port;
  if (o.addr) {
    auto parsed = IpAddress::parse(*o.addr);
    if (!parsed) {
      std::fprintf(stderr, "not an IP address: %s\n", o.addr->c_str());
      return 2;
    }
    addr = *parsed;
  }
  if (o.port) {
    auto parsed = parse_port(*o.port);
    if (!parsed) {
      std::fprintf(stderr, "not a port number: %s\n", o.port->c_str());
      return 2;
    }
    port = *parsed;
  }

  // Block the stop signals before any thread starts, so that every thread inherits the mask
  // and only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  Server server(local_engine());
  server.launch(port, addr);
  if (!server.running()) {
    std::fprintf(stderr, "cannot listen on %s port %u\n", addr.to_string().c_str(),
                 static_cast<unsigned>(port & 0xFFFF));
    return 1;
  }
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  spdlog::info("upload service stopping on signal {}", signal_number);
  server.stop();
  return 0;
}

int ocr(const Options& o) {
  auto bytes = read_file_raw(*o.ocr_file);
  if (!bytes) {
    std::fprintf(stderr, "%s: %s\n", o.ocr_file->c_str(), bytes.error().c_str());
    return 1;
  }
  Upload upload;
  upload.image = std::move(*bytes);
  upload.lang = o.lang.value_or("zh-Hans,zh-Hant,en-US");
  upload.quick = o.quick;
  auto result = recognise(local_engine(), upload);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  std::cout << result->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
            << '\n';
  return std::cout.good() ? 0 : 1;
}

}  // namespace

int run_headless(int argc, char** argv) {
  // Standard output carries the result of --ocr; the log goes to standard error.
  spdlog::set_default_logger(spdlog::stderr_color_mt("headless"));
  auto options = parse_options(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return options->serve ? serve(*options) : ocr(*options);
}

}  // namespace vextral
