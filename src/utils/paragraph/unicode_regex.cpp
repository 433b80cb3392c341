// Wraps PCRE2's 8-bit API around one compiled pattern. The constructor compiles it once in UTF
// mode with Unicode properties and aborts on failure. Each query then makes its own match data
// from that code, so calls share only the read-only compiled pattern. search runs a single match,
// count repeats matches from advancing offsets, and replace_all asks pcre2_substitute for a global
// replacement, retrying once with a larger buffer. The width macro must come before pcre2.h so
// that the unsuffixed names resolve to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "utils/paragraph/unicode_regex.h"

#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vextral {
namespace {

pcre2_code* as_code(void* p) {
  return static_cast<pcre2_code*>(p);
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

PCRE2_SPTR as_sptr(std::string_view s) {
  return reinterpret_cast<PCRE2_SPTR>(s.data());
}

}  // namespace

UnicodeRegex::UnicodeRegex(std::string_view pattern) {
  int err = 0;
  PCRE2_SIZE offset = 0;
  code_ = pcre2_compile(as_sptr(pattern), pattern.size(), PCRE2_UTF | PCRE2_UCP, &err, &offset,
                        nullptr);
  if (code_ == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(err, message, sizeof message);
    std::fprintf(stderr, "bad pattern at %zu: %s\n", static_cast<std::size_t>(offset),
                 reinterpret_cast<const char*>(message));
    std::abort();
  }
}

UnicodeRegex::~UnicodeRegex() {
  pcre2_code_free(as_code(code_));
}

bool UnicodeRegex::search(std::string_view subject) const {
  // Match data is made per call rather than kept in the object, so concurrent searches on one
  // instance never write to a shared buffer.
  MatchData md(pcre2_match_data_create_from_pattern(as_code(code_), nullptr));
  return pcre2_match(as_code(code_), as_sptr(subject), subject.size(), 0, 0, md.get(), nullptr) >=
         0;
}

std::size_t UnicodeRegex::count(std::string_view subject) const {
  MatchData md(pcre2_match_data_create_from_pattern(as_code(code_), nullptr));
  std::size_t n = 0;
  PCRE2_SIZE start = 0;
  // The `<=` lets a pattern that can match empty text be tried once more at the very end. For
  // example, "x*" on "ab" counts three matches, at offsets 0, 1 and 2.
  while (start <= subject.size()) {
    int rc =
        pcre2_match(as_code(code_), as_sptr(subject), subject.size(), start, 0, md.get(), nullptr);
    if (rc < 0) break;
    ++n;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
    if (ov[1] > ov[0]) {
      start = ov[1];
    } else {
      // Empty match: step over one whole character so the scan always advances.
      start = ov[1] + 1;
      // This skips UTF-8 continuation bytes (10xxxxxx) so that the next start falls on a character
      // boundary, since PCRE2 in UTF mode rejects a start inside a character. After an empty match
      // before a two-byte "é", start moves on by two bytes.
      while (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80)
        ++start;
    }
  }
  return n;
}

std::string UnicodeRegex::replace_all(std::string_view subject,
                                      std::string_view replacement) const {
  // First try with a buffer a little larger than the subject; PCRE2 reports the size it needs
  // when that is too small.
  PCRE2_SIZE size = subject.size() + subject.size() / 2 + 64;
  // Two attempts are enough: with OVERFLOW_LENGTH, a first NOMEMORY failure stores the needed
  // length in out_len, and the second buffer is made that size.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string out(size, '\0');
    PCRE2_SIZE out_len = size;
    int rc = pcre2_substitute(as_code(code_), as_sptr(subject), subject.size(), 0,
                              PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr,
                              nullptr, as_sptr(replacement), replacement.size(),
                              reinterpret_cast<PCRE2_UCHAR*>(out.data()), &out_len);
    if (rc >= 0) {
      // On success out_len is the length written, without the terminating zero, so the string is
      // cut to exactly the result.
      out.resize(out_len);
      return out;
    }
    // Any error other than a buffer that is too small ends the loop, and the subject is returned
    // unchanged.
    if (rc != PCRE2_ERROR_NOMEMORY) break;
    size = out_len;  // the length needed, including the terminating zero
  }
  return std::string(subject);
}

}  // namespace vextral
