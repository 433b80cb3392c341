// Micro-benchmarks of request signing and of reading a file as a data URL. The data-URL figure is
// reported as a ratio against coreutils' base64 on the same 10 MB file, measured in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "cmds/file_commands.h"
#include "utils/device/signature.h"

namespace {

const vextral::StringMap kDevice = {{"hw_model", "Device"},
                                    {"os_name", "Linux Debian 12"},
                                    {"os_type", "linux"},
                                    {"os_arch", "x86_64"},
                                    {"os_version", "12"},
                                    {"kernel_version", "6.1.0"},
                                    {"cpu_id", "GenuineIntel"},
                                    {"cpu_name", "0"},
                                    {"cpu_brand", "Intel(R) Xeon(R)"},
                                    {"cpu_cores", "2"},
                                    {"mac_address", "001122334455"},
                                    {"device_id", "0123456789abcdef"},
                                    {"app_id", "6a1f3c2e-0000-1000-8000-001122334455"},
                                    {"app_version", "0.3.3"}};

void BM_MakeSignature(benchmark::State& state) {
  std::string body = R"({"token":"abcdef0123456789","base64":"0123456789abcdefghij","batchId":7})";
  std::string secret(75, 's');
  for (auto _ : state) benchmark::DoNotOptimize(vextral::make_signature(body, kDevice, secret));
}
BENCHMARK(BM_MakeSignature);

std::filesystem::path g_file;

void BM_ReadFileDataUrl10MB(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vextral::read_file_dataurl(g_file.string()));
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(g_file));
}
BENCHMARK(BM_ReadFileDataUrl10MB)->Unit(benchmark::kMillisecond);

void BM_CoreutilsBase64_10MB(benchmark::State& state) {
  std::string cmd = "base64 -w0 '" + g_file.string() + "' > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("base64 failed");
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(g_file));
}
BENCHMARK(BM_CoreutilsBase64_10MB)->Unit(benchmark::kMillisecond);

// Collects the two 10 MB results to print their ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.benchmark_name().find("ReadFileDataUrl") != std::string::npos)
        ours_ = r.GetAdjustedRealTime();
      if (r.benchmark_name().find("Coreutils") != std::string::npos) ref_ = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double ours_ = 0, ref_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  g_file = std::filesystem::temp_directory_path() / "vextral-bench-10mb.bin";
  {
    std::mt19937_64 rng(42);
    std::ofstream out(g_file, std::ios::binary);
    for (int i = 0; i < 10 * 1024 * 1024 / 8; ++i) {
      auto v = rng();
      out.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.ours_ > 0 && reporter.ref_ > 0)
    std::printf("\nread_file_dataurl / coreutils base64 time ratio on 10 MB: %.2f (goal <= 1.00)\n",
                reporter.ours_ / reporter.ref_);
  std::filesystem::remove(g_file);
  return 0;
}
