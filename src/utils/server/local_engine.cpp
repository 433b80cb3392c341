#include "utils/server/local_engine.h"

#if __has_include("utils/engine/engine_runner.h")
#include "utils/engine/engine_runner.h"
#define VEXTRAL_HAS_ENGINE_RUNNER 1
#endif

namespace vextral {

EngineFn local_engine() {
#ifdef VEXTRAL_HAS_ENGINE_RUNNER
  return [](const std::string& lang, const std::string& dataurl) {
    return run_local_ocr(lang, dataurl);
  };
#else
  return [](const std::string&, const std::string&) -> Result<std::string> {
    return make_error("failed to create `ocr` binary command");
  };
#endif
}

}  // namespace vextral
