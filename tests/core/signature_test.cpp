/*
 * Tests make_signature, which turns a JSON object text plus device entries and a secret into a
 * compact signed JSON body. Strings and numbers are kept as strings, other values are dropped, and
 * a nonce and a 64-hex `sign` are added. `expected_sign` rebuilds the signing text on its own: it
 * drops `sign`, sorts the fields, adds the secret, joins them as `k=v` with '&', and takes SHA-256
 * hex. The tests also pin the plain number format and the byte layout of the nonce.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "utils/device/signature.h"
#include "utils/files/base64.h"

namespace vextral {
namespace {

using json = nlohmann::json;
const StringMap kDevice = {{"device_id", "abc"}, {"app_version", "0.3.3"}, {"os_type", "linux"}};
// A long, distinctive secret, so a search for it in the output or the error text finds any leak.
const std::string kSecret(75, 's');

// Each byte becomes two hex digits. snprintf with size 3 writes the two digits plus a NUL that the
// next step overwrites, and the final NUL lands at hex[64].
std::string sha256_hex(const std::string& text) {
  unsigned char d[32];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), d, &n, EVP_sha256(), nullptr);
  char hex[65];
  for (int i = 0; i < 32; ++i) snprintf(hex + 2 * i, 3, "%02x", d[i]);
  return hex;
}

// The signing text rebuilt from a signed body the way the cloud service checks it.
std::string expected_sign(json body) {
  // `sign` is not part of its own input.
  body.erase("sign");
  std::map<std::string, std::string> fields;
  // get<std::string> throws on a non-string, so this also asserts that every member left in the
  // body is a string.
  for (auto& [k, v] : body.items()) fields[k] = v.get<std::string>();
  // std::map sorts the keys, so the secret slots in by name. For {a:"1",b:"2"} the text is
  // "a=1&b=2&secret=sss…".
  fields["secret"] = kSecret;
  std::string text;
  for (auto& [k, v] : fields) text += (text.empty() ? "" : "&") + k + "=" + v;
  return sha256_hex(text);
}

TEST(Signature, SignsStringsAndNumbersAndDropsOtherValues) {
  auto out = make_signature(R"({"a":"1","b":2,"t":true,"n":null,"arr":[1],"o":{"x":1}})", kDevice,
                            kSecret);
  ASSERT_TRUE(out);
  auto body = json::parse(*out);
  EXPECT_EQ(body["a"], "1");
  EXPECT_EQ(body["b"], "2");
  for (const char* gone : {"t", "n", "arr", "o", "secret"})
    EXPECT_FALSE(body.contains(gone)) << gone;
  EXPECT_EQ(body["device_id"], "abc");
  // 32 base64 characters decode to the 24 bytes the nonce test reads.
  EXPECT_EQ(body["nonce"].get<std::string>().size(), 32u);
  EXPECT_TRUE(base64_decode(body["nonce"].get<std::string>()));
  EXPECT_EQ(body["sign"].get<std::string>().size(), 64u);
  EXPECT_EQ(body["sign"], expected_sign(body));
  EXPECT_EQ(out->find(kSecret), std::string::npos);
  EXPECT_EQ(out->find(' '), std::string::npos);  // compact
}

TEST(Signature, CallerMembersOverrideHostEntries) {
  // The caller's timestamp and device_id replace the host's entries, and the signature covers the
  // replaced values.
  auto out =
      make_signature(R"({"timestamp":"42","device_id":"mine","token":"t"})", kDevice, kSecret);
  ASSERT_TRUE(out);
  auto body = json::parse(*out);
  EXPECT_EQ(body["timestamp"], "42");
  EXPECT_EQ(body["device_id"], "mine");
  EXPECT_EQ(body["sign"], expected_sign(body));
}

TEST(Signature, NumbersPrintInShortestPlainForm) {
  struct {
    double in;
    const char* out;
  } cases[] = {{1, "1"},
               {2.5, "2.5"},
               {0.1, "0.1"},
               {-3, "-3"},
               {1e21, "1000000000000000000000"},
               {123456789012, "123456789012"},
               {1.5e-7, "0.00000015"}};
  // Numbers are never printed in exponent form: 1e21 appears in full and 1.5e-7 as 0.00000015.
  for (auto& c : cases) EXPECT_EQ(number_to_plain_text(c.in), c.out);
}

TEST(Signature, RejectsTextThatIsNotAnObject) {
  // Arrays, scalars, truncated text, empty text and null are all refused, and the error must not
  // echo the secret.
  for (const char* bad : {"[1,2]", "\"x\"", "{", "", "null"}) {
    auto out = make_signature(bad, kDevice, kSecret);
    ASSERT_FALSE(out) << bad;
    EXPECT_EQ(out.error().find(kSecret), std::string::npos);
  }
}

TEST(Signature, ConcurrentCallsInOneSecondDiffer) {
  std::vector<std::string> nonces(8), signs(8);
  std::vector<std::thread> threads;
  // Every thread signs with the same instant, so the eight distinct nonces and signatures cannot
  // come from the time alone.
  auto now = std::chrono::system_clock::now();
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      auto body = json::parse(*make_signature(R"({"a":"1"})", kDevice, kSecret, now));
      nonces[i] = body["nonce"];
      signs[i] = body["sign"];
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(nonces.begin(), nonces.end()).size(), 8u);
  EXPECT_EQ(std::set<std::string>(signs.begin(), signs.end()).size(), 8u);
}

TEST(Signature, NonceCarriesTheTime) {
  auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000) +
                                                   std::chrono::nanoseconds(123456789));
  // Layout: bytes 0–3 hold the nanoseconds as uint32 and bytes 4–11 the seconds as uint64, both
  // read here in host byte order. The other 12 bytes are not checked.
  auto raw = *base64_decode(make_nonce(now));
  ASSERT_EQ(raw.size(), 24u);
  uint32_t nanos = 0;
  uint64_t secs = 0;
  memcpy(&nanos, raw.data(), 4);
  memcpy(&secs, raw.data() + 4, 8);
  EXPECT_EQ(nanos, 123456789u);
  EXPECT_EQ(secs, 1700000000u);
}

}  // namespace
}  // namespace vextral
