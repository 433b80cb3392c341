// The table grid from rules and text boxes alone: every layout as a handful of boxes.
#include "table_grid.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using ocr::build_grid;
using ocr::Grid;
using ocr::Rect;
using ocr::Segment;

// "r,c rsxcs" per cell, row-major, for one readable comparison.
std::string layout(const Grid& grid) {
  std::ostringstream out;
  out << grid.rows() << "x" << grid.columns() << ":";
  for (const auto& cell : grid.cells) {
    out << " " << cell.row << "," << cell.column;
    if (cell.row_span > 1 || cell.column_span > 1) {
      out << "[" << cell.row_span << "x" << cell.column_span << "]";
    }
  }
  return out.str();
}

// Boxes of words 16 pixels high, each centred in a cell of a grid with the given boundaries.
std::vector<Rect> words_in(const std::vector<int>& xs, const std::vector<int>& ys,
                           const std::vector<std::pair<int, int>>& skip = {}) {
  std::vector<Rect> out;
  for (size_t r = 0; r + 1 < ys.size(); ++r) {
    for (size_t c = 0; c + 1 < xs.size(); ++c) {
      bool skipped = false;
      for (auto [sr, sc] : skip) skipped |= sr == static_cast<int>(r) && sc == static_cast<int>(c);
      if (skipped) continue;
      int cy = (ys[r] + ys[r + 1]) / 2, cx = (xs[c] + xs[c + 1]) / 2;
      out.push_back({cx - 20, cy - 8, cx + 20, cy + 8});
    }
  }
  return out;
}

// Full rules along every boundary of the grid.
void full_rules(const std::vector<int>& xs, const std::vector<int>& ys,
                std::vector<Segment>& horizontal, std::vector<Segment>& vertical) {
  for (int y : ys) horizontal.push_back({y, xs.front(), xs.back(), 1});
  for (int x : xs) vertical.push_back({x, ys.front(), ys.back(), 1});
}

TEST(TableGrid, RuledGridsAndMergedCells) {
  const std::vector<int> xs = {10, 110, 210, 310}, ys = {10, 50, 90, 130};
  struct Case {
    const char* name;
    // Rules to take away: a horizontal rule at y from x0 to x1 is replaced by what is left of it.
    std::vector<Segment> horizontal_gaps, vertical_gaps;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"full grid", {}, {}, "3x3: 0,0 0,1 0,2 1,0 1,1 1,2 2,0 2,1 2,2"},
      // The header rule between columns 1 and 2 is missing in row 0: a header over two columns.
      {"header over two columns",
       {},
       {{210, 10, 50, 1}},
       "3x3: 0,0 0,1[1x2] 1,0 1,1 1,2 2,0 2,1 2,2"},
      // The rule between columns 1 and 2 reaches 24 of row 0's 40 pixels (the stroke of a
      // character of the header set on its line): still a header over two columns.
      {"rule reaching into a header",
       {},
       {{210, 10, 26, 1}},
       "3x3: 0,0 0,1[1x2] 1,0 1,1 1,2 2,0 2,1 2,2"},
      // The rule under row 1 is missing in column 0: a cell over two rows.
      {"cell over two rows", {{90, 10, 110, 1}}, {}, "3x3: 0,0 0,1 0,2 1,0[2x1] 1,1 1,2 2,1 2,2"},
      // Missing rules that leave an L shape: the merged cell becomes the rectangle around it.
      {"L shape closes into a block",
       {{50, 10, 110, 1}},
       {{110, 50, 90, 1}},
       "3x3: 0,0[2x2] 0,2 1,2 2,0 2,1 2,2"},
  };
  for (const auto& c : cases) {
    std::vector<Segment> horizontal, vertical;
    full_rules(xs, ys, horizontal, vertical);
    auto cut = [](std::vector<Segment>& rules, const Segment& gap) {
      std::vector<Segment> out;
      for (const auto& rule : rules) {
        if (rule.at != gap.at) {
          out.push_back(rule);
          continue;
        }
        if (gap.from > rule.from) out.push_back({rule.at, rule.from, gap.from, 1});
        if (gap.to < rule.to) out.push_back({rule.at, gap.to, rule.to, 1});
      }
      rules = out;
    };
    for (const auto& gap : c.horizontal_gaps) cut(horizontal, gap);
    for (const auto& gap : c.vertical_gaps) cut(vertical, gap);
    Grid grid = build_grid(horizontal, vertical, words_in(xs, ys));
    EXPECT_TRUE(grid.ruled) << c.name;
    EXPECT_EQ(layout(grid), c.expected) << c.name;
  }
}

