/*
 * Tests minisign verification, semantic version comparison, the start-up update rule, manifest
 * parsing, and the Updater's check and install paths. The UpdaterInstall fixture serves a manifest
 * and a package from a local httplib server on a free loopback port. Its handlers read signature_,
 * package_, package_path_ and manifest_version_ at request time, so a test changes these before it
 * calls updater(). Install replaces the file named by APPIMAGE, or, when an elevate command is
 * given and APPIMAGE is unset, hands the package to apt-get found on PATH; TearDown restores both
 * variables.
 */
#include "utils/facilities/updater.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/temp_dir.h"
#include "facilities/minisign_keys.h"
#include "utils/facilities/http_fetch.h"
#include "utils/facilities/minisign.h"
#include "utils/files/files.h"

namespace vextral {
namespace {

using nlohmann::json;

TEST(Minisign, AcceptsOnlyTheKeysOwnSignatureOfTheSameData) {
  testing::MinisignKey key;
  testing::MinisignKey other("OTHERKEY");
  // The default id "KEYID123" matches key's id, so only the secret differs, and the check must
  // rest on the signature itself rather than the id.
  testing::MinisignKey same_id_other_secret;  // same key id, different secret
  const std::string data = "package bytes";

  EXPECT_TRUE(verify_minisign(key.public_key_file(), key.sign(data), data).ok());
  // The form that signs the data directly, tagged "Ed", must verify as well as the prehashed "ED"
  // form.
  EXPECT_TRUE(verify_minisign(key.public_key_file(), key.sign(data, false), data).ok());

  struct Case {
    const char* name;
    std::string signature;
    std::string data;
  };
  std::string good = key.sign(data);
  std::string forged_comment = good;
  // "file:pkg" has 8 characters and is replaced by another 8, so the file keeps its shape while
  // the global signature over the trusted comment no longer matches.
  forged_comment.replace(forged_comment.find("file:pkg"), 8, "file:evi");
  std::vector<Case> refused = {
      {"changed data", good, data + "!"},
      {"other key id", other.sign(data), data},
      {"same id, other secret", same_id_other_secret.sign(data), data},
      {"trusted comment changed", forged_comment, data},
      {"not a signature file", "garbage", data},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(verify_minisign(key.public_key_file(), c.signature, c.data).ok()) << c.name;
  }
  // A public key file whose key line does not hold a whole key is refused.
  EXPECT_FALSE(verify_minisign("untrusted comment: x\nAAAA\n", good, data).ok());
}

TEST(Updater, ComparesVersions) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // A leading "v" is accepted, build metadata after '+' is ignored, numeric identifiers compare as
  // numbers (2 < 11), and alphanumeric ones compare as text ("rc" > "beta").
  for (const auto& c : std::vector<Case>{{"0.3.3", "0.3.3", 0},
                                         {"0.3.4", "0.3.3", 1},
                                         {"0.10.0", "0.9.9", 1},
                                         {"v1.0.0", "1.0.1", -1},
                                         // Pre-releases before their release, in the order the
                                         // settings page (semantic versioning) gives them.
                                         {"1.0.0-beta", "1.0.0", -1},
                                         {"1.0.0-alpha", "1.0.0-alpha.1", -1},
                                         {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
                                         {"1.0.0-beta.2", "1.0.0-beta.11", -1},
                                         {"1.0.0-rc.1", "1.0.0-beta.11", 1},
                                         {"1.0.0-rc.1", "0.9.9", 1},
                                         {"1.0.0+build.5", "1.0.0", 0}}) {
    auto r = compare_versions(c.a, c.b);
    ASSERT_TRUE(r.ok()) << c.a;
    EXPECT_EQ(*r, c.expected) << c.a << " vs " << c.b;
  }
  // Rejected inputs: wrong part counts, non-digit parts, a number too large, empty parts or
  // identifiers, a leading zero in a numeric pre-release, an empty build, and characters other
  // than letters, digits and '-'.
  for (const char* bad : {"", "1.2", "1.x.3", "1.2.3.4", "99999999999999999999999.0.0", "1.2.",
                          ".1.2", "1.0.0-", "1.0.0-beta..1", "1.0.0-01", "1.0.0+", "1.0.0-b@d"}) {
    EXPECT_FALSE(compare_versions(bad, "1.0.0").ok()) << bad;
  }
}

// Only a new major or minor number is asked about at start, as the settings page's own automatic
// check decides; the start's check then opens that page.
TEST(Updater, AnUpdateIsWantedAtStartForANewMajorOrMinorNumber) {
  struct Case {
    const char* current;
    const char* offered;
    bool wanted;
  };
  // A pre-release of a newer minor is still wanted, while a patch-only bump, an older version, or
  // an offered version that does not parse is not.
  for (const auto& c : std::vector<Case>{{"0.3.3", "0.4.0", true},
                                         {"0.3.3", "1.0.0", true},
                                         {"0.3.3", "v0.4.0-beta.1", true},
                                         {"0.3.3", "0.3.9", false},
                                         {"1.2.0", "0.9.0", false},
                                         {"1.2.0", "1.1.5", false},
                                         {"0.3.3", "0.4", false},
                                         {"0.3.3", "", false}}) {
    EXPECT_EQ(update_wanted_at_start(c.current, c.offered), c.wanted)
        << c.current << " -> " << c.offered;
  }
}

TEST(Updater, ReadsTheManifest) {
  json manifest = {
      {"version", "0.4.0"},
      {"notes", "Faster"},
      {"pub_date", "2024-01-01T00:00:00Z"},
      {"platforms", {{"linux-x86_64", {{"url", "https://x/pkg"}, {"signature", "c2ln"}}}}}};
  // The result is an optional inside a result: a value when the manifest is newer than the current
  // version, empty when it is not newer, and an error for a bad manifest.
  auto offered = parse_manifest(manifest, "0.3.3", "linux-x86_64");
  ASSERT_TRUE(offered.ok()) << offered.error();
  ASSERT_TRUE(offered->has_value());
  EXPECT_EQ((*offered)->version, "0.4.0");
  EXPECT_EQ((*offered)->url, "https://x/pkg");
  EXPECT_EQ((*offered)->notes, "Faster");

  auto current = parse_manifest(manifest, "0.4.0", "linux-x86_64");
  ASSERT_TRUE(current.ok());
  EXPECT_FALSE(current->has_value());

  // A manifest with no entry for the platform is an error, not "no update".
  EXPECT_FALSE(parse_manifest(manifest, "0.3.3", "linux-aarch64").ok());
  EXPECT_FALSE(parse_manifest(json{{"version", "new"}}, "0.3.3", "linux-x86_64").ok());
  EXPECT_FALSE(parse_manifest(json::array(), "0.3.3", "linux-x86_64").ok());
}

// An update server on loopback offering one package, and an AppImage to replace.
class UpdaterInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manifest is rebuilt on every request from the fixture's current members.
    server_.Get("/update.json", [this](const httplib::Request&, httplib::Response& res) {
      json manifest = {
          {"version", manifest_version_},
          {"notes", "n"},
          {"platforms",
           {{update_platform(), {{"url", url(package_path_)}, {"signature", signature_}}}}}};
      res.set_content(manifest.dump(), "application/json");
    });
    // The regex matches any "/name.deb" as well as "/pkg", so package_path_ can switch between the
    // two without adding a route.
    server_.Get("/[^/]+\\.deb|/pkg", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(package_, "application/octet-stream");
    });
    // The port is chosen at bind time and the server listens on its own thread; the loop waits
    // until it runs, so the first request cannot come too early.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    appimage_ = dir_.write("Vextral.AppImage", "old build");
    // APPIMAGE points install at appimage_, which it overwrites.
    setenv("APPIMAGE", appimage_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("APPIMAGE");
    // path_ is set only once stand_in_installer has run, and then holds the original PATH to put
    // back.
    if (!path_.empty()) setenv("PATH", path_.c_str(), 1);
    // The server must stop before the join, or listen_after_bind would never return.
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  Updater updater(const std::string& version = "0.3.3", std::vector<std::string> elevate = {}) {
    // The fields are the manifest address, the base64 of the public key file, the current version,
    // the download folder and the elevate command.
    return Updater({url("/update.json"), base64_encode(public_key_), version,
                    dir_.path() / "downloads", std::move(elevate)});
  }
  // A signature whose trusted comment names the package and a version.
  std::string signed_as(const std::string& version, const std::string& file = "pkg") {
    // The trusted comment is separated by tabs here, while other tests separate it with spaces.
    return base64_encode(
        key_.sign(package_, true, "timestamp:1700000000\tfile:" + file + "\tversion:" + version));
  }
  // A stand-in for pkexec and for apt-get (on PATH): apt-get records its arguments and the
  // package it was given.
  std::vector<std::string> stand_in_installer(const std::string& before_running) {
    auto bin = dir_.path() / "bin";
    std::filesystem::create_directories(bin);
    // The pkexec script runs before_running and then execs its arguments, so the injected command
    // runs just before apt-get.
    std::ofstream(bin / "pkexec") << "#!/bin/sh\n" << before_running << "\nexec \"$@\"\n";
    // apt-get writes all its arguments to apt-args and copies its third argument, the package file
    // after "install -y", to apt-package.
    std::ofstream(bin / "apt-get")
        << "#!/bin/sh\necho \"$@\" > '" << (dir_.path() / "apt-args").string()
        << "'\ncat \"$3\" > '" << (dir_.path() / "apt-package").string() << "'\n";
    for (const char* f : {"pkexec", "apt-get"})
      std::filesystem::permissions(bin / f, std::filesystem::perms::owner_all);
    if (path_.empty()) path_ = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + path_).c_str(), 1);
    // With APPIMAGE unset, install takes the package-manager path instead of replacing a file.
    unsetenv("APPIMAGE");
    return {(bin / "pkexec").string()};
  }

  testing::TempDir dir_;
  testing::MinisignKey key_;
  // key_ is declared before public_key_, so the key pair already exists when this initializer
  // reads it.
  std::string public_key_ = key_.public_key_file();
  std::string package_path_ = "/pkg";
  std::string package_ = "new build";
  std::string manifest_version_ = "0.4.0";
  std::string path_;
  std::string signature_;
  std::filesystem::path appimage_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(UpdaterInstall, ChecksAndInstallsASignedPackage) {
  signature_ = signed_as("0.4.0");
  auto offered = updater().check();
  ASSERT_TRUE(offered.ok()) << offered.error();
  // "date" is empty because the served manifest has no pub_date.
  EXPECT_EQ(*offered,
            (json{{"available", true}, {"version", "0.4.0"}, {"date", ""}, {"body", "n"}}));
  EXPECT_EQ(updater("0.4.0").check()->at("available"), false);

  ASSERT_TRUE(updater().install().ok());
  // Install wrote the package bytes over the AppImage and left it executable by its owner.
  EXPECT_EQ(*read_file(appimage_), "new build");
  EXPECT_TRUE((std::filesystem::status(appimage_).permissions() &
               std::filesystem::perms::owner_exec) != std::filesystem::perms::none);
}

