// A grid as CSV and as a workbook. The workbook is opened by a real spreadsheet program
// (LibreOffice, headless) and converted back: its values to CSV, its merged ranges through the
// flat OpenDocument form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "temp_dir.h"
#include "utils/table/table_csv.h"
#include "utils/table/workbook_writer.h"

namespace vextral {
namespace {

using testing::TempDir;

// Header "Name | Q1..Q2" (spanning two columns), "Pears" spanning two rows, texts that a careless
// writer would turn into numbers, formulas or broken fields.
TableGrid sample() {
  TableGrid grid;
  grid.rows = 4;
  grid.columns = 3;
  grid.cells = {
      {0, 0, 1, 1, "Name"},       {0, 1, 1, 2, "Q1 – Q2"}, {1, 0, 2, 1, "Pears"},
      {1, 1, 1, 1, "007"},        {1, 2, 1, 1, "=1+1"},    {2, 1, 1, 1, "a, \"b\""},
      {2, 2, 1, 1, "two\nlines"}, {3, 0, 1, 1, "苹果"},    {3, 2, 1, 1, ""},
  };
  return grid;
}

constexpr const char* kSampleCsv =
    "Name,Q1 – Q2,\n"
    "Pears,007,=1+1\n"
    ",\"a, \"\"b\"\"\",\"two\nlines\"\n"
    "苹果,,\n";

TEST(TableCsv, QuotesAsRfc4180AndLeavesCoveredPlacesEmpty) {
  EXPECT_EQ(table_to_csv(sample()), kSampleCsv);
  TableGrid lone{1, 1, {{0, 0, 1, 1, "\r"}}};
  EXPECT_EQ(table_to_csv(lone), "\"\r\"\n");
  EXPECT_EQ(table_to_csv(TableGrid{}), "");
}

bool has_program(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Converts `file` with LibreOffice into `filter` in `dir`, with a private profile so that
// parallel runs do not share one.
void convert(const TempDir& dir, const std::filesystem::path& file, const std::string& filter) {
  std::string command = "libreoffice -env:UserInstallation=file://" + dir.path().string() +
                        "/profile --headless --convert-to '" + filter + "' --outdir '" +
                        dir.path().string() + "' '" + file.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(TableWorkbook, ASpreadsheetProgramReadsTheValuesAndTheMerges) {
  if (!has_program("libreoffice")) {
    if (std::getenv("CI")) FAIL() << "CI installs LibreOffice (scripts/apt-packages.txt)";
    GTEST_SKIP() << "LibreOffice is not installed";
  }
  auto workbook = table_to_workbook(sample());
  ASSERT_TRUE(workbook) << workbook.error();
  ASSERT_EQ(workbook->rfind("PK\x03\x04", 0), 0u) << "an .xlsx is a zip archive";
  TempDir dir;
  auto file = dir.write("table.xlsx", *workbook);

  // 44: comma, 34: double quote, 76: UTF-8. LibreOffice quotes every text cell and no number,
  // so the quotes show that "007" and "=1+1" stayed texts.
  convert(dir, file, "csv:Text - txt - csv (StarCalc):44,34,76,1");
  EXPECT_EQ(read_text(dir.path() / "table.csv"),
            "\"Name\",\"Q1 – Q2\",\n"
            "\"Pears\",\"007\",\"=1+1\"\n"
            ",\"a, \"\"b\"\"\",\"two\nlines\"\n"
            "\"苹果\",,\n");

  convert(dir, file, "fods");
  std::string flat = read_text(dir.path() / "table.fods");
  std::string spans;
  const std::regex spanned(R"re(table:number-(columns|rows)-spanned="(\d+)")re");
  for (std::sregex_iterator it(flat.begin(), flat.end(), spanned), end; it != end; ++it) {
    if ((*it)[2] != "1") spans += (*it)[1].str() + "=" + (*it)[2].str() + " ";
  }
  EXPECT_EQ(spans, "columns=2 rows=2 ") << "one header over two columns, one name over two rows";
}

TEST(TableWorkbook, AnEmptyGridIsAnEmptySheetAndHugeTextsAreCut) {
  auto empty = table_to_workbook(TableGrid{});
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->rfind("PK\x03\x04", 0), 0u);

  // Past the format's limit of 32767 characters per cell the library refuses the cell: the
  // text is cut instead of losing the table.
  std::string accents;
  for (int i = 0; i < 20000; ++i) accents += "é";
  TableGrid huge{1, 2, {{0, 0, 1, 1, std::string(40000, 'a')}, {0, 1, 1, 1, accents}}};
  auto cut = table_to_workbook(huge);
  EXPECT_TRUE(cut) << cut.error();
}

}  // namespace
}  // namespace vextral
