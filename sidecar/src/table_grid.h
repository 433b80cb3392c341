// The grid of a table from its ruling lines and the boxes of its text, in one picture's pixels.
// Pure geometry: no pixels and no recogniser, so every layout can be tested with boxes alone.
#pragma once

#include <vector>

namespace ocr {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  int centre_x() const { return (left + right) / 2; }
  int centre_y() const { return (top + bottom) / 2; }
  bool empty() const { return right <= left || bottom <= top; }
};

// One straight stretch of a ruling line: a horizontal one lies at y = `at` from x = `from` to
// `to`; a vertical one at x = `at` from y = `from` to `to`.
struct Segment {
  int at = 0, from = 0, to = 0;
  int thickness = 1;
};

struct GridCell {
  int row = 0, column = 0, row_span = 1, column_span = 1;
  Rect box;
};

struct Grid {
  std::vector<int> ys;  // row boundaries, top to bottom: rows() + 1 of them (none when empty)
  std::vector<int> xs;  // column boundaries, left to right
  std::vector<GridCell> cells;  // row-major by top-left position; every position covered once
  bool ruled = false;           // found from ruling lines that cross (else from the text alone)
  std::vector<int> owner;       // the cell covering each grid position, row-major

  int rows() const { return ys.size() < 2 ? 0 : static_cast<int>(ys.size()) - 1; }
  int columns() const { return xs.size() < 2 ? 0 : static_cast<int>(xs.size()) - 1; }
  Rect region() const;
  // The cell covering a grid position, as an index into cells (-1 outside).
  int cell_at(int row, int column) const;
  // The row holding y and the column holding x, or -1 outside the grid.
  int row_of(int y) const;
  int column_of(int x) const;
};

// The table's grid. Ruling lines that cross give the frame, the rows and the columns, and two
// neighbouring cells whose rule covers less than three quarters of their common edge are one
// merged cell.
// Where rules are missing altogether (a borderless table, a table with horizontal rules only),
// rows are the bands of text that overlap vertically and columns are parted by gaps that run
// through the text of (nearly) every row; a box of text that bridges such a gap makes a cell span
// the columns it covers. Text without any column gap gives one cell per line; no text and no
// rules give an empty grid.
// `phrases`: the boxes are phrases already parted at gaps of half a line (the text networks'
// pieces) rather than words, so narrower gaps (Chinese set without spaces) part columns too.
Grid build_grid(const std::vector<Segment>& horizontal, const std::vector<Segment>& vertical,
                const std::vector<Rect>& text, bool phrases = false);

}  // namespace ocr