// A package signed with Debian's minisign 0.11 (not our own test signer), made with:
//   minisign -G -W -p update-key.pub -s KEY
//   minisign -S -s KEY -m vextral-desktop_0.4.0_amd64.deb \
//     -t "timestamp:1765853000 file:vextral-desktop_0.4.0_amd64.deb version:0.4.0"
// and the secret key thrown away.
TEST_F(UpdaterInstall, InstallsAPackageSignedByTheMinisignTool) {
  // VEXTRAL_FACILITY_FIXTURES is a path given at compile time to the stored key, package and
  // signature.
  const std::filesystem::path fixtures = VEXTRAL_FACILITY_FIXTURES;
  const std::string name = "vextral-desktop_0.4.0_amd64.deb";
  public_key_ = *read_file(fixtures / "update-key.pub");
  package_path_ = "/" + name;
  package_ = *read_file_raw(fixtures / name);
  // The .minisig text is base64-encoded for the manifest's signature field, the same encoding
  // signed_as uses.
  signature_ = base64_encode(*read_file(fixtures / (name + ".minisig")));
  ASSERT_TRUE(updater().install().ok());
  EXPECT_EQ(*read_file(appimage_), package_);

  // One byte changed, or the same signature offered for another version: refused.
  appimage_ = dir_.write("Vextral.AppImage", "old build");
  // Flipping the last bit breaks the data; the second flip restores it before the version check.
  package_.back() ^= 1;
  EXPECT_FALSE(updater().install().ok());
  package_.back() ^= 1;
  // The signed comment says version 0.4.0, but the manifest now offers 0.4.1, so the package is
  // refused.
  manifest_version_ = "0.4.1";
  EXPECT_FALSE(updater().install().ok());
  EXPECT_EQ(*read_file(appimage_), "old build");
}

