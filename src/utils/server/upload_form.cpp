#include "utils/server/upload_form.h"

#include <microhttpd.h>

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

std::string media_type_of(std::string_view content_type) {
  return to_lower(trim(content_type.substr(0, content_type.find(';'))));
}

// A form name or value: "+" is a space, then %XX escapes (the library's unescaper).
std::string form_decode(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '+') c = ' ';
  s.resize(MHD_http_unescape(s.data()));
  return s;
}

}  // namespace

// Multipart parts arrive through the library's form parser, in pieces; this keeps the state
// between them. A piece at offset 0 starts a part.
class FormReader::Multipart {
 public:
  Multipart(MHD_Connection* connection, const UploadLimits& limits) : limits_(limits) {
    // The parser's own buffer holds part headers; 8 KiB is ample for names and file names.
    processor_ = MHD_create_post_processor(connection, 8 * 1024, &Multipart::on_piece, this);
  }
  ~Multipart() {
    if (processor_) MHD_destroy_post_processor(processor_);
  }
  bool valid() const { return processor_ != nullptr; }

  void feed(const char* data, std::size_t n) {
    if (processor_ && MHD_post_process(processor_, data, n) != MHD_YES) parse_failed_ = true;
  }

  Result<Upload> finish() {
    bool complete = processor_ && MHD_destroy_post_processor(processor_) == MHD_YES;
    processor_ = nullptr;
    finish_part();
    if (failed_) return make_error(std::string(error_));
    if (!complete || parse_failed_) return make_error(std::string(kFormNotFound));
    return std::move(upload_);
  }

 private:
  static MHD_Result on_piece(void* self, MHD_ValueKind, const char* key, const char* filename,
                             const char* content_type, const char*, const char* data,
                             uint64_t offset, size_t size) {
    auto* m = static_cast<Multipart*>(self);
    if (offset == 0) m->start_part(key ? key : "", filename || content_type);
    m->on_data(data, size);
    return MHD_YES;  // keep reading to the end whatever happened, so the answer can be sent
  }

  void start_part(std::string_view name, bool is_file) {
    finish_part();
    if (failed_) return;
    field_ = field_of(name);
    if (field_ == Field::Image && !is_file) fail(kImageNotAFile);
    // A file part under a text field's name is read as text, like a text part.
    buffer_.clear();
    open_ = true;
  }

  void on_data(const char* data, std::size_t n) {
    if (failed_ || !open_ || field_ == Field::Other || n == 0) return;
    std::size_t limit = field_ == Field::Image ? limits_.image_part : limits_.text_part;
    if (buffer_.size() + n > limit) return fail(kFormNotFound);
    buffer_.append(data, n);
  }

  void finish_part() {
    if (!open_ || failed_) return;
    open_ = false;
    if (field_ == Field::Image)
      upload_.image = std::move(buffer_);
    else if (!set_text_field(upload_, field_, std::move(buffer_)))
      fail(kFormNotFound);
    buffer_.clear();
  }

  void fail(std::string_view error) {
    if (!failed_) error_ = error;
    failed_ = true;
    buffer_.clear();
    buffer_.shrink_to_fit();
  }

  const UploadLimits& limits_;
  MHD_PostProcessor* processor_ = nullptr;
  Upload upload_;
  Field field_ = Field::Other;
  bool open_ = false;
  bool failed_ = false;
  bool parse_failed_ = false;
  std::string_view error_;
  std::string buffer_;
};

std::optional<bool> parse_quick(std::string_view value) {
  std::string v = to_lower(value);
  if (v.empty() || v == "true" || v == "yes" || v == "on") return true;
  if (v == "false" || v == "no" || v == "off") return false;
  return std::nullopt;
}

Result<Upload> parse_urlencoded_upload(std::string_view body) {
  // Split by hand: a value may hold "=" (unencoded base64 padding), which a query parser that
  // splits at every "=" would cut.
  Upload u;
  std::size_t pos = 0;
  while (pos <= body.size()) {
    std::size_t amp = body.find('&', pos);
    if (amp == std::string_view::npos) amp = body.size();
    std::string_view pair = body.substr(pos, amp - pos);
    pos = amp + 1;
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string name = form_decode(pair.substr(0, eq));
    std::string value =
        eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    Field f = field_of(name);
    if (f == Field::Image) return make_error(std::string(kImageNotAFile));
    if (!set_text_field(u, f, std::move(value))) return make_error(std::string(kFormNotFound));
  }
  return u;
}

FormReader::FormReader(const BodyHead& head, const UploadLimits& limits, MHD_Connection* connection)
    : limits_(limits), deadline_(Clock::now() + limits.body_deadline) {
  if (head.length && *head.length > limits.drain_max) {
    refuse_unread_ = true;
    return;
  }
  const std::string type = media_type_of(head.content_type);
  // Compressed bodies would expand past the limits before the form parser sees them.
  const std::string encoding = to_lower(trim(head.content_encoding));
  if (!encoding.empty() && encoding != "identity") return;  // drained, then refused
  if (type == "application/x-www-form-urlencoded") {
    mode_ = Mode::urlencoded;
  } else if (type == "multipart/form-data" && connection && !head.chunked && head.length &&
             *head.length <= limits.multipart_body) {
    // A multipart body needs a declared length within its limit: the parts are checked one by
    // one, the whole only by its length.
    multipart_ = std::make_unique<Multipart>(connection, limits);
    if (multipart_->valid()) mode_ = Mode::multipart;
  }
}

FormReader::~FormReader() = default;

bool FormReader::feed(const char* data, std::size_t n) {
  received_ += n;
  if (Clock::now() > deadline_) return false;
  // A chunked body has no declared end to drain to.
  if (received_ > limits_.drain_max) return false;
  switch (mode_) {
    case Mode::urlencoded:
      if (!over_ && body_.size() + n <= limits_.urlencoded_body) {
        body_.append(data, n);
      } else {
        over_ = true;  // keep reading, storing nothing
        body_.clear();
        body_.shrink_to_fit();
      }
      break;
    case Mode::multipart:
      multipart_->feed(data, n);
      break;
    case Mode::discard:
      break;
  }
  return true;
}

Result<Upload> FormReader::finish() {
  switch (mode_) {
    case Mode::urlencoded:
      if (over_) break;
      return parse_urlencoded_upload(body_);
    case Mode::multipart:
      return multipart_->finish();
    case Mode::discard:
      break;
  }
  return make_error(std::string(kFormNotFound));
}

}  // namespace vextral
