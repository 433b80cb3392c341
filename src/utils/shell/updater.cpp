/*
 * Checks a JSON update manifest and installs a newer release after verifying its minisign
 * signature. Updater::fetch downloads the manifest from the configured endpoint, and
 * parse_manifest keeps it only when its version is newer than the running one and it lists a
 * package for this machine's platform. check reports that to the pages. install fetches again,
 * downloads the package with ten times the default timeout and verifies it. It then replaces the
 * running AppImage file or saves a .deb and installs it through pkexec and apt-get.
 */
#include "utils/shell/updater.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "utils/files/atomic_file.h"
#include "utils/files/base64.h"
#include "utils/shell/http_fetch.h"
#include "utils/shell/minisign.h"

extern char** environ;

namespace vextral {

using nlohmann::json;

namespace {

// Needs exactly three dot-separated numbers after an optional 'v' and before any '-' or '+'
// suffix. For example, "v1.2.3-beta" gives {1, 2, 3}, while "1.2" and "1.x.3" are errors; the
// suffix is dropped, so 1.2.3-beta compares equal to 1.2.3.
Result<std::vector<long>> version_parts(const std::string& text) {
  std::string core = text;
  if (!core.empty() && core[0] == 'v') core.erase(0, 1);
  core = core.substr(0, core.find_first_of("-+"));
  std::vector<long> parts;
  std::stringstream in(core);
  std::string piece;
  while (std::getline(in, piece, '.')) {
    if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos) {
      return make_error("not a version: " + text);
    }
    parts.push_back(std::stol(piece));
  }
  if (parts.size() != 3) return make_error("not a version: " + text);
  return parts;
}

// A missing member or one that is not a string reads as empty.
std::string text_member(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Runs argv and waits; error when it cannot start or ends with a non-zero status.
Status run_and_wait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // posix_spawnp takes non-const char*; the argv strings stay alive until the child has started
  // and been waited for.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  // posix_spawnp searches PATH for argv[0] and passes this process's environment on to the child.
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    return make_error("cannot start " + argv[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal counts as a failure, just like a non-zero exit.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return make_error(argv[0] + " failed");
  return ok_status();
}

}  // namespace

// Compares the number vectors element by element: 1.10.0 against 1.9.9 compares 10 with 9 and
// gives 1.
Result<int> compare_versions(const std::string& a, const std::string& b) {
  auto pa = version_parts(a);
  if (!pa) return make_error(pa.error());
  auto pb = version_parts(b);
  if (!pb) return make_error(pb.error());
  return *pa < *pb ? -1 : (*pa == *pb ? 0 : 1);
}

// Gives, for example, "linux-x86_64", the key looked up under platforms in the manifest.
std::string update_platform() {
  utsname u{};
  uname(&u);
  return std::string("linux-") + u.machine;
}

Result<std::optional<UpdateInfo>> parse_manifest(const json& manifest,
                                                 const std::string& current_version,
                                                 const std::string& platform) {
  if (!manifest.is_object()) return make_error("invalid update manifest");
  UpdateInfo info;
  info.version = text_member(manifest, "version");
  auto newer = compare_versions(info.version, current_version);
  if (!newer) return make_error("invalid update manifest: " + newer.error());
  // An equal or older version is Ok with no update rather than an error; an unparsable version on
  // either side is an error.
  if (*newer <= 0) return std::optional<UpdateInfo>();
  info.notes = text_member(manifest, "notes");
  info.date = text_member(manifest, "pub_date");
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object() || !platforms->contains(platform) ||
      !(*platforms)[platform].is_object()) {
    return make_error("the update has no package for " + platform);
  }
  const json& entry = (*platforms)[platform];
  info.url = text_member(entry, "url");
  info.signature = text_member(entry, "signature");
  if (info.url.empty() || info.signature.empty()) {
    return make_error("the update has no package for " + platform);
  }
  return std::optional<UpdateInfo>(std::move(info));
}

Result<std::optional<UpdateInfo>> Updater::fetch() {
  // A body that is not JSON parses to a discarded value, which parse_manifest rejects as not an
  // object.
  auto text = http_get(config_.endpoint, kHttpDefaultTimeoutSeconds);
  if (!text) return make_error(text.error());
  auto manifest = json::parse(*text, nullptr, false);
  return parse_manifest(manifest, config_.current_version, update_platform());
}

Result<json> Updater::check() {
  auto update = fetch();
  if (!update) return make_error(update.error());
  if (!*update) return json{{"available", false}};
  const UpdateInfo& info = **update;
  return json{
      {"available", true}, {"version", info.version}, {"date", info.date}, {"body", info.notes}};
}

Status Updater::verify(const std::string& package, const std::string& signature_b64) const {
  // The configured key is Base64 of the whole public-key file and the manifest signature is Base64
  // of the signature file; both are decoded to text for verify_minisign.
  auto key = base64_decode(config_.public_key_b64);
  if (config_.public_key_b64.empty() || !key) return make_error("no update public key configured");
  auto signature = base64_decode(signature_b64);
  if (!signature) return make_error("invalid signature file");
  return verify_minisign(*key, *signature, package);
}

Status Updater::install() {
  auto update = fetch();
  if (!update) return make_error(update.error());
  if (!*update) return make_error("no update available");
  const UpdateInfo& info = **update;
  auto package = http_get(info.url, 10 * kHttpDefaultTimeoutSeconds);
  if (!package) return make_error(package.error());
  // Nothing is written to disk before the signature has been checked.
  if (auto verified = verify(*package, info.signature); !verified) return verified;

  // A non-empty APPIMAGE marks a running AppImage; that file is replaced atomically and then given
  // mode 0755.
  if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) {
    std::filesystem::path target(appimage);
    if (auto written = write_file_atomic(target, *package); !written) return written;
    std::error_code ec;
    std::filesystem::permissions(
        target,
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
            std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
            std::filesystem::perms::others_exec,
        ec);
    if (ec) return make_error("cannot make the update executable: " + ec.message());
    return ok_status();
  }
  // Otherwise the package is saved in download_dir with its version in the name. It is installed
  // through pkexec, which asks for authorisation, and --allow-downgrades lets apt-get accept it
  // whatever version is installed.
  auto deb = config_.download_dir / ("vextral-desktop_" + info.version + ".deb");
  if (auto written = write_file_atomic(deb, *package); !written) return written;
  return run_and_wait({"pkexec", "apt-get", "install", "-y", "--allow-downgrades", deb.string()});
}

}  // namespace vextral
