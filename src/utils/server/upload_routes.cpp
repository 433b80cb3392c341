#include "utils/server/upload_routes.h"

#include <spdlog/spdlog.h>

#include "utils/files/files.h"
#include "utils/paragraph/paragraph.h"

namespace vextral {
namespace {

using json = nlohmann::ordered_json;

std::string envelope(unsigned code, json data, std::string_view msg) {
  json body;
  body["code"] = code;
  body["data"] = std::move(data);
  body["msg"] = msg;
  // Engine messages are not guaranteed UTF-8; replace what is not rather than fail.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

void answer(httplib::Response& res, std::string body) {
  res.status = 200;
  res.set_content(std::move(body), "application/json");
}

}  // namespace

std::string success_envelope(const json& data) {
  return envelope(1, data, "success");
}
std::string failure_envelope(std::string_view msg) {
  return envelope(0, nullptr, msg);
}

Result<json> recognise(const EngineFn& engine, const Upload& upload) {
  std::string picture;
  if (upload.image) {
    picture = vec_to_dataurl(*upload.image);
  } else if (upload.b64 && !upload.b64->empty()) {
    picture = "data:image/png;base64," + *upload.b64;
  } else {
    return make_error("image data not found");
  }
  if (!upload.lang) return make_error("lang not found");

  auto output = engine(*upload.lang, picture);
  if (!output) return Error{output.error()};
  if (upload.quick) return format_json(*output);
  auto paragraph = Paragraph::from(*output);
  if (!paragraph) return Error{paragraph.error()};
  return std::move(*paragraph).parse();
}

void register_upload_routes(httplib::Server& http, EngineFn engine, UploadLimits limits) {
  http.Get("/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, success_envelope(nullptr));
  });
  http.Post("/ocr", [engine = std::move(engine), limits](const httplib::Request& req,
                                                         httplib::Response& res,
                                                         const httplib::ContentReader& reader) {
    bool drained = false;
    auto upload = read_upload(req, reader, limits, drained);
    // Whatever of the body was not read would be taken for the next request.
    if (!drained) res.set_header("Connection", "close");
    if (!upload) return answer(res, failure_envelope(upload.error()));
    auto result = recognise(engine, *upload);
    if (!result) {
      spdlog::debug("ocr request failed: {}", result.error());
      return answer(res, failure_envelope(result.error()));
    }
    answer(res, success_envelope(*result));
  });
}

}  // namespace vextral
