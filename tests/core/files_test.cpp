/*
 * Tests base64 encoding and strict decoding, content-based media type sniffing, UTF-8 validation,
 * and the file commands that read a file as a data URL or as text and save decoded base64. Each
 * file test builds its inputs in a fresh TempDir, and `slurp` reads the raw bytes back so saves
 * can be checked exactly. Results are checked for success first and then for their exact value or
 * error text, so any change to an error message has to change here as well.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "cmds/file_commands.h"
#include "temp_dir.h"
#include "utils/files/base64.h"
#include "utils/files/files.h"
#include "utils/files/media_type.h"

namespace vextral {
namespace {

using testing::TempDir;
using namespace std::string_literals;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, so a
// missing file and an empty one look the same here.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Base64, RoundTripsEveryRemainder) {
  // Lengths 0 to 6 hit each remainder modulo 3 twice, and the last input holds a NUL and a high
  // byte. The `s` suffix keeps the embedded NUL, so that input really is three bytes long.
  for (std::string s : {""s, "f"s, "fo"s, "foo"s, "foob"s, "fooba"s, "foobar"s, "\0\xff\x10"s}) {
    auto enc = base64_encode(s);
    auto dec = base64_decode(enc);
    // Streaming `enc` prints the encoded text that failed to decode.
    ASSERT_TRUE(dec) << enc;
    EXPECT_EQ(*dec, s);
  }
  // Fixed vectors pin the alphabet and the padding: the two bytes "fo" give three characters plus
  // one '='.
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
}

TEST(Base64, RejectsAnythingButStrictStandardForm) {
  // Each string breaks strict form in some way: missing padding, a trailing newline, an inner
  // space, the URL-safe '-' or '_', '=' in the wrong place, or a non-canonical ending. Any of
  // these must fail, not be tolerated.
  for (const char* bad : {"Zm8", "Zm8=\n", "Zm 9v", "Zm9v-A==", "Zm9v_A==", "=Zm8", "Zm=8",
                          "Z===", "====", "Zm9vYg", "Zm9=", "PzV=", "Zh==", "Zm9vYh=="})
    EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(MediaType, SniffsFromLeadingBytesOnly) {
  // Literals holding NUL bytes use the `s` suffix or an explicit std::string. Otherwise the bytes
  // would be cut at the first NUL. The SVG without an XML declaration, plain text and empty input
  // all fall back to application/octet-stream.
  struct Case {
    std::string bytes;
    const char* type;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n....", "image/png"},
      {"\xFF\xD8\xFF\xE0....", "image/jpeg"},
      {"GIF89a....", "image/gif"},
      {"BM" + std::string(20, '\0'), "image/bmp"},
      {"RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
      {"II*\0...."s, "image/tiff"},
      {"\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
      {"\0\0\0\x1c"
       "ftypheic...."s,
       "image/heic"},
      {"\0\0\0\x1c"
       "ftypavif...."s,
       "image/avif"},
      {"%PDF-1.7", "application/pdf"},
      {"PK\x03\x04....word/document.xml",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"PK\x03\x04....other", "application/zip"},
      {"\x1F\x8B\x08", "application/gzip"},
      {"OggS....", "audio/ogg"},
      {"\x1A\x45\xDF\xA3....", "video/x-matroska"},
      {"wOF2....", "application/font-woff"},
      {"<?xml version=\"1.0\"?><svg/>", "text/xml"},
      {"<!DOCTYPE html><html>", "text/html"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "application/octet-stream"},
      {"plain text", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  // Only the bytes are passed, never a name, so the type can come from content alone.
  for (const auto& c : cases) EXPECT_EQ(sniff_media_type(c.bytes), c.type) << c.type;
}

TEST(FileCommands, DataUrlTypeComesFromContentNotName) {
  TempDir dir;
  // The `s` suffix keeps the embedded NULs of this PNG header. The ".jpg" name below must not win
  // over it.
  std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
  auto path = dir.write("picture.jpg", png);
  auto url = read_file_dataurl(path.string());
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "data:image/png;base64," + base64_encode(png));
  // An empty file still succeeds, with the fallback type and an empty payload after the comma.
  auto empty = read_file_dataurl(dir.write("empty.png", "").string());
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "data:application/octet-stream;base64,");
}

// The data URL reader reports the OS error text, while the string reader reports fixed generic
// texts for the same missing file.
TEST(FileCommands, ReadErrorsCarryTheirTexts) {
  TempDir dir;
  auto missing = (dir.path() / "missing.png").string();
  auto url = read_file_dataurl(missing);
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error(), "No such file or directory (os error 2)");
  auto text = read_file_string(missing);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "failed to open file");
  // "\xC3\x28" is a lead byte followed by a non-continuation byte. Invalid UTF-8 is reported as a
  // read failure, not as an open failure.
  auto bad_utf8 = read_file_string(dir.write("bad.txt", "ok \xC3\x28 no").string());
  ASSERT_FALSE(bad_utf8);
  EXPECT_EQ(bad_utf8.error(), "failed to read file");
  auto good = read_file_string(dir.write("good.txt", "größe 字体\n").string());
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, "größe 字体\n");
  // A directory opens but cannot be read.
  auto folder = read_file_string(dir.path().string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "failed to read file");
}

// The '*' makes the input invalid base64, so the existing file must keep its bytes.
TEST(FileCommands, SaveDecodesAndKeepsFilesOnBadInput) {
  TempDir dir;
  auto path = dir.write("out.bin", "keep me");
  auto bad = save_file_b64(path.string(), "aGVsbG8*");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "failed decode base64");
  EXPECT_EQ(slurp(path), "keep me");

  ASSERT_TRUE(save_file_b64(path.string(), base64_encode("hello")));
  EXPECT_EQ(slurp(path), "hello");
  // Empty base64 is valid and truncates the file to zero bytes.
  ASSERT_TRUE(save_file_b64(path.string(), ""));
  EXPECT_EQ(slurp(path), "");

  // Missing parent folders are not created, as the check below confirms.
  auto nowhere = dir.path() / "no" / "such" / "dir.txt";
  auto err = save_file_b64(nowhere.string(), "aGk=");
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));
}

// The link is replaced by a regular file and its target is left untouched. The count of two
// entries (victim and export.txt) shows no temporary file stays behind.
TEST(FileCommands, SaveReplacesASymlinkInsteadOfTruncatingItsTarget) {
  TempDir dir;
  auto victim = dir.write("victim.txt", "precious");
  auto link = dir.path() / "export.txt";
  std::filesystem::create_symlink(victim, link);
  ASSERT_TRUE(save_file_b64(link.string(), base64_encode("exported")));
  EXPECT_EQ(slurp(victim), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(slurp(link), "exported");
  // Nothing but the target is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// owner_all is 0700. A save that wrote a new file with default modes would drop the execute bits.
TEST(FileCommands, SaveKeepsThePermissionsOfAFileItReplaces) {
  TempDir dir;
  auto path = dir.write("script.sh", "old");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  ASSERT_TRUE(save_file_b64(path.string(), base64_encode("new")));
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_all);
}

// Reading must check the file type before it reads. A FIFO and /dev/zero would otherwise block or
// never end.
TEST(FileCommands, ReadingRefusesPipesDevicesAndOversizedFiles) {
  TempDir dir;
  auto fifo = dir.path() / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A named pipe without a writer would block the reader for ever.
  auto piped = read_file_dataurl(fifo.string());
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error(), "not a regular file");
  // The string reader gives its generic read error for a pipe, not "not a regular file".
  EXPECT_EQ(read_file_string(fifo.string()).error(), "failed to read file");
  auto device = read_file_dataurl("/dev/zero");
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error(), "not a regular file");
  auto folder = read_file_dataurl(dir.path().string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
  // A sparse file just over the limit costs no disk space.
  auto big = dir.path() / "big.bin";
  { std::ofstream(big) << ""; }
  // The size check must come before reading: one byte over kMaxPageFileBytes is refused with the
  // OS's "File too large" text.
  std::filesystem::resize_file(big, kMaxPageFileBytes + 1);
  auto too_big = read_file_dataurl(big.string());
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error(), "File too large (os error 27)");
}

TEST(Utf8, RejectsMalformedSequences) {
  EXPECT_TRUE(is_valid_utf8("ascii é 字 😀"));
  // These are an overlong encoding, a UTF-16 surrogate, a code point above U+10FFFF, a sequence
  // cut short, and a lone continuation byte.
  for (std::string bad : {"\xC0\xAF"s, "\xED\xA0\x80"s, "\xF4\x90\x80\x80"s, "\xE4\xB8"s, "\x80"s})
    EXPECT_FALSE(is_valid_utf8(bad));
}

}  // namespace
}  // namespace vextral
