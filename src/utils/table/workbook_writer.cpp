/*
 * Builds an .xlsx workbook from a grid with libxlsxwriter, inside a private temporary folder that
 * is removed on every return. Each cell is written as text with a wrapping top-aligned format, and
 * spanning cells as centred merged ranges. Single cells widen their column from an estimate of
 * their text's width. The finished file is then read back as bytes.
 */
#include "utils/table/workbook_writer.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include <xlsxwriter.h>

#include "utils/files/files.h"

namespace vextral {
namespace {

namespace fs = std::filesystem;

// The longest text a cell of the format takes, in bytes of UTF-8 (the library counts
// characters, and a character is at least one byte).
constexpr size_t kMaxCellText = 32767;
constexpr double kMinColumnWidth = 8.43;  // the spreadsheet's default
// The cap on a column's width; longer text wraps onto more lines in the cell.
constexpr double kMaxColumnWidth = 60;

// Backs off from the cut point while it sits on a UTF-8 continuation byte (10xxxxxx), so the cut
// never splits a character.
std::string cut_to_cell(const std::string& text) {
  if (text.size() <= kMaxCellText) return text;
  size_t end = kMaxCellText;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Width of the longest line in character widths: East Asian characters (three bytes or more in
// UTF-8) take two.
double text_width(const std::string& text) {
  // Each lead byte gives its sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
  // three, else four. Example: "ab\n中文" gives max(2, 4) = 4.
  double widest = 0, line = 0;
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (text[i] == '\n') {
      widest = std::max(widest, line);
      line = 0;
    } else {
      line += length >= 3 ? 2 : 1;
    }
    i += length;
  }
  return std::max(widest, line);
}

// A private folder for the library's output, removed with everything in it.
struct ScratchDir {
  // Empty path means nothing to remove.
  fs::path path;
  ~ScratchDir() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

Result<fs::path> make_scratch_dir() {
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  // Without a usable temporary directory it falls back to /tmp.
  if (error) base = "/tmp";
  std::string pattern = (base / "vextral-table-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and creates the folder with owner-only access.
  if (!::mkdtemp(pattern.data()))
    return make_error("cannot create a temporary folder for the workbook");
  return fs::path(pattern);
}

std::string library_error(const char* what, lxw_error error) {
  return std::string("cannot write the workbook: ") + what + ": " + lxw_strerror(error);
}

}  // namespace

Result<std::string> table_to_workbook(const TableGrid& grid) {
  auto dir = make_scratch_dir();
  if (!dir) return make_error(dir.error());
  // Owned from here on, so every later return, including the error paths, removes the folder and
  // the file.
  ScratchDir scratch{*dir};
  const std::string file = (scratch.path / "table.xlsx").string();
  const std::string tmpdir = scratch.path.string();

  lxw_workbook_options options{};
  // Points the library's own temporary files into the private folder, so they go with it.
  options.tmpdir = const_cast<char*>(tmpdir.c_str());
  lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
  if (!book) return make_error("cannot write the workbook");
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* plain = workbook_add_format(book);
  format_set_text_wrap(plain);
  format_set_align(plain, LXW_ALIGN_VERTICAL_TOP);
  lxw_format* merged = workbook_add_format(book);
  format_set_text_wrap(merged);
  format_set_align(merged, LXW_ALIGN_VERTICAL_TOP);
  format_set_align(merged, LXW_ALIGN_CENTER);

  // Every column starts at the default width; only single cells can widen it, as merged ranges are
  // left out of the estimate.
  std::vector<double> widths(static_cast<size_t>(grid.columns), kMinColumnWidth);
  lxw_error error = LXW_NO_ERROR;
  for (const auto& cell : grid.cells) {
    const std::string text = cut_to_cell(cell.text);
    auto row = static_cast<lxw_row_t>(cell.row);
    auto column = static_cast<lxw_col_t>(cell.column);
    if (cell.row_span > 1 || cell.column_span > 1) {
      error = worksheet_merge_range(sheet, row, column, row + cell.row_span - 1,
                                    column + cell.column_span - 1, text.c_str(), merged);
    } else {
      // Empty single cells are not written, so they stay blank in the sheet.
      if (!text.empty()) error = worksheet_write_string(sheet, row, column, text.c_str(), plain);
      // One character width of padding, capped at 60. Example: "Total" gives 6 and the column
      // stays at 8.43, while ten Han characters give 21.
      widths[cell.column] =
          std::max(widths[cell.column], std::min(kMaxColumnWidth, text_width(text) + 1));
    }
    if (error != LXW_NO_ERROR) {
      // Closes the workbook to release it; that close's own error is ignored in favour of the
      // cell's error.
      workbook_close(book);
      return make_error(library_error("cell", error));
    }
  }
  for (int c = 0; c < grid.columns; ++c) {
    // Only columns wider than the default are set, so the rest keep the sheet's default.
    if (widths[c] > kMinColumnWidth)
      worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c],
                           nullptr);
  }
  error = workbook_close(book);
  if (error != LXW_NO_ERROR) return make_error(library_error("file", error));
  // Read while `scratch` still lives; its destructor removes the file only after this return value
  // is built.
  return read_file_raw(file);
}

}  // namespace vextral
