/*
 * Checks for, verifies and installs updates. fetch downloads the manifest, parse_manifest keeps
 * only a version newer than the running one, and check_signed_release requires the signature's
 * trusted comment to verify and to name the same file and version; check and install both go
 * through fetch. install streams the package into a private file while hashing it with BLAKE2b and
 * SHA-256, verifies whichever signature form is present, and then either rewrites the running
 * AppImage or hands the .deb and its SHA-256 to kInstallScript under the configured elevation
 * command. Versions are parsed and ordered here by semantic-versioning rules.
 */
#include "utils/facilities/updater.h"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

#include "utils/facilities/http_fetch.h"
#include "utils/facilities/minisign.h"
#include "utils/files/atomic_file.h"
#include "utils/files/base64.h"
#include "utils/files/files.h"
#include "utils/process_environment.h"
#include "utils/text.h"

namespace vextral {

using nlohmann::json;

namespace {

// Root copies the package into a folder of its own, checks that the copy is the file that was
// verified (SHA-256), and installs that copy; a package swapped in the user's folder while the
// password prompt is open is refused. apt-get refuses downgrades without --allow-downgrades.
constexpr const char* kInstallScript =
    "set -eu\n"
    "dir=$(mktemp -d)\n"
    "trap 'rm -rf \"$dir\"' EXIT\n"
    "cp -- \"$1\" \"$dir/package.deb\"\n"
    "echo \"$2  $dir/package.deb\" | sha256sum --check --status\n"
    "apt-get install -y \"$dir/package.deb\"\n";

// The member's string value, or an empty string when the member is missing or holds any other JSON
// type, so callers only test for emptiness.
std::string text_member(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Runs argv (searched in PATH) with only the standard streams, and waits; error when it cannot
// start or ends with a non-zero status.
Status run_and_wait(const std::vector<std::string>& argv) {
  // posix_spawnp needs a null-terminated pointer array; the pointers borrow argv's strings, which
  // live until the call returns.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Every descriptor above stderr is closed in the child, so no other open file of this process
  // reaches the spawned program.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid;
  EnvironmentBlock env;
  // posix_spawnp searches PATH for args[0]; the child's environment is env.data(), not the
  // inherited one.
  int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return make_error("cannot start " + argv[0]);
  int status = 0;
  // A wait interrupted by a signal is retried until the child is reaped.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal counts as failed, as does any non-zero exit status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return make_error(argv[0] + " failed");
  return ok_status();
}

// The file name at the end of an address's path.
std::string file_of_url(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  return path.substr(path.rfind('/') + 1);
}

std::string hex(const unsigned char* bytes, std::size_t n) {
  return to_hex(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

// The SHA-256 of data in hex, compared with the streamed hash and passed to the install script.
std::string sha256_hex(std::string_view data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return hex(digest, sizeof digest);
}

// A download written to a private file while both hashes that matter are taken.
struct Download {
  // Opened by install before the download starts; take writes each chunk here.
  int fd = -1;
  // Both states start zeroed and are initialised by install before take runs; BLAKE2b serves the
  // prehashed signature form and SHA-256 the install script's check.
  crypto_generichash_state blake{};
  crypto_hash_sha256_state sha{};
  // Set when a write fails, so install can tell a storage failure apart from a download error.
  bool write_failed = false;

  // Each chunk is hashed before it is written, so the hashes cover exactly the bytes received;
  // false is returned to the download callback on a failed write.
  bool take(const char* data, std::size_t n) {
    crypto_generichash_update(&blake, reinterpret_cast<const unsigned char*>(data), n);
    crypto_hash_sha256_update(&sha, reinterpret_cast<const unsigned char*>(data), n);
    while (n > 0) {
      ssize_t w = ::write(fd, data, n);
      // An interrupted write is retried with the same bytes.
      if (w < 0 && errno == EINTR) continue;
      // A zero-length write or any other error marks the download failed; the expression sets
      // write_failed and yields false.
      if (w <= 0) return !(write_failed = true);
      // Partial writes advance through the chunk until all n bytes are stored.
      data += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }
};

}  // namespace

// Only the three numbers: a pre-release such as "1.4.0-beta.2" gives "1.4.0".
std::string Version::to_string() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

namespace {

// Non-empty and decimal digits only, so the empty string is not numeric.
bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Dot-separated identifiers of letters, digits and '-'; none empty.
std::optional<std::vector<std::string>> split_identifiers(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    std::size_t dot = text.find('.');
    std::string_view id = text.substr(0, dot);
    // An empty identifier, as in "beta..2", a leading dot or a trailing dot, refuses the whole
    // text.
    if (id.empty()) return std::nullopt;
    for (char c : id)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return std::nullopt;
    out.emplace_back(id);
    // The last identifier is the one with no dot after it.
    if (dot == std::string_view::npos) return out;
    text.remove_prefix(dot + 1);
  }
}

// Two numeric identifiers compare by value, a numeric one ranks below an alphanumeric one, and two
// alphanumeric ones compare byte by byte.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    // Without leading zeros (checked at parse), a longer number is the larger one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // Equal lengths: digit strings then compare as numbers, so "12" < "13" here while "9" < "10"
    // was settled by length.
    return a.compare(b) <=> 0;
  }
  // For example "2" ranks below "alpha" because the numeric one is less.
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering Version::operator<=>(const Version& other) const {
  // Numbers first, compared as a tuple in major, minor, patch order: 1.3.0 > 1.2.9.
  if (auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
      c != 0)
    return c;
  // Same numbers: a release ranks above any of its pre-releases, so 1.2.3-beta < 1.2.3.
  if (pre.empty() != other.pre.empty())
    return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Identifiers are compared pairwise: "beta.2" < "beta.11" since 2 < 11 as numbers.
  for (std::size_t i = 0; i < pre.size() && i < other.pre.size(); ++i)
    if (auto c = compare_identifier(pre[i], other.pre[i]); c != 0) return c;
  // When one list is a prefix of the other, the longer ranks higher: "beta" < "beta.1".
  return pre.size() <=> other.pre.size();
}

Result<Version> parse_version(std::string_view text) {
  // The error quotes at most 64 characters of the input.
  const Error bad = make_error("not a version: " + std::string(text.substr(0, 64)));
  std::string_view core = text;
  // Only one leading "v" is dropped.
  if (!core.empty() && core.front() == 'v') core.remove_prefix(1);
  Version version;
  // Build metadata after '+' must be well formed but is then discarded, so "1.2.3+abc" equals
  // "1.2.3"; cutting '+' before looking for '-' keeps a '-' inside the metadata from being read as
  // a pre-release.
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    if (!split_identifiers(core.substr(plus + 1))) return bad;
    core = core.substr(0, plus);
  }
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    auto pre = split_identifiers(core.substr(dash + 1));
    if (!pre) return bad;
    for (const auto& id : *pre)
      if (all_digits(id) && id.size() > 1 && id[0] == '0') return bad;
    version.pre = std::move(*pre);
    core = core.substr(0, dash);
  }
  std::uint64_t parts[3];
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.');
    std::string_view piece = i < 2 ? core.substr(0, dot) : core;
    if (i < 2 && dot == std::string_view::npos) return bad;
    if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos)
      return bad;
    // from_chars reports a number above 2^64-1 as out of range, which becomes the error rather
    // than an exception.
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), parts[i]);
    if (ec != std::errc() || end != piece.data() + piece.size()) return bad;  // too long
    if (i < 2) core.remove_prefix(dot + 1);
  }
  version.major = parts[0];
  version.minor = parts[1];
  version.patch = parts[2];
  return version;
}

