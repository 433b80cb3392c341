// The updater's parsers of what the network sends: the manifest (JSON), version texts, and
// minisign signature files with their trusted comments, checked against a fixed key. The first
// input byte picks the target.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "utils/facilities/minisign.h"
#include "utils/facilities/updater.h"
#include "utils/files/base64.h"

namespace {

// A minisign public-key file (any valid Ed25519 point will do: nothing here can be signed).
const std::string kKey =
    "untrusted comment: minisign public key\n"
    "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      auto manifest = nlohmann::json::parse(rest, nullptr, false);
      auto offered = vextral::parse_manifest(manifest, "0.3.3", "linux-x86_64");
      if (offered && *offered) (void)vextral::check_signed_release(kKey, **offered);
      break;
    }
    case 1: {
      (void)vextral::verify_minisign(kKey, rest, "package bytes");
      vextral::UpdateInfo info;
      info.url = "https://example.test/pkg";
      info.signature = vextral::base64_encode(rest);
      (void)vextral::check_signed_release(kKey, info);
      break;
    }
    default:
      (void)vextral::parse_version(rest);
      (void)vextral::compare_versions(std::string(rest), "0.3.3");
  }
  return 0;
}