TEST(TableGrid, AStrokeOfACharacterTouchingARuleIsNoColumnRule) {
  // A full 3x3 grid and, in the first cell, a vertical stroke 22 pixels long ending on the rule
  // under the cell (the long stroke of a character set low in its cell, joined to the rule by a
  // scanner's threshold): it meets one rule only, where every rule between cells meets two.
  const std::vector<int> xs = {10, 110, 210, 310}, ys = {10, 50, 90, 130};
  std::vector<Segment> horizontal, vertical;
  full_rules(xs, ys, horizontal, vertical);
  vertical.push_back({40, 30, 52, 1});
  Grid grid = build_grid(horizontal, vertical, words_in(xs, ys));
  EXPECT_EQ(layout(grid), "3x3: 0,0 0,1 0,2 1,0 1,1 1,2 2,0 2,1 2,2");
}

TEST(TableGrid, RulesWithoutOuterFrameStillBoundTheOuterCells) {
  // Inner rules only: the horizontal rules run on past the outer vertical ones, and the vertical
  // ones past the outer horizontal ones.
  const std::vector<int> xs = {10, 110, 210, 310}, ys = {10, 50, 90, 130};
  std::vector<Segment> horizontal = {{50, 10, 310, 1}, {90, 10, 310, 1}};
  std::vector<Segment> vertical = {{110, 10, 130, 1}, {210, 10, 130, 1}};
  Grid grid = build_grid(horizontal, vertical, words_in(xs, ys));
  EXPECT_EQ(layout(grid), "3x3: 0,0 0,1 0,2 1,0 1,1 1,2 2,0 2,1 2,2");
}

TEST(TableGrid, TextBeyondTheRulesLandsInCellsOfItsOwn) {
  // A boxed 3x3 table with a note under it and a word right of its second row (the rules that
  // framed them lost): the text once fell outside the grid and out of every cell. The note takes
  // a row across the table, the word a cell in a column beside it.
  const std::vector<int> xs = {10, 110, 210, 310}, ys = {10, 50, 90, 130};
  std::vector<Segment> horizontal, vertical;
  full_rules(xs, ys, horizontal, vertical);
  std::vector<Rect> words = words_in(xs, ys);
  words.push_back({20, 150, 200, 166});
  words.push_back({330, 62, 380, 78});
  Grid grid = build_grid(horizontal, vertical, words);
  EXPECT_EQ(layout(grid), "4x4: 0,0 0,1 0,2 0,3 1,0 1,1 1,2 1,3 2,0 2,1 2,2 2,3 3,0[1x4]");
  for (const auto& word : words) {
    const int cell = grid.cell_at(grid.row_of(word.centre_y()), grid.column_of(word.centre_x()));
    EXPECT_GE(cell, 0) << word.left << "," << word.top;
  }
}

