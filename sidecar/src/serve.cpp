/*
 * Serves recognition requests over a pair of streams. Each request is a JSON header line followed
 * by exactly `size` picture bytes. The loop builds the request's command line and runs the engine
 * through run_once, then writes back a status header and the printed text. A malformed request is
 * answered once and ends the loop with status 1, while engine failures are answered and the loop
 * carries on. Models stay loaded between pictures and may be loaded before the first request.
 */
#include "serve.h"

#include <exception>
#include <new>
#include <optional>

#include "engine.h"
#include "engine_error.h"
#include "languages.h"
#include "model_cache.h"
#include "network_recognition.h"
#include "tesseract_recognizer.h"
#include "utils/engine/engine_options.h"

namespace ocr {
namespace {

// One line up to "\n" (not kept); nothing at end of input or for a line too long.
std::optional<std::string> read_line(std::FILE* in, bool& too_long) {
  std::string line;
  int c;
  while ((c = std::getc(in)) != EOF) {
    if (c == '\n') return line;
    // The check runs before appending, so a line of exactly kMaxHeaderBytes characters is still
    // accepted. Input that ends without a newline drops the partial line, and `serve` treats that
    // as a clean end.
    if (line.size() >= kMaxHeaderBytes) {
      too_long = true;
      return std::nullopt;
    }
    line += static_cast<char>(c);
  }
  return std::nullopt;
}

bool write_answer(std::FILE* out, const Outcome& outcome) {
  // The size is the byte length of the text that follows the header line.
  std::string header =
      nlohmann::json{{"status", outcome.status}, {"size", outcome.text.size()}}.dump() + "\n";
  bool written =
      std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
      std::fwrite(outcome.text.data(), 1, outcome.text.size(), out) == outcome.text.size();
  // The flush is attempted even after a short write; either failure returns false.
  return std::fflush(out) == 0 && written;
}

// Loads what a list of languages needs before its first picture; a failure is left to the
// first request, which reports it.
void preload_models(const std::string& languages) {
  try {
    LanguagePlan plan = plan_languages(languages);
    std::string data_dir = tessdata_dir();
    check_installed(plan, data_dir);
    if (networks_read(plan) && networks_available(network_model_dir())) {
      take_networks(network_model_dir());
    } else {
      TesseractRecognizer loaded(plan, data_dir);  // goes to the cache as it ends
    }
  } catch (const std::exception&) {
  }
}

}  // namespace

Outcome run_once(const std::vector<std::string>& args,
                 const std::function<std::string()>& read_stdin) {
  try {
    return {0, run_engine(args, read_stdin) + "\n"};
  } catch (const EngineError& error) {
    return {1, std::string(error.what()) + "\n"};
  } catch (const std::bad_alloc&) {
    return {1, "out of memory\n"};
  } catch (const std::exception& error) {
    return {1, std::string("recognition failed: ") + error.what() + "\n"};
  } catch (...) {
    return {1, "recognition failed\n"};
  }
}

std::vector<std::string> request_arguments(const std::string& languages,
                                           const nlohmann::json& options) {
  auto args = vextral::engine_option_arguments(options);
  if (!args) throw EngineError(args.error());
  // The fixed arguments come after the option arguments.
  for (const char* fixed : {"-l", languages.c_str(), "-d", "-"}) args->emplace_back(fixed);
  return std::move(*args);
}

int serve(std::FILE* in, std::FILE* out, const std::string& preload) {
  // Set before preloading, so the preloaded models are kept for the requests.
  keep_models_between_pictures(true);
  if (!preload.empty()) preload_models(preload);
  while (true) {
    bool too_long = false;
    std::optional<std::string> line = read_line(in, too_long);
    if (!line) {
      if (!too_long) return 0;  // the host closed our input: the end of an idle engine
      write_answer(out, {1, "bad request: header line too long\n"});
      return 1;
    }
    auto header = nlohmann::json::parse(*line, nullptr, false);
    if (header.is_discarded() || !header.is_object() || !header.contains("size") ||
        !header["size"].is_number_unsigned() ||
        !header.value("languages", nlohmann::json()).is_string()) {
      write_answer(out, {1, "bad request: not a request header\n"});
      return 1;
    }
    auto size = header["size"].get<uint64_t>();
    if (size > kMaxRequestBytes) {
      write_answer(out, {1, "bad request: picture too large\n"});
      return 1;
    }
    std::string image(size, '\0');
    // A size of 0 reads nothing. A short read ends serving with no answer written.
    if (size > 0 && std::fread(image.data(), 1, size, in) != size) return 1;

    Outcome outcome;
    try {
      auto args = request_arguments(header["languages"].get<std::string>(),
                                    header.value("options", nlohmann::json()));
      // The picture is moved out by the callback, so it can be read only once.
      outcome = run_once(args, [&image] { return std::move(image); });
    } catch (const EngineError& error) {
      outcome = {1, std::string(error.what()) + "\n"};
    }
    if (!write_answer(out, outcome)) return 1;
  }
}

}  // namespace ocr
