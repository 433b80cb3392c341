#include "utils/window/rendering.h"

#include <strings.h>

#include <system_error>

namespace vextral {

bool software_rendering(const char* libgl_always_software, const std::filesystem::path& dri_dir) {
  // The values Mesa itself reads as "on"; any other leaves the choice to the hardware.
  if (libgl_always_software) {
    for (const char* on : {"1", "true", "y", "yes"}) {
      if (::strcasecmp(libgl_always_software, on) == 0) return true;
    }
  }
  std::error_code error;
  for (std::filesystem::directory_iterator it(dri_dir, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return false;
  }
  return true;
}

}  // namespace vextral
