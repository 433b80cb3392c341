// The updater: a JSON manifest from the configured endpoint, a package download checked against
// the configured minisign public key, and its installation (AppImage replaced in place, otherwise
// the .deb handed to the system's package installer).
//
// The manifest itself is not signed; what counts is the package's signature, whose trusted
// comment (signed too) names the package file and its version: "file:NAME version:X.Y.Z". An
// update is offered only when that version is newer than the running one and agrees with the
// manifest, so an old signed package cannot be passed off as new.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/result.h"

namespace vextral {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  // Pre-release identifiers ("beta", "2" of "-beta.2"); empty for a release.
  std::vector<std::string> pre;
  // Semantic-versioning precedence, as the settings page orders versions: a pre-release comes
  // before its release, numeric identifiers compare as numbers and before alphanumeric ones.
  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const { return (*this <=> other) == 0; }
  std::string to_string() const;
};

// "X.Y.Z", optionally with a leading "v", a pre-release ("-beta.2") and build metadata ("+abc",
// ignored). Numbers of any length are refused without throwing when they do not fit.
Result<Version> parse_version(std::string_view text);

// -1, 0, 1 as a is older, equal or newer than b. Error when either is not a version.
Result<int> compare_versions(const std::string& a, const std::string& b);

// Whether the update check made at start goes on to ask the user: a new major or minor number,
// as the settings page decides for its automatic check. False when either is not a version.
bool update_wanted_at_start(const std::string& current, const std::string& offered);

struct UpdateInfo {
  std::string version;  // as the manifest writes it
  Version number;       // parsed, and confirmed by the signed trusted comment once checked
  std::string date;
  std::string notes;
  std::string url;
  std::string signature;  // the signature file's text
};

// The update a manifest offers to `current_version` on `platform` ("linux-x86_64"); nothing when
// its version is not newer. Error when the manifest lacks what is needed. (Signature unchecked.)
Result<std::optional<UpdateInfo>> parse_manifest(const nlohmann::json& manifest,
                                                 const std::string& current_version,
                                                 const std::string& platform);

// The signed trusted comment of `info.signature` must verify with the key and name the file of
// `info.url` and the manifest's version.
Status check_signed_release(const std::string& public_key_file, const UpdateInfo& info);

// "linux-" + the machine name (uname -m).
std::string update_platform();

struct UpdaterConfig {
  std::string endpoint;
  std::string public_key_b64;  // Base64 of the public-key file
  std::string current_version;
  std::filesystem::path download_dir;
  // What runs the installation of a .deb as root; the tests put a stand-in here.
  std::vector<std::string> elevate = {"pkexec"};
};

inline constexpr std::uint64_t kMaxManifestBytes = 1024 * 1024;
inline constexpr std::uint64_t kMaxPackageBytes = 512ull * 1024 * 1024;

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
  Result<std::string> public_key() const;
  UpdaterConfig config_;
};

}  // namespace vextral
