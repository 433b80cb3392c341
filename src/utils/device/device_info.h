// The device description every signed request carries, read once at start-up.
#pragma once

#include <filesystem>
#include <string>

#include "states/string_map_state.h"
#include "utils/result.h"

namespace vextral {

// Where the Linux sources live; tests point it at a fixture folder.
struct SystemSources {
  std::filesystem::path root = "/";  // prefix for /sys, /proc, /etc, /var
};

// hw_model, os_name, os_type, os_arch, os_version, kernel_version, cpu_id, cpu_name, cpu_brand,
// cpu_cores, mac_address; a source that cannot be read gives the fallback value.
StringMap get_device_info(const SystemSources& src = {});

// The machine identifier: /etc/machine-id, else /var/lib/dbus/machine-id; lower case, trimmed.
Result<std::string> get_machine_uid(const SystemSources& src = {});

// The first non-loopback interface's hardware address as 12 lower-case hex digits, "ffffffffffff"
// when the system reports none, "000000000000" when it cannot be read.
std::string get_mac_address(const SystemSources& src = {});

}  // namespace vextral