// Only major and minor matter: from 1.2.5, offers of 1.3.0 and 2.0.0 are wanted but 1.2.9 is not.
bool update_wanted_at_start(const std::string& current, const std::string& offered) {
  auto from = parse_version(current);
  auto to = parse_version(offered);
  if (!from || !to) return false;
  return to->major > from->major || (to->major == from->major && to->minor > from->minor);
}

// The first argument that fails to parse supplies the error text.
Result<int> compare_versions(const std::string& a, const std::string& b) {
  auto pa = parse_version(a);
  if (!pa) return make_error(pa.error());
  auto pb = parse_version(b);
  if (!pb) return make_error(pb.error());
  // Uses Version's ordering, so "v1.2.3" and "1.2.3+x" both compare equal to "1.2.3".
  return *pa < *pb ? -1 : (*pa == *pb ? 0 : 1);
}

// The machine field of uname, so an x86_64 host gives "linux-x86_64", the key looked up in the
// manifest's platforms.
std::string update_platform() {
  utsname u{};
  uname(&u);
  return std::string("linux-") + u.machine;
}

Result<std::optional<UpdateInfo>> parse_manifest(const json& manifest,
                                                 const std::string& current_version,
                                                 const std::string& platform) {
  // A manifest text that failed to parse reaches here as a discarded value and is refused as not
  // an object.
  if (!manifest.is_object()) return make_error("invalid update manifest");
  UpdateInfo info;
  info.version = text_member(manifest, "version");
  auto number = parse_version(info.version);
  if (!number) return make_error("invalid update manifest: " + number.error());
  auto current = parse_version(current_version);
  if (!current) return make_error(current.error());
  // An equal or older version yields an empty optional, not an error; since this comes before the
  // platform lookup, such a manifest needs no entry for this platform.
  if (*number <= *current) return std::optional<UpdateInfo>();
  info.number = *number;
  info.notes = text_member(manifest, "notes");
  info.date = text_member(manifest, "pub_date");
  auto platforms = manifest.find("platforms");
  // A missing platforms object, a missing key or a non-object entry all give the same error.
  if (platforms == manifest.end() || !platforms->is_object() || !platforms->contains(platform) ||
      !(*platforms)[platform].is_object()) {
    return make_error("the update has no package for " + platform);
  }
  const json& entry = (*platforms)[platform];
  info.url = text_member(entry, "url");
  info.signature = text_member(entry, "signature");
  // An entry lacking either the url or the signature text counts as no package.
  if (info.url.empty() || info.signature.empty()) {
    return make_error("the update has no package for " + platform);
  }
  return std::optional<UpdateInfo>(std::move(info));
}

