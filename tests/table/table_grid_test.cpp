// The engine's table answer read into a grid: cells in order with their spans, the line list
// when there is no table, and answers that cannot be a grid refused with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/table/table_grid.h"

namespace vextral {
namespace {

// A 3 x 3 table whose header spans two columns and whose first column spans the two body rows;
// the cells come out of row-major order, as a careless engine might send them.
constexpr const char* kMerged = R"({"lines":[],"size":{"width":300,"height":90},"table":{
  "rows":3,"columns":3,"cells":[
  {"row":1,"column":1,"rowSpan":1,"columnSpan":1,"boundingBox":[[100,30],[100,30]],"text":"1"},
  {"row":0,"column":0,"rowSpan":1,"columnSpan":1,"boundingBox":[[0,0],[100,30]],"text":"Name"},
  {"row":0,"column":1,"rowSpan":1,"columnSpan":2,"boundingBox":[[100,0],[200,30]],"text":"Q1\nQ2"},
  {"row":1,"column":0,"rowSpan":2,"columnSpan":1,"boundingBox":[[0,30],[100,60]],"text":"Pears"},
  {"row":1,"column":2,"rowSpan":1,"columnSpan":1,"boundingBox":[[200,30],[100,30]],"text":""},
  {"row":2,"column":1,"rowSpan":1,"columnSpan":1,"boundingBox":[[100,60],[100,30]],"text":"3"},
  {"row":2,"column":2,"rowSpan":1,"columnSpan":1,"boundingBox":[[200,60],[100,30]],"text":"4"}]}})";

// Renders each cell as "row,column rowSpanxcolumnSpan text", so one vector comparison checks
// order, place, spans and text together.
std::vector<std::string> places(const TableGrid& grid) {
  std::vector<std::string> out;
  for (const auto& c : grid.cells) {
    out.push_back(std::to_string(c.row) + "," + std::to_string(c.column) + " " +
                  std::to_string(c.row_span) + "x" + std::to_string(c.column_span) + " " + c.text);
  }
  return out;
}

TEST(TableGrid, CellsInRowMajorOrderWithSpans) {
  // kMerged lists the cells out of order, but the grid comes back sorted row by row and then by
  // column. Places covered by a span, 0,2 under the header and 2,0 under "Pears", get no cell of
  // their own. The cell with empty text at 1,2 is kept.
  auto grid = table_from_engine(kMerged);
  ASSERT_TRUE(grid) << grid.error();
  EXPECT_EQ(grid->rows, 3);
  EXPECT_EQ(grid->columns, 3);
  EXPECT_EQ(places(*grid),
            (std::vector<std::string>{"0,0 1x1 Name", "0,1 1x2 Q1\nQ2", "1,0 2x1 Pears",
                                      "1,1 1x1 1", "1,2 1x1 ", "2,1 1x1 3", "2,2 1x1 4"}));
}

// With no "table" key, each line becomes its own row in column 0, in the order given. Commas
// inside a text stay part of the text.
TEST(TableGrid, WithoutATableEachLineIsARowOfOneColumn) {
  auto grid = table_from_engine(
      R"({"lines":[{"text":"first","confidence":0.9,"boundingBox":[[0,0],[9,9]]},)"
      R"({"text":"second, too","confidence":0.8,"boundingBox":[[0,20],[9,9]]}],"size":{}})");
  ASSERT_TRUE(grid) << grid.error();
  EXPECT_EQ(grid->columns, 1);
  EXPECT_EQ(places(*grid), (std::vector<std::string>{"0,0 1x1 first", "1,0 1x1 second, too"}));

  // An empty line list is a valid 0 × 0 grid with no cells, not an error.
  auto blank = table_from_engine(R"({"lines":[],"size":{}})");
  ASSERT_TRUE(blank) << blank.error();
  EXPECT_EQ(blank->rows, 0);
  EXPECT_EQ(blank->columns, 0);
  EXPECT_TRUE(blank->cells.empty());
}

TEST(TableGrid, AnswersThatAreNoGridAreRefused) {
  // Builds a 2 × 2 table holding a single cell at 0,0 whose span fields are the ones given.
  auto cell = [](const std::string& fields) {
    return R"({"lines":[],"table":{"rows":2,"columns":2,"cells":[{"row":0,"column":0,)" + fields +
           R"(,"text":"a"}]}})";
  };
  struct Case {
    std::string answer, error;
  };
  // "[1,2]" is valid JSON but not an object, and it gets the same message as text that is not
  // JSON. A column span of 3 in two columns and a row span of 0 both count as outside the grid. In
  // the overlap case the first cell covers rows 0 and 1 of column 0, so the second cell at 1,0
  // lies on it. The two size cases ask for 300000 and 1000000 places.
  const std::vector<Case> cases = {
      {"not json", "not a JSON document"},
      {"[1,2]", "not a JSON document"},
      {R"({"size":{}})", "neither a table nor lines"},
      {R"({"lines":[],"table":{"rows":2,"cells":[]}})", "lacks rows, columns or cells"},
      {R"({"lines":[],"table":{"rows":-1,"columns":2,"cells":[]}})",
       "lacks rows, columns or cells"},
      {cell(R"("rowSpan":1,"columnSpan":3)"), "outside its grid"},
      {cell(R"("rowSpan":0,"columnSpan":1)"), "outside its grid"},
      {R"({"lines":[],"table":{"rows":2,"columns":2,"cells":[)"
       R"({"row":0,"column":0,"rowSpan":2,"columnSpan":1,"text":"a"},)"
       R"({"row":1,"column":0,"rowSpan":1,"columnSpan":1,"text":"b"}]}})",
       "over one another"},
      {R"({"lines":[],"table":{"rows":1,"columns":2,"cells":[{"column":0,"text":"a"}]}})",
       "without its place"},
      {R"({"lines":[],"table":{"rows":100000,"columns":3,"cells":[]}})", "too large"},
      {R"({"lines":[],"table":{"rows":1000,"columns":1000,"cells":[]}})", "too large"},
  };
  // Errors are matched by substring, so a message may add detail around the expected phrase.
  for (const auto& c : cases) {
    auto grid = table_from_engine(c.answer);
    ASSERT_FALSE(grid) << c.answer;
    // On a failure, the answer and the full message are printed next to each other.
    EXPECT_NE(grid.error().find(c.error), std::string::npos) << c.answer << " -> " << grid.error();
  }
}

}  // namespace
}  // namespace vextral
