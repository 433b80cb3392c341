#include "utils/server/upload_form.h"

#include "utils/text.h"

namespace vextral {
namespace {

using Clock = std::chrono::steady_clock;

enum class Field { Image, B64, Lang, Quick, Other };

Field field_of(std::string_view name) {
  if (name == "image") return Field::Image;
  if (name == "b64") return Field::B64;
  if (name == "lang") return Field::Lang;
  if (name == "quick") return Field::Quick;
  return Field::Other;
}

// Stores a text field; false when `quick` does not convert.
bool set_text_field(Upload& u, Field f, std::string value) {
  switch (f) {
    case Field::B64:
      u.b64 = std::move(value);
      return true;
    case Field::Lang:
      u.lang = std::move(value);
      return true;
    case Field::Quick: {
      auto q = parse_quick(value);
      if (!q) return false;
      u.quick = *q;
      return true;
    }
    default:
      return true;
  }
}

std::string media_type_of(const httplib::Request& req) {
  std::string type = req.get_header_value("Content-Type");
  return to_lower(trim(type.substr(0, type.find(';'))));
}

// Multipart parts arrive through two callbacks; this keeps the state between them.
class MultipartCollector {
 public:
  MultipartCollector(Upload& u, const UploadLimits& limits) : u_(u), limits_(limits) {}

  bool on_header(const httplib::MultipartFormData& part) {
    finish_part();
    if (failed_) return true;  // keep draining, store nothing
    field_ = field_of(part.name);
    is_file_ = !part.filename.empty() || !part.content_type.empty();
    if (field_ == Field::Image && !is_file_) fail(kImageNotAFile);
    // A file part under a text field's name is read as text, like a text part.
    buffer_.clear();
    open_ = true;
    return true;
  }

  bool on_data(const char* data, std::size_t n) {
    if (failed_ || !open_ || field_ == Field::Other) return true;
    std::size_t limit = field_ == Field::Image ? limits_.image_part : limits_.text_part;
    if (buffer_.size() + n > limit) {
      fail(kFormNotFound);
      return true;
    }
    buffer_.append(data, n);
    return true;
  }

  Result<Upload> finish(bool read_ok) {
    finish_part();
    if (failed_) return make_error(std::string(error_));
    if (!read_ok) return make_error(std::string(kFormNotFound));
    return std::move(u_);
  }

 private:
  void finish_part() {
    if (!open_ || failed_) return;
    open_ = false;
    if (field_ == Field::Image)
      u_.image = std::move(buffer_);
    else if (!set_text_field(u_, field_, std::move(buffer_)))
      fail(kFormNotFound);
    buffer_.clear();
  }
  void fail(std::string_view error) {
    if (!failed_) error_ = error;
    failed_ = true;
    buffer_.clear();
    buffer_.shrink_to_fit();
  }

  Upload& u_;
  const UploadLimits& limits_;
  Field field_ = Field::Other;
  bool is_file_ = false;
  bool open_ = false;
  bool failed_ = false;
  std::string_view error_;
  std::string buffer_;
};

}  // namespace

std::optional<bool> parse_quick(std::string_view value) {
  std::string v = to_lower(value);
  if (v.empty() || v == "true" || v == "yes" || v == "on") return true;
  if (v == "false" || v == "no" || v == "off") return false;
  return std::nullopt;
}

Result<Upload> parse_urlencoded_upload(std::string_view body) {
  // Split by hand rather than with httplib's query parser, which cuts a value at a second "="
  // and so would drop the padding of an unencoded base64 value.
  Upload u;
  std::size_t pos = 0;
  while (pos <= body.size()) {
    std::size_t amp = body.find('&', pos);
    if (amp == std::string_view::npos) amp = body.size();
    std::string_view pair = body.substr(pos, amp - pos);
    pos = amp + 1;
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string name = httplib::detail::decode_url(std::string(pair.substr(0, eq)), true);
    std::string value = eq == std::string_view::npos
                            ? std::string()
                            : httplib::detail::decode_url(std::string(pair.substr(eq + 1)), true);
    Field f = field_of(name);
    if (f == Field::Image) return make_error(std::string(kImageNotAFile));
    if (!set_text_field(u, f, std::move(value))) return make_error(std::string(kFormNotFound));
  }
  return u;
}

Result<Upload> read_upload(const httplib::Request& req, const httplib::ContentReader& reader,
                           const UploadLimits& limits, bool& drained) {
  drained = false;
  const auto not_found = [] { return make_error(std::string(kFormNotFound)); };
  const std::string type = media_type_of(req);
  // The library picks its multipart parser by its own (case-sensitive) test; both must agree.
  const bool multipart = type == "multipart/form-data" && req.is_multipart_form_data();
  if (!multipart && (type != "application/x-www-form-urlencoded" || req.is_multipart_form_data()))
    return not_found();

  // Compressed bodies would expand past the limits before the form parser sees them.
  std::string encoding = to_lower(trim(req.get_header_value("Content-Encoding")));
  if (!encoding.empty() && encoding != "identity") return not_found();

  const bool chunked =
      to_lower(req.get_header_value("Transfer-Encoding")).find("chunked") != std::string::npos;
  const bool has_length = req.has_header("Content-Length");
  if (!chunked && !has_length) {
    drained = true;  // an HTTP request without either header has an empty body
    return multipart ? not_found() : parse_urlencoded_upload("");
  }
  const std::size_t body_limit = multipart ? limits.multipart_body : limits.urlencoded_body;
  const std::uint64_t length =
      has_length ? req.get_header_value<std::uint64_t>("Content-Length") : 0;
  // The multipart reader shows part contents only and buffers part headers, so a multipart
  // body needs a declared length (the library drops one over the multipart limit unparsed).
  if (multipart && chunked) return not_found();
  if (has_length && length > limits.drain_max) return not_found();

  const auto deadline = Clock::now() + limits.body_deadline;
  if (!multipart) {
    std::string body;
    bool over = false;
    bool ok = reader([&](const char* data, std::size_t n) {
      if (Clock::now() > deadline) return false;
      if (!over && body.size() + n <= body_limit) {
        body.append(data, n);
      } else {
        over = true;  // keep reading up to the declared length, storing nothing
        body.clear();
      }
      return !(chunked && over);  // a chunked body has no bound to drain to
    });
    drained = ok;
    if (!ok || over) return not_found();
    return parse_urlencoded_upload(body);
  }

  Upload u;
  MultipartCollector collector(u, limits);
  bool ok = reader(
      [&](const httplib::MultipartFormData& part) {
        return Clock::now() <= deadline && collector.on_header(part);
      },
      [&](const char* data, std::size_t n) {
        return Clock::now() <= deadline && collector.on_data(data, n);
      });
  drained = ok;
  return collector.finish(ok);
}

}  // namespace vextral
