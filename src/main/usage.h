// What `vextral-desktop --help` and `--version` print. The manual page is made from the same
// text at build time (help2man), so the two never disagree.
#pragma once

#include <string>

namespace vextral {

std::string usage_text();
std::string version_text();
// The line after a command-line mistake: "Try 'vextral-desktop --help' for more information."
std::string usage_hint();

}  // namespace vextral
