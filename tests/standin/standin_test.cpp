/*
 * Tests the standin service helpers: the request guard that checks signature, age and replay of
 * host requests; the grouping of engine text lines into a grid; the minimal xlsx writer; the TC3
 * signing steps; and base64 with the image fingerprint. signed_body builds a body the way the host
 * does. It hashes the body's string fields together with the shared secret and stores the result
 * under "sign", so each guard test starts from a body that passes the signature check.
 */
#include <zip.h>

#include <gtest/gtest.h>

#include "crypto.h"
#include "engine_auth.h"
#include "engine_replies.h"
#include "request_guard.h"
#include "utils/device/signature.h"
#include "xlsx.h"

namespace standin {
namespace {

using json = nlohmann::json;

// The guard and signed_body must use the same secret, or every check ends in bad_sign.
const std::string kSecret = "test-secret";

// A body signed the way the host signs it.
json signed_body(json body) {
  // The secret is mixed into the signed fields but never put into the body, so the guard has to
  // add it from its own copy. get<std::string> throws on non-string values, so every test body
  // passes strings, even numbers such as "2".
  std::map<std::string, std::string> fields{{"secret", kSecret}};
  for (const auto& [name, value] : body.items()) fields[name] = value.get<std::string>();
  // "sign" is added only after the hash is computed, so it is never part of the fields it covers.
  body["sign"] = vextral::compute_sign(fields);
  return body;
}

// The tampered and unsigned copies carry the same nonce "n1" as the genuine body, and the genuine
// body is still accepted afterwards, so a bad_sign rejection does not use up a nonce. Each stale
// case uses a new nonce so that only age can decide it. A timestamp 301 s old is refused, and so
// is one that is not a number.
TEST(RequestGuard, AcceptsOnceAndRejectsTamperingAgeAndReplay) {
  RequestGuard guard(kSecret);
  const auto now = std::chrono::system_clock::now();
  const std::string stamp = std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
  const json body =
      signed_body({{"token", "t"}, {"timestamp", stamp}, {"nonce", "n1"}, {"batchCount", "2"}});

  json tampered = body;
  tampered["token"] = "other";
  EXPECT_EQ(guard.check(tampered, now), GuardVerdict::bad_sign);
  json unsigned_body = body;
  unsigned_body.erase("sign");
  EXPECT_EQ(guard.check(unsigned_body, now), GuardVerdict::bad_sign);
  EXPECT_EQ(guard.check(body, now), GuardVerdict::ok);
  EXPECT_EQ(guard.check(body, now), GuardVerdict::replayed);
  EXPECT_EQ(guard.check(signed_body({{"timestamp", stamp}, {"nonce", "n2"}}),
                        now + std::chrono::seconds(301)),
            GuardVerdict::stale);
  EXPECT_EQ(guard.check(signed_body({{"timestamp", "soon"}, {"nonce", "n3"}}), now),
            GuardVerdict::stale);
}

// Reading each line's numbers as left, top, width and height, the vertical centres are 29.5 for
// "Name" and "Count" and 79.5 to 82 for the others, which gives two rows. The left edges 12/15,
// 110, 251/252 and 480 give four columns. "Fresh" is listed last yet lands in column 1.
TEST(TableGrid, GroupsRowsByCentreAndColumnsByLeftEdge) {
  // Two rows; the second row's cells differ in height; the third column is empty in row one.
  const std::vector<EngineLine> lines{
      {"Name", 15, 19, 78, 21}, {"Count", 252, 19, 81, 21}, {"Apples", 12, 64, 93, 36},
      {"42", 251, 69, 32, 21},  {"note", 480, 70, 50, 20},  {"Fresh", 110, 66, 60, 30},
  };
  const Grid grid = table_grid(lines);
  ASSERT_EQ(grid.size(), 2u);
  EXPECT_EQ(grid[0], (std::vector<std::string>{"Name", "", "Count", ""}));
  EXPECT_EQ(grid[1], (std::vector<std::string>{"Apples", "Fresh", "42", "note"}));
  // No lines gives a grid with no rows rather than one empty row.
  EXPECT_TRUE(table_grid({}).empty());
}

// Column names are zero-based: 0 to 25 map to A to Z, and 26 single letters plus 26 × 26 pairs
// make 701 the last two-letter index, ZZ. In the sheet, an empty cell gets no element at all, so
// B1 is absent. "3.5" becomes a number cell, while "a<b" is escaped inside an inline string.
TEST(Xlsx, WritesAZipWithTextAndNumberCells) {
  EXPECT_EQ(column_name(0), "A");
  EXPECT_EQ(column_name(25), "Z");
  EXPECT_EQ(column_name(26), "AA");
  EXPECT_EQ(column_name(701), "ZZ");
  const std::string sheet = sheet_xml({{"a<b", "", "3.5"}, {"007"}});
  EXPECT_NE(
      sheet.find(R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">a&lt;b</t></is></c>)"),
      std::string::npos);
  EXPECT_NE(sheet.find(R"(<c r="C1"><v>3.5</v></c>)"), std::string::npos);
  EXPECT_EQ(sheet.find(R"(r="B1")"), std::string::npos);
  EXPECT_NE(sheet.find(R"(<c r="A2" t="inlineStr">)"), std::string::npos)
      << "leading zeros stay text";

  auto bytes = make_xlsx({{"x"}});
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  zip_error_t error;
  // The last argument 0 stops the source from freeing the buffer, so `bytes` still owns the data
  // and must outlive the archive.
  zip_source_t* src = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &error);
  zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  // Five entries in the archive, among them the worksheet and the content-types part checked
  // below.
  EXPECT_EQ(zip_get_num_entries(archive, 0), 5);
  EXPECT_GE(zip_name_locate(archive, "xl/worksheets/sheet1.xml", 0), 0);
  EXPECT_GE(zip_name_locate(archive, "[Content_Types].xml", 0), 0);
  zip_close(archive);
}

// The canonical request is method, path, an empty query line, the lowercased headers, a blank
// line, the signed-header list and the hex SHA-256 of the body. A hex SHA-256 result is 64
// characters, and changing either the date or the key must change the signature.
TEST(EngineAuth, Tc3SignatureDependsOnDateKeyAndText) {
  const std::string canonical = tc3_canonical_request("application/json", "h:1", "{}");
  EXPECT_EQ(canonical, "POST\n/\n\ncontent-type:application/json\nhost:h:1\n\ncontent-type;host\n" +
                           sha256_hex("{}"));
  const std::string to_sign = tc3_string_to_sign("1700000000", "2023-11-14", canonical);
  const std::string sig = tc3_signature("key", "2023-11-14", to_sign);
  EXPECT_EQ(sig.size(), 64u);
  EXPECT_NE(sig, tc3_signature("key", "2023-11-15", to_sign));
  EXPECT_NE(sig, tc3_signature("key2", "2023-11-14", to_sign));
  EXPECT_EQ(utc_ymd(1700000000), "2023-11-14");
  EXPECT_EQ(parse_http_date(http_date(std::chrono::system_clock::from_time_t(1700000000))),
            1700000000);
  // A text that is not an HTTP date parses to -1 rather than to some time.
  EXPECT_EQ(parse_http_date("yesterday"), -1);
}

TEST(Crypto, Base64RoundTripsAndRejectsGarbage) {
  // Lengths 0 to 4 cover every padding case: a remainder of 0, 1 or 2 bytes per 3-byte group.
  for (const std::string text : {"", "a", "ab", "abc", "abcd"})
    EXPECT_EQ(base64_decode(base64_encode(text)), text);
  // The decoder skips CR and LF between groups. Invalid input gives an empty string, which cannot
  // be told apart from a decoded empty input.
  EXPECT_EQ(base64_decode("QUJD\r\nRA=="), "ABCD");
  EXPECT_TRUE(base64_decode("not base64!").empty());
  // For a 21-character input the fingerprint is the first 10 characters, the length "21", then the
  // last 10.
  EXPECT_EQ(image_fingerprint(std::string(21, 'x')),
            std::string(10, 'x') + "21" + std::string(10, 'x'));
}

}  // namespace
}  // namespace standin
