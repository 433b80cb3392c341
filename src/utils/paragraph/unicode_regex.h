// A compiled PCRE2 pattern with UTF and Unicode classes (\s, \d and friends match beyond ASCII).
// The compiled code is immutable after construction, so one instance may be shared by threads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vextral {

class UnicodeRegex {
 public:
  // `pattern` must compile; patterns are fixed texts of this program, so a failure is a bug
  // and aborts with the compiler's message.
  explicit UnicodeRegex(std::string_view pattern);
  ~UnicodeRegex();
  UnicodeRegex(const UnicodeRegex&) = delete;
  UnicodeRegex& operator=(const UnicodeRegex&) = delete;

  // True when the pattern matches somewhere in `subject` (anchors in the pattern apply).
  bool search(std::string_view subject) const;
  // Number of non-overlapping matches, scanning left to right.
  std::size_t count(std::string_view subject) const;
  // Every match replaced by `replacement`, PCRE2 substitution syntax (${name} for a group).
  std::string replace_all(std::string_view subject, std::string_view replacement) const;

 private:
  void* code_;  // pcre2_code_8, kept opaque so that users need no PCRE2 headers
};

}  // namespace vextral
