#include "table_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <utility>

namespace ocr {
namespace {

// A rule whose cells' common edge is covered by less than this share is missing there: the two
// cells are one. (A stroke of a heading's character on the rule's line continues the rule into
// the heading's cell by half its height or more; a broken rule's dashes are rule.)
constexpr double kMinRuleCover = 0.75;
// Words of one row closer than this share of the row height belong to one cell; gaps between
// columns are at least this wide (a word space is about a third of the height, a column gap a
// whole one or more).
constexpr double kColumnGapInHeights = 0.6;
// Phrases parted at blank runs of half a line are a column apart from this share of the row
// height (a row's box is a little taller than its characters).
constexpr double kPhraseGapInHeights = 0.3;
// A text box reaching this share of the row height past a column gap spans the gap.
constexpr double kSpanOverlapInHeights = 0.3;
// A lone line of a table without rules whose centre lies within this share of the row height of
// the middle of the columns under it is centred over them: the table's title over all of them
// (the first line), a group heading over some.
constexpr int kTitleOffCentreInHeights = 2;
// Up to one row in this many may bridge a column gap (a header spanning its columns).
constexpr int kRowsPerBridge = 3;
// A photograph taken from a little aside leans its columns (a few pixels over a table's height):
// a flush gap is also looked for along lines leaning by up to this much across per pixel down,
// in these steps, where none runs straight down.
constexpr double kMaxFlushLean = 0.03;
constexpr double kFlushLeanStep = 0.005;

struct Line {
  int at = 0;
  int thickness = 1;
  std::vector<std::pair<int, int>> spans;  // sorted and disjoint

