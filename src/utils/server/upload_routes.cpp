/*
 * Builds the JSON envelopes of the upload service and turns one Upload into answer data. recognise
 * takes the picture from the file bytes first, and otherwise from non-empty base64. It requires a
 * language list and runs the engine, then shapes the output with the plain formatter when quick is
 * set, or by paragraph reconstruction.
 */
#include "utils/server/upload_routes.h"

#include "utils/files/files.h"
#include "utils/paragraph/paragraph.h"

namespace vextral {
namespace {

using json = nlohmann::ordered_json;

// ordered_json keeps insertion order, so every envelope is written as code, data, msg.
std::string envelope(unsigned code, json data, std::string_view msg) {
  json body;
  body["code"] = code;
  body["data"] = std::move(data);
  body["msg"] = msg;
  // Engine messages are not guaranteed UTF-8; replace what is not rather than fail.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string success_envelope(const json& data) {
  return envelope(1, data, "success");
}
std::string failure_envelope(std::string_view msg) {
  return envelope(0, nullptr, msg);
}

Result<json> recognise(const EngineFn& engine, const Upload& upload, const EngineJob& job) {
  std::string picture;
  if (upload.image) {
    picture = vec_to_dataurl(*upload.image);
  } else if (upload.b64 && !upload.b64->empty()) {
    picture = "data:image/png;base64," + *upload.b64;
  } else {
    return make_error("image data not found");
  }
  if (!upload.lang) return make_error("lang not found");

  auto output = engine(*upload.lang, picture, job);
  if (!output) return Error{output.error()};
  if (upload.quick) return format_json(*output);
  auto paragraph = Paragraph::from(*output);
  if (!paragraph) return Error{paragraph.error()};
  return std::move(*paragraph).parse();
}

}  // namespace vextral