TEST(TableGrid, TextAloneGivesColumnsAtSharedGapsAndRowsPerLine) {
  // Three columns of words 16 high with 40-pixel gaps; a word space (6 pixels) inside column 0.
  std::vector<Rect> words;
  for (int r = 0; r < 4; ++r) {
    int top = 20 + r * 30;
    words.push_back({10, top, 50, top + 16});
    words.push_back({56, top, 90, top + 16});  // second word of the same cell
    words.push_back({130, top, 200, top + 16});
    words.push_back({240, top, 300, top + 16});
  }
  Grid grid = build_grid({}, {}, words);
  EXPECT_FALSE(grid.ruled);
  EXPECT_EQ(layout(grid), "4x3: 0,0 0,1 0,2 1,0 1,1 1,2 2,0 2,1 2,2 3,0 3,1 3,2");

  // A group header centred over columns 1 and 2 bridges their gap: one cell over both; so does
  // a header of two words whose word space falls on the boundary between the columns.
  for (const std::vector<Rect>& header :
       {std::vector<Rect>{{150, -10, 280, 6}},
        std::vector<Rect>{{150, -10, 215, 6}, {222, -10, 280, 6}}}) {
    std::vector<Rect> with_header = words;
    with_header.insert(with_header.end(), header.begin(), header.end());
    grid = build_grid({}, {}, with_header);
    EXPECT_EQ(layout(grid), "5x3: 0,0 0,1[1x2] 1,0 1,1 1,2 2,0 2,1 2,2 3,0 3,1 3,2 4,0 4,1 4,2")
        << header.size() << " words";
  }
}

// Rows of words 16 high from y = 20, 30 apart, in three columns at 10..90, 130..200, 240..300.
void add_three_columns(std::vector<Rect>& words, int rows) {
  for (int r = 0; r < rows; ++r) {
    int top = 20 + r * 30;
    words.push_back({10, top, 90, top + 16});
    words.push_back({130, top, 200, top + 16});
    words.push_back({240, top, 300, top + 16});
  }
}

TEST(TableGrid, HeaderAndGroupHeadingReachingIntoOneGapPartItOnce) {
  // Three columns; the header of column 1 reaches into the gap from the left, a group heading
  // over columns 1 and 2 from the right. Each once left a boundary of its own, and an empty
  // column between them.
  std::vector<Rect> words = {
      {211, -40, 300, -24}, {10, -10, 60, 6}, {140, -10, 213, 6}, {250, -10, 290, 6}};
  add_three_columns(words, 3);
  EXPECT_EQ(layout(build_grid({}, {}, words)),
            "5x3: 0,0 0,1[1x2] 1,0 1,1 1,2 2,0 2,1 2,2 3,0 3,1 3,2 4,0 4,1 4,2");
}

TEST(TableGrid, TitleCentredOverATableWithoutRulesSpansEveryColumn) {
  // Three columns of words (10..300 wide) under a title centred over them all.
  std::vector<Rect> words = {{60, -10, 250, 6}};
  add_three_columns(words, 4);
  EXPECT_EQ(layout(build_grid({}, {}, words)),
            "5x3: 0,0[1x3] 1,0 1,1 1,2 2,0 2,1 2,2 3,0 3,1 3,2 4,0 4,1 4,2");
  // Set off to the left it heads the columns it covers only.
  words.front() = {20, -10, 140, 6};
  EXPECT_EQ(layout(build_grid({}, {}, words)),
            "5x3: 0,0[1x2] 0,2 1,0 1,1 1,2 2,0 2,1 2,2 3,0 3,1 3,2 4,0 4,1 4,2");
}

TEST(TableGrid, GroupHeadingCentredOverTwoColumnsSpansBoth) {
  // The phrases of a borderless Chinese table (quantities, names, dates): a heading centred over
  // the narrow name column and the wide date column lies mostly over the dates and reaches only
  // six pixels past the boundary between them.
  std::vector<Rect> phrases = {
      {260, 69, 379, 103}, {59, 158, 120, 191}, {172, 158, 261, 191}, {319, 158, 374, 191}};
  for (int top : {248, 337, 427}) {
    phrases.push_back({69, top + 5, 120, top + 31});
    phrases.push_back({172, top, 231, top + 34});
    phrases.push_back({314, top + 5, 470, top + 31});
  }
  EXPECT_EQ(layout(build_grid({}, {}, phrases, true)),
            "5x3: 0,0 0,1[1x2] 1,0 1,1 1,2 2,0 2,1 2,2 3,0 3,1 3,2 4,0 4,1 4,2");
  // Set flush left in the date column it stays there, past the boundary as far as it reaches.
  phrases.front() = {260, 69, 470, 103};
  EXPECT_EQ(layout(build_grid({}, {}, phrases, true)),
            "5x3: 0,0 0,1 0,2 1,0 1,1 1,2 2,0 2,1 2,2 3,0 3,1 3,2 4,0 4,1 4,2");
}

