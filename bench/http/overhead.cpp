// The service's overhead per request against running the engine directly on the same picture.
//   http_overhead OCR PICTURE PORT RUNS
// Alternates one direct engine run (the four arguments, as the service passes them) with one
// POST "/ocr" of the same picture to the service on 127.0.0.1:PORT, RUNS times each, after one
// warm-up of both, and prints the medians and their ratio. Direct runs get the environment the
// service gives its engines (OMP_THREAD_LIMIT=1) unless DIRECT_DEFAULT_THREADS is set.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <httplib.h>

#include "utils/files/base64.h"
#include "utils/files/files.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs the engine with its output and errors on /dev/null; true on exit status 0.
bool run_direct(const std::string& ocr, const std::string& dataurl) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {ocr, "-l", "en-US", "-d", dataurl};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, ocr.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: http_overhead OCR PICTURE PORT RUNS\n", stderr);
    return 2;
  }
  const std::string ocr = argv[1];
  auto picture = vextral::read_file_raw(argv[2]);
  if (!picture) return 1;
  const int runs = std::atoi(argv[4]);
  if (!std::getenv("DIRECT_DEFAULT_THREADS")) setenv("OMP_THREAD_LIMIT", "1", 1);
  const std::string b64 = vextral::base64_encode(*picture);
  const std::string dataurl = "data:image/png;base64," + b64;

  httplib::Client client("127.0.0.1", std::atoi(argv[3]));
  client.set_read_timeout(300, 0);
  client.set_tcp_nodelay(true);
  httplib::Params form{{"lang", "en-US"}, {"b64", b64}};

  std::vector<double> direct, service;
  for (int i = 0; i <= runs; ++i) {
    auto t0 = Clock::now();
    if (!run_direct(ocr, dataurl)) return 1;
    double d = ms_since(t0);
    t0 = Clock::now();
    auto res = client.Post("/ocr", form);
    double s = ms_since(t0);
    if (!res || res->body.rfind(R"({"code":1)", 0) != 0) return 1;
    if (i == 0) continue;  // warm-up
    direct.push_back(d);
    service.push_back(s);
  }
  std::printf("  engine alone p50 %.1f ms, through the service p50 %.1f ms, overhead ratio %.3f\n",
              median(direct), median(service), median(service) / median(direct));
  return 0;
}
