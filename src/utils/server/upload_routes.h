// The answers of the upload service: every answer of its two routes is a compact JSON envelope
// {"code", "data", "msg"}; a recognition's data is the engine's output shaped for the client.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "utils/engine/engine_runner.h"
#include "utils/result.h"
#include "utils/server/upload_form.h"

namespace vextral {

// Runs the local engine with a language list and a picture as a data URL. Ok: the engine's
// whole standard output; error: its message.
using EngineFn = std::function<Result<std::string>(const std::string& lang,
                                                   const std::string& dataurl, const EngineJob&)>;

// {"code":1,"data":data,"msg":"success"} or {"code":0,"data":null,"msg":msg}, compact.
std::string success_envelope(const nlohmann::ordered_json& data);
std::string failure_envelope(std::string_view msg);

// The answer data of one recognition: the engine's output shaped by the paragraph
// reconstruction, or by the plain formatter when `quick`. Error: the engine's message, or the
// reason its output could not be read.
Result<nlohmann::ordered_json> recognise(const EngineFn& engine, const Upload& upload,
                                         const EngineJob& job = {});

}  // namespace vextral