TEST(TableGrid, NumbersFlushRightBesideTextFlushLeftAreTwoColumns) {
  // A spreadsheet's prices set flush right to x = 200 and statuses flush left from x = 204: only
  // the cells' padding parts them, narrower than a word space of the 16-pixel text.
  const int widths[] = {40, 64, 52, 30};
  std::vector<Rect> words = {{10, 20, 60, 36}, {150, 20, 190, 36}, {204, 20, 250, 36}};
  for (int r = 0; r < 4; ++r) {
    int top = 50 + r * 30;
    words.push_back({10, top, 80, top + 16});
    words.push_back({200 - widths[r], top, 200, top + 16});
    words.push_back({204, top, 204 + widths[3 - r], top + 16});
  }
  EXPECT_EQ(layout(build_grid({}, {}, words)),
            "5x3: 0,0 0,1 0,2 1,0 1,1 1,2 2,0 2,1 2,2 3,0 3,1 3,2 4,0 4,1 4,2");

  // Words of one length in a fixed-width font, one space apart in every row: one column of
  // two-word names, not two columns.
  words = {{10, 20, 60, 36}, {150, 20, 190, 36}};
  for (int r = 0; r < 4; ++r) {
    int top = 50 + r * 30;
    words.push_back({10, top, 80, top + 16});
    words.push_back({150, top, 200, top + 16});
    words.push_back({204, top, 204 + widths[r], top + 16});
  }
  EXPECT_EQ(layout(build_grid({}, {}, words)), "5x2: 0,0 0,1 1,0 1,1 2,0 2,1 3,0 3,1 4,0 4,1");
}

TEST(TableGrid, FlushColumnsThatLeanInAPhotographAreTwoColumnsToo) {
  // The prices and statuses above photographed from a little aside: both columns drift left by
  // three pixels down the table, so that no straight line runs down the padding between them.
  const int widths[] = {40, 64, 52, 30};
  const int drift[] = {0, -1, -2, -2, -3};
  std::vector<Rect> words = {{10, 20, 60, 36}, {150, 20, 200, 36}, {204, 20, 250, 36}};
  for (int r = 0; r < 4; ++r) {
    const int top = 50 + r * 30, x = 200 + drift[r + 1];
    words.push_back({10, top, 80, top + 16});
    words.push_back({x - widths[r], top, x, top + 16});
    words.push_back({x + 4, top, x + 4 + widths[3 - r], top + 16});
  }
  EXPECT_EQ(layout(build_grid({}, {}, words)),
            "5x3: 0,0 0,1 0,2 1,0 1,1 1,2 2,0 2,1 2,2 3,0 3,1 3,2 4,0 4,1 4,2");

  // Leaning further than a photograph of a table does (a line's height down four rows), the
  // same words are one column: text set ragged that way is no pair of flush columns.
  words.resize(3);
  for (int r = 0; r < 4; ++r) {
    const int top = 50 + r * 30, x = 200 - 6 * (r + 1);
    words.push_back({10, top, 80, top + 16});
    words.push_back({x - widths[r], top, x, top + 16});
    words.push_back({x + 4, top, x + 4 + widths[3 - r], top + 16});
  }
  EXPECT_EQ(build_grid({}, {}, words).columns(), 2);
}

TEST(TableGrid, PhrasesSetWithoutSpacesArePartedAtNarrowerGaps) {
  // Chinese cells 25 high, 9 pixels apart in the tightest row (a one-bit scan's side bearings):
  // too narrow for words, whose spaces would part cells, but the networks' phrases are already
  // parted at blanks of half a line.
  std::vector<Rect> phrases;
  for (int r = 0; r < 5; ++r) {
    int top = 40 + r * 43;
    phrases.push_back({40, top, 74, top + 25});
    phrases.push_back({174, top, 236 + (r == 2 ? 2 : 0), top + 25});
    phrases.push_back({247 + (r == 3 ? 6 : 0), top, 290, top + 25});
  }
  EXPECT_EQ(build_grid({}, {}, phrases, false).columns(), 2);
  EXPECT_EQ(build_grid({}, {}, phrases, true).columns(), 3);
}