Status check_signed_release(const std::string& public_key_file, const UpdateInfo& info) {
  auto file = base64_decode(info.signature);
  if (!file) return make_error("invalid signature file");
  auto sig = parse_minisign_signature(*file);
  if (!sig) return make_error(sig.error());
  // The comment's own signature is checked first, so the file and version below are read only from
  // a verified comment.
  if (auto trusted = verify_trusted_comment(public_key_file, *sig); !trusted) return trusted;
  std::optional<std::string> named_file, named_version;
  std::size_t pos = 0;
  const std::string& comment = sig->trusted_comment;
  // The comment is split at spaces and tabs and "file:" and "version:" tokens supply the values, a
  // later token overriding an earlier one; "file:app_1.4.0.deb version:1.4.0" names that file and
  // 1.4.0.
  while (pos < comment.size()) {
    std::size_t end = comment.find_first_of(" \t", pos);
    if (end == std::string::npos) end = comment.size();
    std::string token = comment.substr(pos, end - pos);
    if (token.rfind("file:", 0) == 0) named_file = token.substr(5);
    if (token.rfind("version:", 0) == 0) named_version = token.substr(8);
    pos = end + 1;
  }
  if (!named_file || !named_version)
    return make_error("the update's signature does not name its file and version");
  // Versions compare parsed, so "v1.4.0" in the comment matches "1.4.0" in the manifest; the error
  // shows at most 64 characters of each.
  auto signed_version = parse_version(*named_version);
  if (!signed_version || *signed_version != info.number)
    return make_error("the update's signature is for version " + named_version->substr(0, 64) +
                      ", not " + info.version.substr(0, 64));
  // The named file must equal the last path segment of the package address, with query and
  // fragment ignored.
  if (*named_file != file_of_url(info.url))
    return make_error("the update's signature is for another file");
  return ok_status();
}

// The decoded bytes of the key file; an empty setting and invalid Base64 give the same error.
Result<std::string> Updater::public_key() const {
  auto key = base64_decode(config_.public_key_b64);
  if (config_.public_key_b64.empty() || !key) return make_error("no update public key configured");
  return std::move(*key);
}

// The signature is checked only when the manifest offers a newer version; errors and "no update"
// are passed through unchanged.
Result<std::optional<UpdateInfo>> Updater::fetch() {
  auto text = http_get(config_.endpoint, kHttpDefaultTimeoutSeconds, kMaxManifestBytes);
  if (!text) return make_error(text.error());
  // Parsing without exceptions: malformed text becomes a discarded value, which parse_manifest
  // refuses.
  auto manifest = json::parse(*text, nullptr, false);
  auto update = parse_manifest(manifest, config_.current_version, update_platform());
  if (!update || !*update) return update;
  auto key = public_key();
  if (!key) return make_error(key.error());
  if (auto signed_release = check_signed_release(*key, **update); !signed_release)
    return make_error(signed_release.error());
  return update;
}

// An offered 1.4.0 gives {"available": true, "version": "1.4.0", "date": ..., "body": ...}; the
// notes travel as "body".
Result<json> Updater::check() {
  auto update = fetch();
  if (!update) return make_error(update.error());
  if (!*update) return json{{"available", false}};
  const UpdateInfo& info = **update;
  return json{
      {"available", true}, {"version", info.version}, {"date", info.date}, {"body", info.notes}};
}

