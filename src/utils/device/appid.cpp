/*
 * Gives this installation a stable identifier. get_appid returns the stored "appid" text when it
 * can be read. Otherwise it builds a version-1 UUID from the current time, a clock sequence and a
 * node, and writes that UUID atomically before returning it. The node comes from the MAC hex via
 * parse_mac, or is random when the MAC is unusable.
 */
#include "utils/device/appid.h"

#include <openssl/rand.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "utils/files/atomic_file.h"
#include "utils/files/files.h"

namespace vextral {
namespace {

// Clock sequence: a counter seeded once from the secure random source.
std::uint16_t next_clock_seq() {
  // Seeded once, on first use, from the secure random source; as an atomic, concurrent callers
  // each get a different value.
  static std::atomic<std::uint16_t> seq = [] {
    std::uint16_t s = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&s), sizeof s);
    return s;
  }();
  // Keeps 14 bits: a seed of 0xC123 yields 0x0123, then 0x0124.
  return seq.fetch_add(1) & 0x3FFF;
}

std::optional<std::array<std::uint8_t, 6>> parse_mac(const std::string& hex) {
  // The broadcast and all-zero values that get_mac_address returns when it finds no usable address
  // are rejected, so those cases get a random node.
  if (hex.size() != 12 || hex == "ffffffffffff" || hex == "000000000000") return std::nullopt;
  std::array<std::uint8_t, 6> out{};
  for (int i = 0; i < 6; ++i) {
    unsigned v = 0;
    // Reads two hex digits at offset 2*i: "a1b2c3d4e5f6" gives 0xa1 for i = 0.
    if (std::sscanf(hex.c_str() + 2 * i, "%2x", &v) != 1) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(v);
  }
  return out;
}

}  // namespace

Result<std::string> make_uuid_v1(const std::optional<std::array<std::uint8_t, 6>>& node) {
  using namespace std::chrono;
  auto since_epoch = system_clock::now().time_since_epoch();
  // A negative count would wrap into a huge unsigned tick value.
  if (since_epoch.count() < 0) return make_error("Time went backwards");
  // 100-nanosecond intervals since 1582-10-15, the start of the Gregorian calendar.
  constexpr std::uint64_t kGregorianOffset = 0x01B21DD213814000ULL;
  // The 60-bit tick count is then split: low 32 bits, next 16, then the top 12 with version 1 in
  // the high nibble.
  std::uint64_t ticks =
      static_cast<std::uint64_t>(duration_cast<nanoseconds>(since_epoch).count() / 100) +
      kGregorianOffset;
  std::array<std::uint8_t, 6> n{};
  if (node) {
    n = *node;
  } else {
    RAND_bytes(n.data(), 6);
    n[0] |= 0x01;
  }
  std::uint16_t seq = next_clock_seq();
  char buf[37];
  // The clock sequence's high 6 bits get the variant bits 10. buf holds 36 characters plus the
  // terminating NUL.
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(ticks & 0xFFFFFFFF),
                static_cast<unsigned>((ticks >> 32) & 0xFFFF),
                static_cast<unsigned>(((ticks >> 48) & 0x0FFF) | 0x1000),
                static_cast<unsigned>(((seq >> 8) & 0x3F) | 0x80),
                static_cast<unsigned>(seq & 0xFF), n[0], n[1], n[2], n[3], n[4], n[5]);
  return std::string(buf);
}

Result<std::string> get_appid(const AppContext& app, const std::string& mac_address_hex) {
  auto path = resolve_app_file("appid", app);
  // The stored text is returned as read, not checked to be a UUID.
  if (auto existing = read_file(path)) return existing;
  auto id = make_uuid_v1(parse_mac(mac_address_hex));
  if (!id) return id;
  // When the file cannot be written, the error is returned and the new id is not.
  if (auto written = write_file_atomic(path, *id); !written) return make_error(written.error());
  return id;
}

}  // namespace vextral