TEST(TableGrid, SpacesThatLineUpInFixedWidthTextAreNoColumnGap) {
  // Names in a fixed-width font: every first name four letters long, so the spaces line up; the
  // heading reaches into the run of spaces without crossing it.
  std::vector<Rect> words = {{100, 10, 196, 30}};
  for (int top : {50, 90, 130}) {
    words.push_back({100, top, 174, top + 20});
    words.push_back({196, top, 294, top + 20});
  }
  EXPECT_EQ(layout(build_grid({}, {}, words)), "4x1: 0,0 1,0 2,0 3,0");
}

TEST(TableGrid, HorizontalRulesKeepCellsOfTwoLinesTogether) {
  // Rules between all rows, none between columns: the second line of a cell is not a row.
  std::vector<Segment> horizontal = {{10, 0, 300, 1}, {60, 0, 300, 1}, {130, 0, 300, 1}};
  std::vector<Rect> words = {{10, 25, 80, 41},
                             {150, 25, 250, 41},
                             {10, 70, 80, 86},
                             {150, 70, 250, 86},
                             {150, 95, 230, 111}};
  Grid grid = build_grid(horizontal, {}, words);
  EXPECT_EQ(layout(grid), "2x2: 0,0 0,1 1,0 1,1");

  // A body under a header rule: rows of text that fill the columns are rows.
  horizontal = {{10, 0, 300, 1}, {50, 0, 300, 1}, {200, 0, 300, 1}};
  words = {{10, 22, 80, 38}, {150, 22, 250, 38}};
  for (int top : {70, 110, 150}) {
    words.push_back({10, top, 80, top + 16});
    words.push_back({150, top, 250, top + 16});
  }
  grid = build_grid(horizontal, {}, words);
  EXPECT_EQ(layout(grid), "4x2: 0,0 0,1 1,0 1,1 2,0 2,1 3,0 3,1");
}

TEST(TableGrid, BoxedHeaderAboveRowRulesIsNoRuledTable) {
  // A shaded header's edges frame its row; the body below is parted by rules between rows only.
  std::vector<Segment> horizontal = {{10, 0, 300, 1}, {40, 0, 300, 1}},
                       vertical = {{0, 10, 40, 1}, {300, 10, 40, 1}};
  std::vector<Rect> words = {{10, 17, 80, 33}, {150, 17, 250, 33}};
  for (int top : {50, 80, 110}) {
    horizontal.push_back({top + 24, 0, 300, 1});
    words.push_back({10, top + 2, 80, top + 18});
    words.push_back({150, top + 2, 250, top + 18});
  }
  Grid grid = build_grid(horizontal, vertical, words);
  EXPECT_FALSE(grid.ruled);
  EXPECT_EQ(layout(grid), "4x2: 0,0 0,1 1,0 1,1 2,0 2,1 3,0 3,1");
}

TEST(TableGrid, PlainTextAndEmptyPictures) {
  // Lines of prose share no gap: one cell per line.
  std::vector<Rect> words = {{10, 10, 60, 26},  {68, 10, 140, 26},  {148, 10, 300, 26},
                             {10, 40, 120, 56}, {128, 40, 200, 56}, {10, 70, 280, 86}};
  Grid grid = build_grid({}, {}, words);
  EXPECT_EQ(layout(grid), "3x1: 0,0 1,0 2,0");

  grid = build_grid({}, {}, {});
  EXPECT_EQ(grid.rows(), 0);
  EXPECT_TRUE(grid.cells.empty());

  // A ruled table with no text at all keeps its cells, empty.
  std::vector<Segment> horizontal, vertical;
  full_rules({10, 110, 210}, {10, 50, 90}, horizontal, vertical);
  grid = build_grid(horizontal, vertical, {});
  EXPECT_EQ(layout(grid), "2x2: 0,0 0,1 1,0 1,1");
}

}  // namespace
