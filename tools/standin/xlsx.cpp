/*
 * Builds an .xlsx file in memory from a grid of strings. sheet_xml writes each row with A1-style
 * references from column_name, typing each cell as a number or an inline string. make_xlsx pairs
 * that sheet with fixed package, relationship and workbook parts, zips them into a libzip buffer
 * source, and read_source copies the finished archive out as the returned bytes.
 */
#include "xlsx.h"

#include <zip.h>

#include <regex>
#include <utility>

namespace standin {

namespace {

// Escapes the characters that matter in element text; its result is only placed inside <t>
// elements.
std::string xml_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Fixed package parts: the content types, the root relationship to the workbook, and a workbook
// naming one sheet whose relationship points at sheet1.xml.
const char* kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(</Types>)";

const char* kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

const char* kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";

const char* kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(</Relationships>)";

// An optional minus, an integer part without leading zeros of at most 15 digits, and at most 10
// fraction digits: "-12.5" is a number, while "007", "1e5", "+3" and "1." stay text.
bool is_number(const std::string& text) {
  static const std::regex kNumber(R"(-?(0|[1-9][0-9]{0,14})(\.[0-9]{1,10})?)");
  return std::regex_match(text, kNumber);
}

// Reads the whole content of a libzip source that was written to.
vextral::Result<std::string> read_source(zip_source_t* src) {
  // The stat size is the archive's full length because this runs only after zip_close has written
  // into the source.
  zip_stat_t st;
  if (zip_source_stat(src, &st) != 0 || zip_source_open(src) != 0) {
    return vextral::make_error("cannot read the zip archive");
  }
  std::string out(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t n = zip_source_read(src, out.data(), st.size);
  zip_source_close(src);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
    return vextral::make_error("cannot read the zip archive");
  }
  return out;
}

}  // namespace

std::string column_name(std::size_t index) {
  std::string name;
  // Bijective base 26: index 27 gives n = 28, letter 27 % 26 = B, then n = 27 / 26 = 1, letter A,
  // so "AB".
  for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return name;
}

std::string sheet_xml(const Grid& rows) {
  std::string xml =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string row = std::to_string(r + 1);
    xml += "<row r=\"" + row + "\">";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& text = rows[r][c];
      // Empty cells are skipped but still advance c, so later cells keep their column letters; a
      // row with no filled cells is still written as an empty row element.
      if (text.empty()) continue;
      const std::string ref = column_name(c) + row;
      // Number text goes into <v> unchanged; anything else becomes an inline string with its
      // spaces kept.
      if (is_number(text)) {
        xml += "<c r=\"" + ref + "\"><v>" + text + "</v></c>";
      } else {
        xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
               xml_escape(text) + "</t></is></c>";
      }
    }
    xml += "</row>";
  }
  return xml + "</sheetData></worksheet>";
}

vextral::Result<std::string> make_xlsx(const Grid& rows) {
  const std::pair<const char*, std::string> parts[] = {
      {"[Content_Types].xml", kContentTypes},
      {"_rels/.rels", kRootRels},
      {"xl/workbook.xml", kWorkbook},
      {"xl/_rels/workbook.xml.rels", kWorkbookRels},
      {"xl/worksheets/sheet1.xml", sheet_xml(rows)},
  };
  zip_error_t error;
  zip_error_init(&error);
  // An empty growable buffer that zip_open_from_source writes the archive into.
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!src) return vextral::make_error("cannot create the zip archive");
  // The extra reference keeps src alive after zip_close releases the archive, so its bytes can
  // still be read; each later exit path frees it once.
  zip_source_keep(src);
  zip_t* archive = zip_open_from_source(src, ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(src);
    return vextral::make_error("cannot create the zip archive");
  }
  for (const auto& [name, content] : parts) {
    // The archive copies nothing: `parts` outlives zip_close.
    zip_source_t* file = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (!file || zip_file_add(archive, name, file, ZIP_FL_ENC_UTF_8) < 0) {
      // When zip_file_add fails the part source still belongs to the caller and must be freed
      // here; on success the archive owns it.
      if (file) zip_source_free(file);
      zip_discard(archive);
      zip_source_free(src);
      return vextral::make_error("cannot add a part to the zip archive");
    }
  }
  if (zip_close(archive) != 0) {
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    zip_discard(archive);
    zip_source_free(src);
    return vextral::make_error("cannot write the zip archive");
  }
  auto bytes = read_source(src);
  zip_source_free(src);
  return bytes;
}

}  // namespace standin