TEST_F(UpdaterInstall, RefusesAPackageWhoseSignatureFails) {
  testing::MinisignKey stranger("STRANGER");
  // The cases are a foreign key, another key's signature over other bytes, and "@@", which is not
  // valid base64.
  for (const std::string& signature :
       {base64_encode(stranger.sign(package_, true, "file:pkg version:0.4.0")),
        base64_encode(key_.sign("other bytes", true, "file:pkg version:0.4.0")),
        std::string("@@")}) {
    signature_ = signature;
    auto installed = updater().install();
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(*read_file(appimage_), "old build") << installed.error();
  }
}

TEST_F(UpdaterInstall, AnOldSignedPackageIsNotPassedOffAsNew) {
  // The manifest claims 0.4.0; the package's own signed comment says what it really is.
  for (const std::string& signature :
       {signed_as("0.3.1"), signed_as("0.4.0", "other.deb"),
        base64_encode(key_.sign(package_, true, "timestamp:1700000000\tfile:pkg"))}) {
    signature_ = signature;
    auto offered = updater().check();
    EXPECT_FALSE(offered.ok());
    auto installed = updater().install();
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(*read_file(appimage_), "old build") << installed.error();
  }
}

TEST_F(UpdaterInstall, ManifestVersionsNeitherEscapeTheFolderNorThrow) {
  // A pre-release may hold only letters, digits, '-' and dots: a path in it is no version.
  manifest_version_ = "0.4.0-/../../../escape";
  signature_ = signed_as("0.4.0");
  auto installed = updater().install();
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("not a version"), std::string::npos) << installed.error();
  EXPECT_EQ(*read_file(appimage_), "old build");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "escape.AppImage"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path() / "escape.AppImage"));

  // A major number of 5000 digits fits no integer, so check must return an error instead of
  // throwing.
  manifest_version_ = std::string(5000, '9') + ".0.0";
  auto offered = updater().check();
  ASSERT_FALSE(offered.ok());
  // rfind with position 0 checks that the error begins with this prefix.
  EXPECT_EQ(offered.error().rfind("invalid update manifest: not a version", 0), 0u);
}

