/*
 * Describes the device from Linux system files found under a configurable root. Each reader maps
 * an absolute path under src.root through under(), and treats a file it cannot open as empty.
 * get_device_info fills a fixed set of keys, putting a fallback value wherever a source gives
 * nothing. It draws on os_release for the distribution, cpu_info for the processor and
 * get_mac_address for the network address.
 */
#include "utils/device/device_info.h"

#include <sys/utsname.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "utils/text.h"

namespace vextral {
namespace {

namespace fs = std::filesystem;

std::string read_trimmed(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  return trim(ss.str());
}

// Skips the leading slash, because joining an absolute path would replace the root: root "/tmp/fx"
// and "/proc/cpuinfo" give "/tmp/fx/proc/cpuinfo".
fs::path under(const SystemSources& src, const char* abs) {
  return src.root / (abs + 1);
}

// KEY=value lines of /etc/os-release, quotes removed.
std::map<std::string, std::string> os_release(const SystemSources& src) {
  std::map<std::string, std::string> out;
  std::ifstream in(under(src, "/etc/os-release"));
  // The second file is tried only when the first cannot be opened.
  if (!in) in.open(under(src, "/usr/lib/os-release"));
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    // Finding '=' means the line is not empty, so line[0] is valid.
    if (eq == std::string::npos || line[0] == '#') continue;
    std::string value = trim(line.substr(eq + 1));
    // Strips one matching pair of quotes: NAME="Ubuntu" gives Ubuntu, while a mismatched 'x" is
    // kept. A later line with the same key overwrites the earlier one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    out[trim(line.substr(0, eq))] = value;
  }
  return out;
}

struct CpuInfo {
  std::string vendor, brand;
  int physical_cores = 0;
};

CpuInfo cpu_info(const SystemSources& src) {
  CpuInfo info;
  std::ifstream in(under(src, "/proc/cpuinfo"));
  // Starting at "0" makes core ids that come before any physical id line count under package 0.
  std::string line, physical_id = "0";
  // The set counts sibling threads once: two processors reporting the same (physical id, core id)
  // pair add a single core.
  std::set<std::pair<std::string, std::string>> cores;  // (physical id, core id)
  int processors = 0;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
    if (key == "processor")
      ++processors;
    else if (key == "vendor_id" && info.vendor.empty())
      info.vendor = value;
    else if (key == "model name" && info.brand.empty())
      info.brand = value;
    else if (key == "physical id")
      physical_id = value;
    else if (key == "core id")
      cores.insert({physical_id, value});
  }
  // Eight processor entries with four distinct pairs give 4; with no core id lines at all, the
  // processor count is used.
  info.physical_cores = !cores.empty() ? static_cast<int>(cores.size()) : processors;
  return info;
}

}  // namespace

std::string get_mac_address(const SystemSources& src) {
  std::error_code ec;
  fs::path net = under(src, "/sys/class/net");
  fs::directory_iterator it(net, ec);
  if (ec) return "000000000000";
  std::vector<fs::path> names;
  for (const auto& entry : it) names.push_back(entry.path());
  // Sorting by path makes the choice repeatable; for example, enp3s0 comes before wlan0.
  std::sort(names.begin(), names.end());
  for (const auto& dir : names) {
    if (dir.filename() == "lo") continue;
    std::string addr = to_lower(read_trimmed(dir / "address"));
    std::string hex;
    for (char c : addr)
      if (c != ':') hex += c;
    // Skips an interface whose address file is missing, not 12 hex digits once colons are removed,
    // or all zero.
    if (hex.size() != 12 || hex == "000000000000") continue;
    return hex;
  }
  // Here the directory was readable, but no interface qualified.
  return "ffffffffffff";
}

Result<std::string> get_machine_uid(const SystemSources& src) {
  for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::string id = to_lower(read_trimmed(under(src, p)));
    if (!id.empty()) return id;
  }
  return make_error("failed to get machine_uid");
}

StringMap get_device_info(const SystemSources& src) {
  StringMap m;
  std::string product = read_trimmed(under(src, "/sys/class/dmi/id/product_name"));
  m["hw_model"] = product.empty() ? "Device" : product;

  auto rel = os_release(src);
  std::string version = rel.count("VERSION_ID") ? rel["VERSION_ID"] : "";
  std::string name = rel.count("NAME") ? rel["NAME"] : "";
  if (name.empty()) {
    m["os_name"] = "unknown";
  } else {
    std::string codename = rel.count("VERSION_CODENAME") ? rel["VERSION_CODENAME"] : "";
    // NAME=Ubuntu, VERSION_ID=22.04 and VERSION_CODENAME=jammy give "Linux Ubuntu 22.04 jammy".
    std::string full = "Linux " + name;
    if (!version.empty()) full += " " + version;
    if (!codename.empty()) full += " " + codename;
    m["os_name"] = full;
  }
  m["os_type"] = "linux";

  struct utsname uts {};
  // uname describes the running system, so it is used only when the root is the real one; a
  // fixture root gets the "x86_64" fallback.
  bool have_uts = src.root == "/" && uname(&uts) == 0;
  m["os_arch"] = have_uts ? trim(uts.machine) : "x86_64";
  m["os_version"] = version.empty() ? "unknown" : version;
  std::string kernel = read_trimmed(under(src, "/proc/sys/kernel/osrelease"));
  // uname's release is used only when the kernel file gave nothing.
  if (kernel.empty() && have_uts) kernel = trim(uts.release);
  m["kernel_version"] = kernel.empty() ? "unknown" : kernel;

  CpuInfo cpu = cpu_info(src);
  m["cpu_id"] = cpu.vendor;
  m["cpu_name"] = "0";
  m["cpu_brand"] = cpu.brand;
  // No cores found, for example with an unreadable cpuinfo, falls back to "2".
  m["cpu_cores"] = cpu.physical_cores > 0 ? std::to_string(cpu.physical_cores) : "2";
  m["mac_address"] = get_mac_address(src);
  return m;
}

}  // namespace vextral
