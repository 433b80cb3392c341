// The serving engine: `ocr --serve [-l LANGUAGES]` stays up and reads one picture after another
// from standard input, answering each on standard output, so that language data and networks are
// loaded once instead of for every picture.
//
// Request: one line of JSON {"languages": "...", "options": {...}, "size": N}, then N bytes of
// the picture's data URL. Answer: one line {"status": S, "size": N}, then N bytes: exactly what
// `ocr -l LANGUAGES [options] -d -` would have printed and S its exit status.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ocr {

// A request's header line is at most this long; its picture at most kMaxRequestBytes.
inline constexpr size_t kMaxHeaderBytes = 64 * 1024;
inline constexpr size_t kMaxRequestBytes = 512u * 1024 * 1024;

// What one run prints and its exit status.
struct Outcome {
  int status = 0;
  std::string text;  // ends with "\n"
};

// Runs the engine on `args` and turns every failure into its message with status 1.
Outcome run_once(const std::vector<std::string>& args,
                 const std::function<std::string()>& read_stdin);

// The command line of one request: its options as engine_option_arguments gives them
// (utils/engine/engine_options.h), then "-l LANGUAGES -d -". Throws EngineError for an option
// that cannot travel that way.
std::vector<std::string> request_arguments(const std::string& languages,
                                           const nlohmann::json& options);

// Answers requests from `in` on `out` until `in` ends (status 0) or a request cannot be read
// (its error answered, status 1). `preload` names the languages whose models load before the
// first request ("" for none).
int serve(std::FILE* in, std::FILE* out, const std::string& preload);

}  // namespace ocr