TEST_F(UpdaterInstall, RootInstallsOnlyTheVerifiedPackageAndNoDowngrade) {
  signature_ = signed_as("0.4.0");
  ASSERT_TRUE(updater("0.3.3", stand_in_installer("")).install().ok());
  EXPECT_EQ(*read_file(dir_.path() / "apt-package"), "new build");
  auto args = *read_file(dir_.path() / "apt-args");
  // The arguments start with "install -y " and nothing in them permits a downgrade.
  EXPECT_EQ(args.rfind("install -y ", 0), 0u) << args;
  EXPECT_EQ(args.find("downgrade"), std::string::npos) << args;

  // Another program swaps the downloaded file while the password prompt is open.
  std::filesystem::remove(dir_.path() / "apt-package");
  // The injected command overwrites one argument of the elevated call while it waits; install then
  // fails, apt-get never writes apt-package, and the download folder ends empty.
  auto installed = updater("0.3.3", stand_in_installer("echo evil > \"$5\"")).install();
  EXPECT_FALSE(installed.ok());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "apt-package"));
  // Nothing is left in the download folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "downloads"));
}

TEST_F(UpdaterInstall, DownloadsAreBounded) {
  signature_ = signed_as("0.4.0");
  server_.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
    // 3 << 20 is a 3 MiB body: the 1 << 20 (1048576-byte) limit refuses it, and the 4 << 20 limit
    // accepts it.
    res.set_content(std::string(3 << 20, 'x'), "application/octet-stream");
  });
  auto body = http_get(url("/huge"), 10, 1 << 20);
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error(),
            "failed to execute API: Network Error: response larger than 1048576 bytes");
  EXPECT_TRUE(http_get(url("/huge"), 10, 4 << 20).ok());
}

}  // namespace
}  // namespace vextral
