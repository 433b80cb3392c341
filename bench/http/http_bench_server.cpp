// The upload service alone, for benchmarks: prints its port, serves until SIGINT or SIGTERM.
//   http_bench_server [--standin] [--port P]
// --standin answers every request from an engine function in the process (a fixed document of
// ten English lines), so that a run measures the service alone; without it the service runs the
// engine `ocr` beside the executable (or $VEXTRAL_OCR_PATH), as the application does.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <spdlog/spdlog.h>

#include "utils/server/local_engine.h"
#include "utils/server/server.h"

namespace {

std::string standin_document() {
  std::string doc = R"({"lines":[)";
  for (int i = 0; i < 10; ++i) {
    if (i) doc += ",";
    doc += R"({"text":"line )" + std::to_string(i) +
           R"( of a paragraph that wraps across the page","confidence":0.93,"boundingBox":[[12,)" +
           std::to_string(10 + 22 * i) + R"(],[420,18]]})";
  }
  return doc + R"(],"size":{"width":444,"height":240}})";
}

}  // namespace

int main(int argc, char** argv) {
  bool standin = false;
  std::uint64_t port = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--standin") == 0)
      standin = true;
    else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
      port = std::strtoull(argv[++i], nullptr, 10);
  }
  spdlog::set_level(spdlog::level::warn);

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  vextral::EngineFn engine = vextral::local_engine();
  if (standin) {
    engine = [doc = standin_document()](const std::string&, const std::string&,
                                        const vextral::EngineJob&) {
      return vextral::Result<std::string>(doc);
    };
  }
  vextral::Server server(engine);
  server.launch(port, *vextral::IpAddress::parse("127.0.0.1"));
  if (!server.running()) return 1;
  std::printf("%d\n", *server.bound_port());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
