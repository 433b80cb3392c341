/*
 * Turns an errno value into the C library's message plus " (os error N)".
 */
#include "utils/files/os_error.h"

#include <cstring>

namespace vextral {

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

}  // namespace vextral
