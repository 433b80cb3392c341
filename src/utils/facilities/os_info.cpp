/*
 * Reports platform, machine and version for the pages, taking the version from the first
 * VERSION_ID line of an os-release file and otherwise from the kernel release uname gives.
 */
#include "utils/facilities/os_info.h"

#include <sys/utsname.h>

#include <fstream>
#include <string>

namespace vextral {

nlohmann::json os_info(const std::filesystem::path& os_release) {
  utsname u{};
  uname(&u);
  std::string version = u.release;
  std::ifstream in(os_release);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VERSION_ID=", 0) != 0) continue;
    std::string value = line.substr(11);
    // Surrounding quotes are dropped: VERSION_ID="1.2" gives 1.2; an empty value keeps the kernel
    // release.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
      value = value.substr(1, value.size() - 2);
    }
    if (!value.empty()) version = value;
    break;
  }
  return {{"platform", "linux"},
          {"arch", u.machine},
          {"version", version},
          {"type", "Linux"},
          {"family", "unix"}};
}

}  // namespace vextral
