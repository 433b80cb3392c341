// Written by hand on purpose: libmagic guesses from content heuristics (any text becomes
// "text/plain", empty input "application/x-empty"), while the data URLs must carry only the types
// that a fixed magic-number table recognises, and "application/octet-stream" for everything else.
#include "utils/files/media_type.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string>

namespace vextral {
namespace {

// True when magic appears at offset off; a text too short for it never matches, so callers need no
// length check of their own.
bool at(std::string_view b, std::size_t off, std::string_view magic) {
  return b.size() >= off + magic.size() && b.compare(off, magic.size(), magic) == 0;
}

// ISO base media files (HEIF, AVIF, MP4, QuickTime, 3GP) name their brand at offset 8.
std::string_view sniff_ftyp(std::string_view b) {
  // Needs the four brand bytes at 8 to 11; an unknown brand returns empty, so sniff_media_type
  // goes on to its other checks.
  if (!at(b, 4, "ftyp") || b.size() < 12) return {};
  std::string_view brand = b.substr(8, 4);
  if (brand == "avif" || brand == "avis") return "image/avif";
  if (brand == "heic" || brand == "heix" || brand == "hevc" || brand == "hevx") return "image/heic";
  if (brand == "mif1" || brand == "msf1") return "image/heif";
  if (brand == "qt  ") return "video/quicktime";
  if (brand.substr(0, 3) == "3gp") return "video/3gpp";
  if (brand == "M4A " || brand == "M4B ") return "audio/m4a";
  if (brand == "M4V " || brand == "M4VH" || brand == "M4VP") return "video/x-m4v";
  if (brand == "isom" || brand == "iso2" || brand == "mp41" || brand == "mp42" || brand == "avc1" ||
      brand == "dash")
    return "video/mp4";
  return {};
}

// ZIP containers: office documents are told apart by the first entry names.
std::string_view sniff_zip(std::string_view b) {
  // Only the first 8192 bytes are searched, so an entry name that first occurs later leaves the
  // archive as application/zip; these names win over the fixed-offset checks below.
  std::string_view head = b.substr(0, std::min<std::size_t>(b.size(), 8192));
  if (head.find("word/") != std::string_view::npos)
    return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  if (head.find("xl/") != std::string_view::npos)
    return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  if (head.find("ppt/") != std::string_view::npos)
    return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
  // Offset 30 is where the first entry's name begins in a ZIP local header, so this matches only a
  // first entry named mimetype with no extra field, its stored content directly after the name.
  if (at(b, 30, "mimetypeapplication/epub+zip")) return "application/epub+zip";
  if (at(b, 30, "mimetypeapplication/vnd.oasis.opendocument.text"))
    return "application/vnd.oasis.opendocument.text";
  if (at(b, 30, "mimetypeapplication/vnd.oasis.opendocument.spreadsheet"))
    return "application/vnd.oasis.opendocument.spreadsheet";
  return "application/zip";
}

// Only the bytes of b are lower-cased, so prefix must be given in lower case; "<html" then matches
// "<HTML" and "<Html".
bool starts_with_ci(std::string_view b, std::string_view prefix) {
  if (b.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(b[i])) != prefix[i]) return false;
  return true;
}

// One row of the fixed table: the bytes that must appear at offset for the content to get type.
struct Magic {
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
};

using namespace std::string_view_literals;

// Rows are tried in order and the first match wins, so row order decides between signatures that
// overlap; the table is consulted only after the BMP, RIFF, ftyp and ZIP checks.
constexpr std::array kTable = {
    Magic{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Magic{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Magic{0, "GIF87a"sv, "image/gif"},
    Magic{0, "GIF89a"sv, "image/gif"},
    Magic{0, "II*\0"sv, "image/tiff"},
    Magic{0, "MM\0*"sv, "image/tiff"},
    Magic{0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    Magic{0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    Magic{0, "\xFF\x0A"sv, "image/jxl"},
    Magic{0, "%PDF"sv, "application/pdf"},
    Magic{0, "{\\rtf"sv, "application/rtf"},
    Magic{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
    Magic{0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    Magic{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Magic{0, "\x1F\x8B"sv, "application/gzip"},
    Magic{0, "BZh"sv, "application/x-bzip2"},
    Magic{0,
          "\xFD"
          "7zXZ\0"sv,
          "application/x-xz"},
    Magic{0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    Magic{257, "ustar"sv, "application/x-tar"},
    Magic{0,
          "\x7F"
          "ELF"sv,
          "application/x-executable"},
    Magic{0, "\0asm"sv, "application/wasm"},
    Magic{0, "SQLite format 3\0"sv, "application/vnd.sqlite3"},
    Magic{0, "ID3"sv, "audio/mpeg"},
    Magic{0, "fLaC"sv, "audio/x-flac"},
    Magic{0, "OggS"sv, "audio/ogg"},
    Magic{0, "MThd"sv, "audio/midi"},
    Magic{0, "#!AMR"sv, "audio/amr"},
    Magic{0, "\x1A\x45\xDF\xA3"sv, "video/x-matroska"},
    Magic{0, "FLV\x01"sv, "video/x-flv"},
    Magic{0, "\0\0\1\xBA"sv, "video/mpeg"},
    Magic{0, "\0\0\1\xB3"sv, "video/mpeg"},
    Magic{0, "wOFF"sv, "application/font-woff"},
    Magic{0, "wOF2"sv, "application/font-woff"},
    Magic{0, "\0\1\0\0\0"sv, "application/font-sfnt"},
    Magic{0, "OTTO"sv, "application/font-sfnt"},
};

}  // namespace

std::string_view sniff_media_type(std::string_view b) {
  // Empty input gets the generic type rather than any guess.
  if (b.empty()) return "application/octet-stream";
  // A BM prefix counts only with at least 14 bytes, so a short input starting with BM falls
  // through to the later checks.
  if (at(b, 0, "BM") && b.size() >= 14) return "image/bmp";
  if (at(b, 0, "RIFF") && at(b, 8, "WEBP")) return "image/webp";
  if (at(b, 0, "RIFF") && at(b, 8, "WAVE")) return "audio/x-wav";
  if (at(b, 0, "RIFF") && at(b, 8, "AVI ")) return "video/x-msvideo";
  // Tried before the table so that a recognised brand decides the type; an empty answer falls
  // through.
  if (auto t = sniff_ftyp(b); !t.empty()) return t;
  if (at(b, 0, "PK\x03\x04"sv)) return sniff_zip(b);
  for (const auto& m : kTable)
    if (at(b, m.offset, m.bytes)) return m.type;
  // MPEG audio frame sync without a tag.
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
      (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0 &&
      (static_cast<unsigned char>(b[1]) & 0x06))
    return "audio/mpeg";
  // Only markup is recognised as text, after dropping a UTF-8 byte order mark; any other text,
  // however readable, gets application/octet-stream.
  std::string_view text = b;
  if (at(text, 0, "\xEF\xBB\xBF"sv)) text.remove_prefix(3);
  if (at(text, 0, "<?xml")) return "text/xml";
  // Case-insensitive, so "<!DOCTYPE HTML" matches too, but white space before the tag is not
  // skipped.
  if (starts_with_ci(text, "<!doctype html") || starts_with_ci(text, "<html")) return "text/html";
  return "application/octet-stream";
}

}  // namespace vextral