  int from() const { return spans.front().first; }
  int to() const { return spans.back().second; }
  // The length of [a, b) that the line covers.
  int covered(int a, int b) const {
    int total = 0;
    for (auto [from, to] : spans) total += std::max(0, std::min(b, to) - std::max(a, from));
    return total;
  }
};

int median(std::vector<int> values, int fallback) {
  if (values.empty()) return fallback;
  auto middle = values.begin() + static_cast<long>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Segments at (nearly) the same position are one line: a rule broken by a merged cell, or drawn
// in pieces.
std::vector<Line> cluster(std::vector<Segment> segments, int tolerance) {
  std::sort(segments.begin(), segments.end(),
            [](const Segment& a, const Segment& b) { return a.at < b.at; });
  std::vector<Line> lines;
  std::vector<std::vector<Segment>> groups;
  for (const auto& segment : segments) {
    if (groups.empty() || segment.at - groups.back().back().at > tolerance) groups.emplace_back();
    groups.back().push_back(segment);
  }
  for (auto& group : groups) {
    Line line;
    long long weighted = 0, length = 0;
    std::sort(group.begin(), group.end(),
              [](const Segment& a, const Segment& b) { return a.from < b.from; });
    for (const auto& segment : group) {
      int span = std::max(1, segment.to - segment.from);
      weighted += static_cast<long long>(segment.at) * span;
      length += span;
      line.thickness = std::max(line.thickness, segment.thickness);
      if (!line.spans.empty() && segment.from <= line.spans.back().second + tolerance) {
        line.spans.back().second = std::max(line.spans.back().second, segment.to);
      } else {
        line.spans.emplace_back(segment.from, segment.to);
      }
    }
    line.at = static_cast<int>(weighted / length);
    lines.push_back(std::move(line));
  }
  return lines;
}

struct UnionFind {
  std::vector<int> parent;
  explicit UnionFind(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  int find(int i) { return parent[i] == i ? i : parent[i] = find(parent[i]); }
  bool unite(int a, int b) {
    a = find(a);
    b = find(b);
    if (a == b) return false;
    parent[std::max(a, b)] = std::min(a, b);
    return true;
  }
};

// Whether two rules of the two directions meet: one ends on the other, or they cross. Rules drawn
// together meet to the pixel; `slack` allows for a speck of wear.
bool meet(const Segment& horizontal, const Segment& vertical, int slack) {
  return vertical.at >= horizontal.from - slack && vertical.at <= horizontal.to + slack &&
         horizontal.at >= vertical.from - slack && horizontal.at <= vertical.to + slack;
}

// The rules of the table: the largest set of horizontal and vertical segments that meet one
// another or lie on one line (a rule that a scanner's threshold broke into pieces), clustered
// into lines. Strokes of letters (the bars of "十" or "H") meet only each other and stay out.
// Empty unless it holds at least two lines of each direction.
std::pair<std::vector<Line>, std::vector<Line>> ruled_frame(const std::vector<Segment>& horizontal,
                                                            const std::vector<Segment>& vertical,
                                                            int tolerance) {
  constexpr int kSlack = 3;
  const size_t nh = horizontal.size();
  UnionFind sets(nh + vertical.size());
  for (size_t i = 0; i < nh; ++i) {
    for (size_t j = 0; j < vertical.size(); ++j) {
      if (meet(horizontal[i], vertical[j],
               kSlack + (horizontal[i].thickness + vertical[j].thickness) / 2)) {
        sets.unite(static_cast<int>(i), static_cast<int>(nh + j));
      }
    }
  }
  auto same_line = [](const Segment& a, const Segment& b) {
    return std::abs(a.at - b.at) <= kSlack + (a.thickness + b.thickness) / 2;
  };
  for (size_t i = 0; i < nh; ++i) {
    for (size_t j = i + 1; j < nh; ++j) {
      if (same_line(horizontal[i], horizontal[j])) {
        sets.unite(static_cast<int>(i), static_cast<int>(j));
      }
    }
  }
  for (size_t i = 0; i < vertical.size(); ++i) {
    for (size_t j = i + 1; j < vertical.size(); ++j) {
      if (same_line(vertical[i], vertical[j])) {
        sets.unite(static_cast<int>(nh + i), static_cast<int>(nh + j));
      }
    }
  }
  std::vector<long long> length(sets.parent.size(), 0);
  for (size_t i = 0; i < sets.parent.size(); ++i) {
    const Segment& segment = i < nh ? horizontal[i] : vertical[i - nh];
    length[sets.find(static_cast<int>(i))] += segment.to - segment.from;
  }
  std::vector<size_t> roots(sets.parent.size());
  std::iota(roots.begin(), roots.end(), 0);
  std::sort(roots.begin(), roots.end(), [&](size_t a, size_t b) { return length[a] > length[b]; });
  for (size_t root : roots) {
    if (length[root] == 0 || sets.find(static_cast<int>(root)) != static_cast<int>(root)) continue;
    std::vector<Segment> h, v;
    for (size_t i = 0; i < sets.parent.size(); ++i) {
      if (sets.find(static_cast<int>(i)) != static_cast<int>(root)) continue;
      if (i < nh) {
        h.push_back(horizontal[i]);
      } else {
        v.push_back(vertical[i - nh]);
      }
    }
    auto frame = std::make_pair(cluster(h, tolerance), cluster(v, tolerance));
    if (frame.first.size() >= 2 && frame.second.size() >= 2) return frame;
  }
  return {};
}

// Drops from `lines` the stubs: lines shorter than half the median of them that meet at most one
// line of `across`. A rule between two cells runs from one rule across to the next; the long
// stroke of a character that touches the rule under its cell ("丬" of "状") meets only that one.
void drop_stubs(std::vector<Line>& lines, const std::vector<Line>& across, int tolerance) {
  if (lines.size() < 3) return;
  std::vector<int> lengths;
  for (const auto& line : lines) lengths.push_back(line.to() - line.from());
  const int typical = median(lengths, 0);
  std::vector<Line> kept;
  for (auto& line : lines) {
    int meets = 0;
    for (const auto& other : across) {
      meets += other.at >= line.from() - tolerance && other.at <= line.to() + tolerance &&
               line.at >= other.from() - tolerance && line.at <= other.to() + tolerance;
    }
    if (meets > 1 || 2 * (line.to() - line.from()) >= typical) kept.push_back(std::move(line));
  }
  if (kept.size() >= 2) lines = std::move(kept);
}

// Whether more of the text lies outside the box that the lines frame than inside it.
bool mostly_outside(const std::vector<Line>& horizontal, const std::vector<Line>& vertical,
                    const std::vector<Rect>& text) {
  int top = horizontal.front().at, bottom = top, left = horizontal.front().from(), right = left;
  for (const auto& line : horizontal) {
    top = std::min(top, line.at);
    bottom = std::max(bottom, line.at);
    left = std::min(left, line.from());
    right = std::max(right, line.to());
  }
  for (const auto& line : vertical) {
    left = std::min(left, line.at);
    right = std::max(right, line.at);
  }
  int inside = 0;
  for (const auto& box : text) {
    inside += box.centre_x() >= left && box.centre_x() < right && box.centre_y() >= top &&
              box.centre_y() < bottom;
  }
  return static_cast<int>(text.size()) - inside > inside;
}

// Text boxes grouped into rows of boxes that overlap vertically, top to bottom.
std::vector<std::vector<Rect>> text_rows(std::vector<Rect> boxes) {
  std::sort(boxes.begin(), boxes.end(),
            [](const Rect& a, const Rect& b) { return a.centre_y() < b.centre_y(); });
  std::vector<std::vector<Rect>> rows;
  std::vector<Rect> spans;  // the vertical extent of each row's first boxes
  for (const auto& box : boxes) {
    bool placed = false;
    for (size_t r = rows.size(); r-- > 0 && !placed;) {
      const Rect& span = spans[r];
      int overlap = std::min(span.bottom, box.bottom) - std::max(span.top, box.top);
      if (overlap * 2 >= std::min(span.height(), box.height())) {
        rows[r].push_back(box);
        placed = true;
      }
    }
    if (!placed) {
      rows.push_back({box});
      spans.push_back(box);
    }
  }
  std::vector<std::pair<int, size_t>> order;
  for (size_t r = 0; r < rows.size(); ++r) {
    int top = rows[r].front().top;
    for (const auto& box : rows[r]) top = std::min(top, box.top);
    order.emplace_back(top, r);
  }
  std::sort(order.begin(), order.end());
  std::vector<std::vector<Rect>> sorted;
  for (auto [top, r] : order) sorted.push_back(std::move(rows[r]));
  return sorted;
}

Rect bounds(const std::vector<Rect>& boxes) {
  Rect out = boxes.front();
  for (const auto& box : boxes) {
    out.left = std::min(out.left, box.left);
    out.top = std::min(out.top, box.top);
    out.right = std::max(out.right, box.right);
    out.bottom = std::max(out.bottom, box.bottom);
  }
  return out;
}

// The row's boxes on the x axis, with gaps narrower than `join` closed unless one of `cuts` lies
// in them: the stretches that its cells fill.
std::vector<std::pair<int, int>> filled_stretches(std::vector<Rect> row, int join,
                                                  const std::vector<int>& cuts = {}) {
  std::sort(row.begin(), row.end(), [](const Rect& a, const Rect& b) { return a.left < b.left; });
  std::vector<std::pair<int, int>> out;
  for (const auto& box : row) {
    bool cut = false;
    for (int x : cuts) cut |= !out.empty() && x >= out.back().second && x <= box.left;
    if (!out.empty() && box.left - out.back().second < join && !cut) {
      out.back().second = std::max(out.back().second, box.right);
    } else {
      out.emplace_back(box.left, box.right);
    }
  }
  return out;
}

// Boundaries at gaps narrower than a column gap that no row fills, where the column on the left
// is set flush right and the one on the right flush left: a spreadsheet's numbers beside text, only
// the cells' padding apart. Most rows with text on both sides end exactly at the gap and start
// exactly after it, and the left column's text is of varying length (a run of spaces that lines
// up in fixed-width words of one length is no such gap).
std::vector<int> straight_flush_gaps(const std::vector<std::vector<Rect>>& rows, int left,
                                     int right, int min_gap) {
  if (right <= left || rows.size() < 3) return {};
  std::vector<std::vector<std::pair<int, int>>> stretches;
  std::vector<int> count(static_cast<size_t>(right - left), 0);
  for (const auto& row : rows) {
    stretches.push_back(filled_stretches(row, 1));
    for (auto [from, to] : stretches.back()) {
      for (int x = std::max(from, left); x < std::min(to, right); ++x) count[x - left]++;
    }
  }
  const int min_width = std::max(2, min_gap / 4);
  std::vector<int> out;
  int x = 0;
  while (x < static_cast<int>(count.size()) && count[x] == 0) ++x;
  for (; x < static_cast<int>(count.size());) {
    if (count[x] > 0) {
      ++x;
      continue;
    }
    int end = x;
    while (end < static_cast<int>(count.size()) && count[end] == 0) ++end;
    const int gap_from = left + x, gap_to = left + end;
    if (end == static_cast<int>(count.size()) || end - x >= min_gap || end - x < min_width) {
      x = end;
      continue;
    }
    int both = 0, flush = 0, shortest = right - left, longest = 0;
    for (const auto& row : stretches) {
      const std::pair<int, int>* before = nullptr;
      const std::pair<int, int>* after = nullptr;
      for (const auto& stretch : row) {
        if (stretch.second <= gap_from) before = &stretch;
        if (stretch.first >= gap_to && after == nullptr) after = &stretch;
      }
      if (before == nullptr || after == nullptr) continue;
      ++both;
      if (gap_from - before->second <= 2 && after->first - gap_to <= 2) {
        ++flush;
        shortest = std::min(shortest, before->second - before->first);
        longest = std::max(longest, before->second - before->first);
      }
    }
    if (both >= 3 && flush * 3 >= both * 2 && longest - shortest >= min_gap) {
      out.push_back((gap_from + gap_to) / 2);
    }
    x = end;
  }
  return out;
}

// The flush gaps of rows whose columns may lean (straight_flush_gaps): the rows are sheared back
// about the middle of the table for each lean in turn, and a gap found at a lean is kept where no
// gap found straight or at a smaller lean lies within `min_gap` of it; its boundary is where it
// crosses the table's middle.
std::vector<int> flush_gaps(const std::vector<std::vector<Rect>>& rows, int left, int right,
                            int min_gap) {
  std::vector<int> out = straight_flush_gaps(rows, left, right, min_gap);
  if (rows.size() < 3) return out;
  std::vector<int> middles;
  for (const auto& row : rows) {
    int top = row.front().top, bottom = row.front().bottom;
    for (const auto& box : row) {
      top = std::min(top, box.top);
      bottom = std::max(bottom, box.bottom);
    }
    middles.push_back((top + bottom) / 2);
  }
  const double middle = (middles.front() + middles.back()) / 2.0;
  const int steps = static_cast<int>(std::lround(kMaxFlushLean / kFlushLeanStep));
  for (int step = 1; step <= steps; ++step) {
    for (int sign : {1, -1}) {
      const double lean = sign * step * kFlushLeanStep;
      std::vector<std::vector<Rect>> sheared = rows;
      for (size_t i = 0; i < sheared.size(); ++i) {
        const int shift = static_cast<int>(std::lround(-lean * (middles[i] - middle)));
        for (auto& box : sheared[i])
          box = {box.left + shift, box.top, box.right + shift, box.bottom};
      }
      for (int x : straight_flush_gaps(sheared, left, right, min_gap)) {
        if (std::none_of(out.begin(), out.end(),
                         [&](int o) { return std::abs(o - x) < min_gap; })) {
          out.push_back(x);
        }
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Column boundaries inside [left, right) from gaps that run down the text rows: x positions that
// at most one row in kRowsPerBridge fills, at least `min_gap` wide, with text on both sides. Each
// boundary sits in the middle of the part of its gap that the fewest rows fill, so that a long
// cell reaching into the gap stays in its column. Boundaries at flush gaps (flush_gaps) are added
// and also given back in `flush`.
std::vector<int> gap_boundaries(const std::vector<std::vector<Rect>>& rows, int left, int right,
                                int min_gap, std::vector<int>& flush) {
  if (right <= left || rows.empty()) return {};
  std::vector<int> count(static_cast<size_t>(right - left), 0);
  for (const auto& row : rows) {
    for (auto [from, to] : filled_stretches(row, min_gap)) {
      for (int x = std::max(from, left); x < std::min(to, right); ++x) count[x - left]++;
    }
  }
  const int allowed = static_cast<int>(rows.size()) / kRowsPerBridge;
  int first = 0, last = static_cast<int>(count.size()) - 1;
  while (first <= last && count[first] <= allowed) ++first;
  while (last >= first && count[last] <= allowed) --last;
  std::vector<int> out;
  for (int x = first; x <= last;) {
    if (count[x] > allowed) {
      ++x;
      continue;
    }
    int end = x;
    while (end <= last && count[end] <= allowed) ++end;
    if (end - x >= min_gap) {
      int fewest = *std::min_element(count.begin() + x, count.begin() + end);
      int from = x;
      while (count[from] != fewest) ++from;
      int to = from;
      while (to < end && count[to] == fewest) ++to;
      // A clean gap is wide enough where no row fills it. A gap that some rows fill is one only
      // where those rows run across all of it (a heading over the columns on both sides): text
      // that merely reaches into it (a heading over words set in a fixed-width font, whose
      // spaces line up) shows that it is none.
      bool headed = fewest == 0 ? to - from >= min_gap : true;
      for (const auto& row : rows) {
        for (auto [s_from, s_to] : filled_stretches(row, min_gap)) {
          if (fewest > 0 && s_from < left + to && s_to > left + from) {
            headed &= s_from < left + x && s_to > left + end;
          }
        }
      }
      if (headed) out.push_back(left + (from + to) / 2);
    }
    x = end;
  }
  // Two boundaries with no word between them part nothing (a column holds a word of its own at
  // least): a header reaching into a gap from one side and a group heading reaching into it from
  // the other leave two. They are one, midway.
  for (size_t i = 0; i + 1 < out.size();) {
    bool holds = false;
    for (const auto& row : rows) {
      for (const auto& box : row) holds |= box.left >= out[i] && box.right <= out[i + 1];
    }
    if (holds) {
      ++i;
      continue;
    }
    out[i] = (out[i] + out[i + 1]) / 2;
    out.erase(out.begin() + static_cast<long>(i) + 1);
  }
  flush = flush_gaps(rows, left, right, min_gap);
  out.insert(out.end(), flush.begin(), flush.end());
  std::sort(out.begin(), out.end());
  return out;
}

// Where boundary `at` falls in a sorted list of boundaries: the index of the column (or row) to
// its right (below), or -1 when `at` is outside.
int band_of(const std::vector<int>& bounds, int at) {
  if (bounds.size() < 2 || at < bounds.front() || at >= bounds.back()) return -1;
  return static_cast<int>(std::upper_bound(bounds.begin(), bounds.end(), at) - bounds.begin()) - 1;
}

}  // namespace

Rect Grid::region() const {
  if (ys.size() < 2 || xs.size() < 2) return {};
  return {xs.front(), ys.front(), xs.back(), ys.back()};
}

int Grid::cell_at(int row, int column) const {
  if (row < 0 || column < 0 || row >= rows() || column >= columns()) return -1;
  return owner[static_cast<size_t>(row * columns() + column)];
}

int Grid::row_of(int y) const {
  return band_of(ys, y);
}

int Grid::column_of(int x) const {
  return band_of(xs, x);
}

Grid build_grid(const std::vector<Segment>& horizontal, const std::vector<Segment>& vertical,
                const std::vector<Rect>& text, bool phrases) {
  std::vector<int> heights;
  for (const auto& box : text) heights.push_back(box.height());
  const int text_height = std::max(4, median(heights, 16));
  int thickest = 1;
  for (const auto& s : horizontal) thickest = std::max(thickest, s.thickness);
  for (const auto& s : vertical) thickest = std::max(thickest, s.thickness);
  const int tolerance = std::max({3, 2 * thickest, text_height / 4});

  std::vector<Line> h_lines = cluster(horizontal, tolerance);
  auto [frame_h, frame_v] = ruled_frame(horizontal, vertical, tolerance);
  drop_stubs(frame_v, frame_h, tolerance);
  if (frame_h.size() == 2 && !frame_v.empty() && mostly_outside(frame_h, frame_v, text)) {
    // A box around one row (a shaded header's edges) with more of the text outside it than in
    // it is no ruled table: the rules across the text part the rows, as under a header rule.
    frame_h.clear();
    frame_v.clear();
  }

  Grid grid;
  // Boundaries and whether a rule draws each (only a drawn one can be missing under a cell).
  std::vector<std::pair<int, const Line*>> xs, ys;
  std::vector<Line> lines_kept;  // owns the lines the boundaries point at
  lines_kept.reserve(frame_h.size() + frame_v.size() + h_lines.size());
  Rect region;
  Rect frame;  // what the rules enclose (empty without a ruled frame)
  if (!frame_h.empty()) {
    grid.ruled = true;
    for (auto& line : frame_v) lines_kept.push_back(line);
    for (size_t i = 0; i < frame_v.size(); ++i) {
      xs.emplace_back(lines_kept[i].at, &lines_kept[i]);
    }
    size_t offset = lines_kept.size();
    for (auto& line : frame_h) lines_kept.push_back(line);
    for (size_t i = 0; i < frame_h.size(); ++i) {
      ys.emplace_back(lines_kept[offset + i].at, &lines_kept[offset + i]);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    // A table without its outer frame: the rules of the other direction run on past the last
    // rule, over a column (or row) of their own.
    int h_from = frame_h.front().from(), h_to = frame_h.front().to();
    for (const auto& line : frame_h) {
      h_from = std::min(h_from, line.from());
      h_to = std::max(h_to, line.to());
    }
    int v_from = frame_v.front().from(), v_to = frame_v.front().to();
    for (const auto& line : frame_v) {
      v_from = std::min(v_from, line.from());
      v_to = std::max(v_to, line.to());
    }
    if (h_from < xs.front().first - text_height) xs.insert(xs.begin(), {h_from, nullptr});
    if (h_to > xs.back().first + text_height) xs.push_back({h_to, nullptr});
    if (v_from < ys.front().first - text_height) ys.insert(ys.begin(), {v_from, nullptr});
    if (v_to > ys.back().first + text_height) ys.push_back({v_to, nullptr});
    // Text beyond the rules (a row whose rules a photograph's light lost, a note under the table)
    // belongs to the table all the same: boundaries without rules take it in, so that no text is
    // left out of the cells.
    frame = {xs.front().first, ys.front().first, xs.back().first, ys.back().first};
    Rect reach = frame;
    for (const auto& box : text) {
      if (box.centre_x() < xs.front().first) reach.left = std::min(reach.left, box.left - 1);
      if (box.centre_x() >= xs.back().first) reach.right = std::max(reach.right, box.right + 1);
      if (box.centre_y() < ys.front().first) reach.top = std::min(reach.top, box.top - 1);
      if (box.centre_y() >= ys.back().first) reach.bottom = std::max(reach.bottom, box.bottom + 1);
    }
    if (reach.left < xs.front().first) xs.insert(xs.begin(), {reach.left, nullptr});
    if (reach.right > xs.back().first) xs.push_back({reach.right, nullptr});
    if (reach.top < ys.front().first) ys.insert(ys.begin(), {reach.top, nullptr});
    if (reach.bottom > ys.back().first) ys.push_back({reach.bottom, nullptr});
    region = reach;
  } else {
    if (text.empty()) return grid;
    region = bounds(text);
    region.left -= 1;
    region.top -= 1;
    region.right += 1;
    region.bottom += 1;
    // Rules across the text (a table with horizontal rules only) part its rows.
    for (const auto& line : h_lines) {
      bool across = line.to() - line.from() >= region.width() / 2;
      bool near =
          line.at > region.top - 2 * text_height && line.at < region.bottom + 2 * text_height;
      if (across && near) lines_kept.push_back(line);
    }
    for (const auto& line : lines_kept) {
      region.top = std::min(region.top, line.at);
      region.bottom = std::max(region.bottom, line.at);
      region.left = std::min(region.left, line.from());
      region.right = std::max(region.right, line.to());
    }
    xs = {{region.left, nullptr}, {region.right, nullptr}};
    for (const auto& line : lines_kept) ys.emplace_back(line.at, &line);
    if (ys.empty() || ys.front().first > region.top + tolerance) {
      ys.insert(ys.begin(), {region.top, nullptr});
    }
    if (ys.back().first < region.bottom - tolerance) ys.push_back({region.bottom, nullptr});
    if (ys.size() < 2) ys.push_back({region.bottom + 1, nullptr});
  }

  std::vector<Rect> inside;
  for (const auto& box : text) {
    if (box.centre_x() >= region.left && box.centre_x() < region.right &&
        box.centre_y() >= region.top && box.centre_y() < region.bottom) {
      inside.push_back(box);
    }
  }
  std::vector<std::vector<Rect>> rows = text_rows(inside);
  std::vector<int> row_heights;
  for (const auto& row : rows) row_heights.push_back(bounds(row).height());
  const int row_height = std::max(4, median(row_heights, text_height));
  const int min_gap = std::max(
      3, static_cast<int>((phrases ? kPhraseGapInHeights : kColumnGapInHeights) * row_height));

  // Columns from the text where no rule parts the inside of the table; `flush` holds those at
  // gaps narrower than a column gap, which text never bridges.
  std::vector<int> flush;
  if (xs.size() == 2) {
    for (int x : gap_boundaries(rows, xs.front().first, xs.back().first, min_gap, flush)) {
      xs.insert(xs.end() - 1, {x, nullptr});
    }
  }
  std::vector<int> x_at;
  for (auto [x, line] : xs) x_at.push_back(x);

  // Rows: each band between two rules holds one row, unless it holds several rows of text that
  // each fill more than half the columns or head a group of them (a body under a header rule);
  // a band of a fully ruled table whose second line fills one cell is a cell of two lines. Without
  // inner rules every row of text is a row.
  const bool inner_rules = ys.size() > 2;
  bool text_columns = true;
  for (size_t c = 1; c + 1 < xs.size(); ++c) text_columns &= xs[c].second == nullptr;
  const int reach = std::max(2, static_cast<int>(kSpanOverlapInHeights * row_height));
  std::vector<std::pair<int, const Line*>> refined;
  for (size_t b = 0; b + 1 < ys.size(); ++b) {
    refined.push_back(ys[b]);
    std::vector<Rect> in_band;
    for (const auto& box : inside) {
      if (box.centre_y() >= ys[b].first && box.centre_y() < ys[b + 1].first) in_band.push_back(box);
    }
    auto band_rows = text_rows(in_band);
    if (band_rows.size() < 2) continue;
    bool full_rows = true;
    for (const auto& row : band_rows) {
      std::vector<bool> filled(x_at.size(), false);
      for (const auto& box : row) {
        for (size_t c = 0; c + 1 < x_at.size(); ++c) {
          if (box.right > x_at[c] && box.left < x_at[c + 1]) filled[c] = true;
        }
      }
      int count = static_cast<int>(std::count(filled.begin(), filled.end(), true));
      // A group heading over columns that only the text parts is a row of its own too.
      bool bridges = false;
      for (const auto& box : row) {
        for (size_t c = 1; text_columns && c + 1 < x_at.size(); ++c) {
          bridges |= box.left <= x_at[c] - reach && box.right >= x_at[c] + reach;
        }
      }
      if (count * 2 <= static_cast<int>(x_at.size()) - 1 && !bridges) full_rows = false;
    }
    if (inner_rules && !full_rows) continue;
    for (size_t r = 0; r + 1 < band_rows.size(); ++r) {
      int bottom = bounds(band_rows[r]).bottom, top = bounds(band_rows[r + 1]).top;
      refined.push_back({(bottom + std::max(bottom, top)) / 2, nullptr});
    }
  }
  refined.push_back(ys.back());
  ys = std::move(refined);
  std::vector<int> y_at;
  for (auto [y, line] : ys) y_at.push_back(y);

  const int n_rows = static_cast<int>(ys.size()) - 1, n_cols = static_cast<int>(xs.size()) - 1;
  UnionFind sets(static_cast<size_t>(n_rows * n_cols));
  auto id = [n_cols](int r, int c) { return r * n_cols + c; };
  // A missing stretch of rule joins the two cells on either side of it.
  for (int r = 0; r < n_rows; ++r) {
    for (int c = 1; c < n_cols; ++c) {
      const Line* rule = xs[c].second;
      if (rule == nullptr) continue;
      int inset = rule->thickness + 1;
      int a = y_at[r] + inset, b = y_at[r + 1] - inset;
      if (b > a && rule->covered(a, b) < kMinRuleCover * (b - a))
        sets.unite(id(r, c - 1), id(r, c));
    }
  }
  for (int r = 1; r < n_rows; ++r) {
    const Line* rule = ys[r].second;
    if (rule == nullptr) continue;
    for (int c = 0; c < n_cols; ++c) {
      // A column beside the frame (text right of its rows) keeps its rows apart.
      if (x_at[c + 1] <= frame.left || x_at[c] >= frame.right) continue;
      int inset = rule->thickness + 1;
      int a = x_at[c] + inset, b = x_at[c + 1] - inset;
      if (b > a && rule->covered(a, b) < kMinRuleCover * (b - a))
        sets.unite(id(r - 1, c), id(r, c));
    }
  }
  // Text that bridges a boundary no rule draws spans the columns on both sides: a box, or words
  // closer than a column gap (a heading whose word space falls on the boundary).
  for (const auto& row : text_rows(inside)) {
    const Rect around = bounds(row);
    for (auto [from, to] : filled_stretches(row, min_gap, flush)) {
      int r = band_of(y_at, around.centre_y());
      if (r < 0) continue;
      for (int c = 1; c < n_cols; ++c) {
        if (xs[c].second != nullptr) continue;
        if (from <= x_at[c] - reach && to >= x_at[c] + reach) sets.unite(id(r, c - 1), id(r, c));
      }
    }
  }
  // A group heading centred over the columns it reaches into, the only text of its row: it spans
  // them even where it crosses a boundary by less than `reach` (set over two columns of unequal
  // width, it lies mostly over the wider one).
  if (!grid.ruled && n_cols > 1) {
    for (const auto& row : text_rows(inside)) {
      const auto stretches = filled_stretches(row, min_gap, flush);
      const int r = band_of(y_at, bounds(row).centre_y());
      if (stretches.size() != 1 || r < 0) continue;
      const auto [from, to] = stretches.front();
      int first = -1, last = -1;
      for (int c = 0; c < n_cols; ++c) {
        if (to > x_at[c] && from < x_at[c + 1]) {
          if (first < 0) first = c;
          last = c;
        }
      }
      if (first < 0 || last == first) continue;
      bool open = true;
      for (int c = first + 1; c <= last; ++c) open &= xs[c].second == nullptr;
      const int centre = (from + to) / 2, middle = (x_at[first] + x_at[last + 1]) / 2;
      if (!open || std::abs(centre - middle) > std::max(3, row_height / kTitleOffCentreInHeights)) {
        continue;
      }
      for (int c = first + 1; c <= last; ++c) sets.unite(id(r, first), id(r, c));
    }
  }
  // A title over a table without rules: the only text of the first row, centred over the table,
  // spans every column (a spreadsheet's cells merged and centred over the table).
  if (!grid.ruled && n_cols > 1 && n_rows > 2) {
    auto text_rows_all = text_rows(inside);
    auto first = text_rows_all.empty() ? std::vector<std::pair<int, int>>{}
                                       : filled_stretches(text_rows_all.front(), min_gap);
    if (first.size() == 1 && band_of(y_at, bounds(text_rows_all.front()).centre_y()) == 0) {
      int centre = (first[0].first + first[0].second) / 2;
      int middle = (x_at.front() + x_at.back()) / 2;
      if (std::abs(centre - middle) <= std::max(3, row_height / kTitleOffCentreInHeights)) {
        for (int c = 1; c < n_cols; ++c) sets.unite(id(0, 0), id(0, c));
      }
    }
  }
  // Every merged cell is a rectangle: a group that is not takes in what its bounds hold.
  for (bool changed = true; changed;) {
    changed = false;
    std::vector<int> top(n_rows * n_cols, n_rows), left(top.size(), n_cols), bottom(top.size(), -1),
        right(top.size(), -1);
    for (int r = 0; r < n_rows; ++r) {
      for (int c = 0; c < n_cols; ++c) {
        int g = sets.find(id(r, c));
        top[g] = std::min(top[g], r);
        bottom[g] = std::max(bottom[g], r);
        left[g] = std::min(left[g], c);
        right[g] = std::max(right[g], c);
      }
    }
    for (int g = 0; g < n_rows * n_cols; ++g) {
      if (bottom[g] < 0) continue;
      for (int r = top[g]; r <= bottom[g]; ++r) {
        for (int c = left[g]; c <= right[g]; ++c) changed |= sets.unite(g, id(r, c));
      }
    }
  }

  grid.xs = x_at;
  grid.ys = y_at;
  grid.owner.assign(static_cast<size_t>(n_rows * n_cols), -1);
  std::vector<bool> done(static_cast<size_t>(n_rows * n_cols), false);
  for (int r = 0; r < n_rows; ++r) {
    for (int c = 0; c < n_cols; ++c) {
      int g = sets.find(id(r, c));
      if (done[g]) continue;
      done[g] = true;
      int r_end = r, c_end = c;
      while (r_end + 1 < n_rows && sets.find(id(r_end + 1, c)) == g) ++r_end;
      while (c_end + 1 < n_cols && sets.find(id(r, c_end + 1)) == g) ++c_end;
      GridCell cell{
          r, c, r_end - r + 1, c_end - c + 1, {x_at[c], y_at[r], x_at[c_end + 1], y_at[r_end + 1]}};
      grid.cells.push_back(cell);
      for (int rr = r; rr <= r_end; ++rr) {
        for (int cc = c; cc <= c_end; ++cc) {
          grid.owner[static_cast<size_t>(rr * n_cols + cc)] =
              static_cast<int>(grid.cells.size()) - 1;
        }
      }
    }
  }
  return grid;
}

}  // namespace ocr
