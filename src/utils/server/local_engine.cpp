/*
 * Adapts run_local_ocr to EngineFn, passing the language, data URL and job straight through.
 */
#include "utils/server/local_engine.h"

#include "utils/engine/engine_runner.h"

namespace vextral {

EngineFn local_engine() {
  return [](const std::string& lang, const std::string& dataurl, const EngineJob& job) {
    return run_local_ocr(lang, dataurl, job);
  };
}

}  // namespace vextral