// Checks a package held in memory against a signature given directly, without any manifest.
Status Updater::verify(const std::string& package, const std::string& signature_b64) const {
  auto key = public_key();
  if (!key) return make_error(key.error());
  auto signature = base64_decode(signature_b64);
  if (!signature) return make_error("invalid signature file");
  return verify_minisign(*key, *signature, package);
}

Status Updater::install() {
  auto update = fetch();
  if (!update) return make_error(update.error());
  if (!*update) return make_error("no update available");
  const UpdateInfo& info = **update;
  auto key = public_key();
  if (!key) return make_error(key.error());
  // fetch has already decoded and checked this signature text, so decoding it again here succeeds.
  auto sig = parse_minisign_signature(*base64_decode(info.signature));
  if (!sig) return make_error(sig.error());

  // A non-empty APPIMAGE variable selects replacing that file instead of installing a .deb.
  const char* appimage = std::getenv("APPIMAGE");
  const bool replace_appimage = appimage && *appimage;
  // The file's name is made of the parsed numbers only, in a folder of the user's alone.
  if (auto made = secure_private_dir(config_.download_dir); !made) return made;
  // Only the parsed numbers go into the name, so a "1.4.0-beta.1" package is stored as
  // "vextral-desktop_1.4.0.deb".
  const auto path = config_.download_dir / ("vextral-desktop_" + info.number.to_string() +
                                            (replace_appimage ? ".AppImage" : ".deb"));
  ::unlink(path.c_str());
  Download download;
  // With O_EXCL and O_NOFOLLOW, anything recreated at the path after the unlink, a symbolic link
  // included, makes open fail rather than be written through.
  download.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (download.fd < 0) return make_error(os_error_text(errno));
  // Removes the downloaded file on every return below, including after a successful install or
  // AppImage replacement, which have finished with it by then.
  struct Cleanup {
    const std::filesystem::path& path;
    ~Cleanup() { ::unlink(path.c_str()); }
  } cleanup{path};
  // A 64-byte BLAKE2b, the hash covered by the prehashed signature form.
  crypto_generichash_init(&download.blake, nullptr, 0, crypto_generichash_BYTES_MAX);
  crypto_hash_sha256_init(&download.sha);
  // The package gets ten times the default timeout and at most kMaxPackageBytes; each chunk passes
  // through take.
  auto got = http_download_to(info.url, 10 * kHttpDefaultTimeoutSeconds, kMaxPackageBytes,
                              [&](const char* d, std::size_t n) { return download.take(d, n); });
  // The descriptor is closed before any result is checked so it is released on every path; a
  // failed close counts as a storage failure.
  bool closed = ::close(download.fd) == 0;
  if (!got) return make_error(got.error());
  if (download.write_failed || !closed) return make_error("cannot store the update");

  std::array<unsigned char, crypto_generichash_BYTES_MAX> blake{};
  crypto_generichash_final(&download.blake, blake.data(), blake.size());
  unsigned char sha[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&download.sha, sha);
  // The hash of the bytes as streamed, which the installer checks unless the older-form branch
  // replaces it.
  std::string verified_sha = hex(sha, sizeof sha);
  // The signature's form decides which hash is verified.
  if (sig->prehashed) {
    if (auto ok = verify_prehashed(*key, *sig, blake); !ok) return ok;
  } else {
    // The older form signs the whole file, which has to be read back for it.
    auto bytes = read_file_raw(path);
    if (!bytes) return make_error(bytes.error());
    if (auto ok = verify_minisign(*key, *base64_decode(info.signature), *bytes); !ok) return ok;
    // For the older form the hash comes from the bytes that were actually verified.
    verified_sha = sha256_hex(*bytes);
  }

  if (replace_appimage) {
    // What replaces the AppImage is read once more and must be the bytes that were verified.
    auto bytes = read_file_raw(path);
    if (!bytes) return make_error(bytes.error());
    // Refuses a file that changed between verification and this read.
    if (sha256_hex(*bytes) != verified_sha) return make_error("the update changed after its check");
    // Written through a temporary file and a rename with mode 0755, so the AppImage path never
    // holds a partial file.
    return write_file_atomic(appimage, *bytes, 0755);
  }
  // The elevation command (pkexec by default) comes first; "sh" becomes the script's $0, the
  // package path $1 and the verified SHA-256 $2.
  std::vector<std::string> argv = config_.elevate;
  for (std::string arg : {std::string("/bin/sh"), std::string("-c"), std::string(kInstallScript),
                          std::string("sh"), path.string(), verified_sha})
    argv.push_back(std::move(arg));
  // Success needs the whole script to exit 0, including sha256sum's check and apt-get.
  return run_and_wait(argv);
}

}  // namespace vextral
