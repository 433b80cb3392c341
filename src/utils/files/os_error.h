// The system's error text, shared by the host and the launcher (which links nothing else of ours).
#pragma once

#include <string>

namespace vextral {

// The system's description of errno `err` followed by " (os error N)".
std::string os_error_text(int err);

}  // namespace vextral
