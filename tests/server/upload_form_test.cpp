/*
 * Tests the form helpers behind the upload route: the quick flag's word parsing, and the decoding
 * of a URL-encoded body into lang, b64, quick and image fields, along with the error that each
 * refused body yields.
 */
#include "utils/server/upload_form.h"

#include <gtest/gtest.h>

namespace vextral {
namespace {

TEST(UploadForm, QuickValuesInAnyLetterCase) {
  // An empty value counts as true, as a bare quick key does; a digit is not one of the words and
  // gives no value.
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {"", true},     {"true", true},      {"YES", true},
      {"On", true},   {"false", false},    {"No", false},
      {"OFF", false}, {"1", std::nullopt}, {"maybe", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_quick(text), want) << text;
}

TEST(UploadForm, UrlEncodedFields) {
  auto u = parse_urlencoded_upload("lang=zh-Hans%2Cen-US&b64=iVBOR+w0==&quick&other=x&&");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->lang, "zh-Hans,en-US");
  EXPECT_EQ(u->b64, "iVBOR w0==");  // "+" is a space in a form; "=" inside a value is kept
  EXPECT_TRUE(u->quick);
  EXPECT_FALSE(u->image);

  auto bad_quick = parse_urlencoded_upload("b64=x&quick=maybe");
  ASSERT_FALSE(bad_quick.ok());
  EXPECT_EQ(bad_quick.error(), kFormNotFound);

  auto image_text = parse_urlencoded_upload("image=abc&lang=en-US");
  ASSERT_FALSE(image_text.ok());
  EXPECT_EQ(image_text.error(), kImageNotAFile);
}

}  // namespace
}  // namespace vextral
