// The updater: a JSON manifest from the configured endpoint, a package download checked against
// the configured minisign public key, and its installation (AppImage replaced in place, otherwise
// the .deb handed to the system's package installer).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "utils/result.h"

namespace vextral {

struct UpdateInfo {
  std::string version;
  std::string date;
  std::string notes;
  std::string url;
  std::string signature;  // the signature file's text
};

// -1, 0, 1 as a is older, equal or newer than b (major.minor.patch; pre-release tags ignored).
// Error when either is not a version.
Result<int> compare_versions(const std::string& a, const std::string& b);

// The update a manifest offers to `current_version` on `platform` ("linux-x86_64"); nothing when
// its version is not newer. Error when the manifest lacks what is needed.
Result<std::optional<UpdateInfo>> parse_manifest(const nlohmann::json& manifest,
                                                 const std::string& current_version,
                                                 const std::string& platform);

// "linux-" + the machine name (uname -m).
std::string update_platform();

struct UpdaterConfig {
  std::string endpoint;
  std::string public_key_b64;  // Base64 of the public-key file
  std::string current_version;
  std::filesystem::path download_dir;
};

class Updater {
 public:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}
  // {available: false} or {available: true, version, date, body}.
  Result<nlohmann::json> check();
  // Downloads, verifies and installs the offered update.
  Status install();
  // Verifies `package` against the configured key and the signature file text.
  Status verify(const std::string& package, const std::string& signature_b64) const;

 private:
  Result<std::optional<UpdateInfo>> fetch();
  UpdaterConfig config_;
};

}  // namespace vextral
