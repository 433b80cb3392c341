/*
 * Tests the self-updater at three levels: minisign checking against a public key file, version
 * comparison and manifest reading, and a full check and install against a loopback HTTP server
 * serving a manifest and a package. The install fixture points APPIMAGE at a file in a temporary
 * folder, so a successful install shows up as new contents with the owner-execute bit set, and a
 * refusal shows up as the old contents left in place.
 */
#include "utils/shell/updater.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <thread>

#include "core/temp_dir.h"
#include "shell/minisign_keys.h"
#include "utils/files/files.h"
#include "utils/shell/minisign.h"

namespace vextral {
namespace {

using nlohmann::json;

TEST(Minisign, AcceptsOnlyTheKeysOwnSignatureOfTheSameData) {
  testing::MinisignKey key;
  testing::MinisignKey other("OTHERKEY");
  testing::MinisignKey same_id_other_secret;  // same key id, different secret
  const std::string data = "package bytes";

  EXPECT_TRUE(verify_minisign(key.public_key_file(), key.sign(data), data).ok());
  EXPECT_TRUE(verify_minisign(key.public_key_file(), key.sign(data, false), data).ok());

  struct Case {
    const char* name;
    std::string signature;
    std::string data;
  };
  std::string good = key.sign(data);
  std::string forged_comment = good;
  // Changing eight characters of the trusted comment leaves the signature well formed, so refusing
  // it shows the trusted comment is itself checked, not just the data.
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
  // A public key file that is not this key's file refuses even the good signature.
  EXPECT_FALSE(verify_minisign("untrusted comment: x\nAAAA\n", good, data).ok());
}

TEST(Updater, ComparesVersions) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Each side needs exactly three numeric parts compared as numbers, so 10 beats 9; a leading v is
  // skipped, and a -beta suffix is ignored, making it equal to the plain version.
  for (const auto& c : std::vector<Case>{{"0.3.3", "0.3.3", 0},
                                         {"0.3.4", "0.3.3", 1},
                                         {"0.10.0", "0.9.9", 1},
                                         {"v1.0.0", "1.0.1", -1},
                                         {"1.0.0-beta", "1.0.0", 0}}) {
    auto r = compare_versions(c.a, c.b);
    ASSERT_TRUE(r.ok()) << c.a;
    EXPECT_EQ(*r, c.expected) << c.a << " vs " << c.b;
  }
  for (const char* bad : {"", "1.2", "1.x.3", "1.2.3.4"}) {
    EXPECT_FALSE(compare_versions(bad, "1.0.0").ok()) << bad;
  }
}

TEST(Updater, ReadsTheManifest) {
  json manifest = {
      {"version", "0.4.0"},
      {"notes", "Faster"},
      {"pub_date", "2024-01-01T00:00:00Z"},
      {"platforms", {{"linux-x86_64", {{"url", "https://x/pkg"}, {"signature", "c2ln"}}}}}};
  // The result is an error, an empty optional when the offered version equals the current one, or
  // the offer for the named platform; a missing platform, a version that is not three numbers, or
  // a manifest that is not an object each give an error.
  auto offered = parse_manifest(manifest, "0.3.3", "linux-x86_64");
  ASSERT_TRUE(offered.ok()) << offered.error();
  ASSERT_TRUE(offered->has_value());
  EXPECT_EQ((*offered)->version, "0.4.0");
  EXPECT_EQ((*offered)->url, "https://x/pkg");
  EXPECT_EQ((*offered)->notes, "Faster");

  auto current = parse_manifest(manifest, "0.4.0", "linux-x86_64");
  ASSERT_TRUE(current.ok());
  EXPECT_FALSE(current->has_value());

  EXPECT_FALSE(parse_manifest(manifest, "0.3.3", "linux-aarch64").ok());
  EXPECT_FALSE(parse_manifest(json{{"version", "new"}}, "0.3.3", "linux-x86_64").ok());
  EXPECT_FALSE(parse_manifest(json::array(), "0.3.3", "linux-x86_64").ok());
}

// An update server on loopback offering one package, and an AppImage to replace.
class UpdaterInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manifest is built on each request, so a test can set signature_ before calling the
    // updater and have that value served.
    server_.Get("/update.json", [this](const httplib::Request&, httplib::Response& res) {
      json manifest = {
          {"version", "0.4.0"},
          {"notes", "n"},
          {"platforms", {{update_platform(), {{"url", url("/pkg")}, {"signature", signature_}}}}}};
      res.set_content(manifest.dump(), "application/json");
    });
    server_.Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(package_, "application/octet-stream");
    });
    // Binding first tells the fixture its port before the server thread listens; the loop waits
    // until the server runs, so the first check cannot race its start.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    appimage_ = dir_.write("Vextral.AppImage", "old build");
    setenv("APPIMAGE", appimage_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("APPIMAGE");
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  Updater updater(const std::string& version = "0.3.3") {
    return Updater({url("/update.json"), base64_encode(key_.public_key_file()), version,
                    dir_.path() / "downloads"});
  }

  testing::TempDir dir_;
  testing::MinisignKey key_;
  std::string package_ = "new build";
  std::string signature_;
  std::filesystem::path appimage_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(UpdaterInstall, ChecksAndInstallsASignedPackage) {
  signature_ = base64_encode(key_.sign(package_));
  auto offered = updater().check();
  ASSERT_TRUE(offered.ok()) << offered.error();
  // The date is empty because the served manifest has no pub_date.
  EXPECT_EQ(*offered,
            (json{{"available", true}, {"version", "0.4.0"}, {"date", ""}, {"body", "n"}}));
  EXPECT_EQ(updater("0.4.0").check()->at("available"), false);

  ASSERT_TRUE(updater().install().ok());
  EXPECT_EQ(*read_file(appimage_), "new build");
  EXPECT_TRUE((std::filesystem::status(appimage_).permissions() &
               std::filesystem::perms::owner_exec) != std::filesystem::perms::none);
}

TEST_F(UpdaterInstall, RefusesAPackageWhoseSignatureFails) {
  testing::MinisignKey stranger("STRANGER");
  // A signature by another key, this key's signature over other bytes, and text that is not base64
  // must each leave the AppImage holding the old build.
  for (const std::string& signature :
       {base64_encode(stranger.sign(package_)), base64_encode(key_.sign("other bytes")),
        std::string("@@")}) {
    signature_ = signature;
    auto installed = updater().install();
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(*read_file(appimage_), "old build") << installed.error();
  }
}

}  // namespace
}  // namespace vextral
