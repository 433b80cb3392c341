#include "table_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "line_pixels.h"
#include "run_components.h"

namespace ocr {
namespace {

constexpr int kDefaultTextHeight = 16;
// Longer than any stroke of a letter or character: a dash is about one line height wide, the
// longest stroke of a Chinese character a little less than one high; a row is at least one and
// a half lines high.
constexpr double kHorizontalInHeights = 2.0;
constexpr double kVerticalInHeights = 1.5;
// Dark is this much darker than the mean of its neighbourhood: light grey rules on white count,
// the grain of paper and the ringing of JPEG do not.
constexpr double kInkContrast = 12;
// A rule is at least this many times longer than thick.
constexpr int kMinElongation = 4;
// Dashes are taken along rules at least this many line heights long: rules across several cells.
constexpr int kDashedLineInHeights = 4;
// Tables turned by up to this much are found level; steps of a tenth of a degree.
constexpr double kMaxTiltDegrees = 4.0;
constexpr double kTiltStepDegrees = 0.1;
// The longest rule, levelled, is at least this many times the shortest stroke taken for one.
constexpr int kRuleInShortestStrokes = 4;
// A vertical stroke that meets no horizontal rule is a rule from this many line heights long.
constexpr int kLoneVerticalInHeights = 4;
// A faint rule, averaged along its length, is this much darker than the paper beside it.
constexpr double kFaintContrast = 6;
// Letters stand at least this much darker than the mean of their neighbourhood.
constexpr double kLetterContrast = 60;
// A word's strokes are at least this much darker on average than the paper around them.
constexpr double kWordContrast = 60;
// A glyph has at least this many square line heights of ink (an "i" has about a twentieth) and
// reaches at least this share of a line height (an "a" half).
constexpr double kMinGlyphInSquareHeights = 0.05;
constexpr double kMinGlyphExtentInHeights = 0.33;

// The straight strokes of `binary` at least `length` long along one axis.
std::vector<Segment> strokes(const cv::Mat& binary, bool horizontal, int length, int max_thickness,
                             bool stepped, cv::Mat& mask) {
  // Thin vertical rules that a threshold or a scanner broke into dashes are mended first: gaps of
  // two pixels close. (Letters set on one line are that close at the foot of their serifs, so
  // horizontal rules are left as they are.)
  cv::Mat mended = binary;
  if (!horizontal) {
    cv::morphologyEx(binary, mended, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, 3)));
  }
  // A thin rule turned by a little and thresholded to one bit is a staircase of runs, each a
  // pixel off the last: widened by a pixel on either side across its length, the steps overlap
  // into one straight stroke. (Only for the dashes along a rule: the strokes of neighbouring
  // Chinese characters, a pixel apart in height, join into long strokes too.)
  const int widening = stepped ? 2 : 0;
  if (stepped) {
    cv::dilate(
        mended, mended,
        cv::getStructuringElement(cv::MORPH_RECT, horizontal ? cv::Size(1, 3) : cv::Size(3, 1)));
  }
  const cv::Mat opened = long_runs(mended, horizontal, length);
  const Shapes shapes = shapes_of(opened);
  std::vector<Segment> out;
  for (const Shape& shape : shapes.shapes) {
    const int x = shape.left, y = shape.top, w = shape.width, h = shape.height;
    int along = horizontal ? w : h, across = horizontal ? h : w;
    // The stroke's own thickness: its pixels over its length (a slight slant widens the box).
    int thickness = std::max(1, shape.area / std::max(1, along) - widening);
    if (thickness > max_thickness || along < kMinElongation * across / 2 ||
        along < kMinElongation * thickness) {
      continue;
    }
    if (horizontal) {
      out.push_back({y + h / 2, x, x + w, thickness});
    } else {
      out.push_back({x + w / 2, y, y + h, thickness});
    }
    for (int r : shape.runs) {
      const Run& run = shapes.runs[r];
      const uchar* ink = binary.ptr<uchar>(run.y);
      uchar* row = mask.ptr<uchar>(run.y);
      for (int i = run.from; i < run.to; ++i) row[i] |= ink[i];
    }
  }
  return out;
}

// Drops from `vertical` the strokes shorter than `min_length` that meet no horizontal rule, and
// their pixels from `mask`: the stems of large or enlarged Chinese characters, which the rules'
// paint would otherwise take out of the text. A table's vertical rules meet its horizontal ones,
// or run down several rows.
void drop_lone_strokes(std::vector<Segment>& vertical, const std::vector<Segment>& horizontal,
                       int min_length, cv::Mat& mask) {
  std::vector<Segment> kept;
  for (const auto& v : vertical) {
    bool meets = v.to - v.from >= min_length;
    for (const auto& h : horizontal) {
      const int slack = std::max(v.thickness, h.thickness) + 3;
      meets |= v.at >= h.from - slack && v.at <= h.to + slack && h.at >= v.from - slack &&
               h.at <= v.to + slack;
    }
    if (meets) {
      kept.push_back(v);
      continue;
    }
    const int reach = v.thickness + 2;
    cv::Rect box = cv::Rect(v.at - reach, v.from - 1, 2 * reach + 1, v.to - v.from + 2) &
                   cv::Rect(0, 0, mask.cols, mask.rows);
    mask(box).setTo(0);
  }
  vertical = std::move(kept);
}

// The height of a line of text: the upper quartile of the heights of its words and characters.
// The glyph estimate measures connected shapes, and the strokes of a Chinese character are
// several shapes each shorter than the character: closing gaps of a third of it joins them (and
// Latin letters into words, which are as high as their letters).
int line_height(const cv::Mat& grey, int glyph_height) {
  // One threshold for the whole picture: the grain of a scanned page, which a local threshold
  // picks up and the closing below would join into blots, stays paper.
  cv::Mat binary, joined;
  cv::threshold(grey, binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  // Without the rules (far longer than any glyph), which the closing would join to the text.
  const int rule = 4 * glyph_height;
  binary &= ~(long_runs(binary, true, rule) | long_runs(binary, false, rule));
  const int gap = std::max(2, glyph_height / 3);
  cv::morphologyEx(binary, joined, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(gap, gap)));
  std::vector<int> heights;
  for (const Shape& shape : shapes_of(joined).shapes) {
    const int w = shape.width, h = shape.height;
    // Words and characters only: no specks of noise or dirt, rules or whole frames.
    if (h >= std::max(4, glyph_height * 3 / 5) && w >= glyph_height / 3 && h <= 300 &&
        h * 12 >= w && w * 12 >= h && h < 4 * glyph_height) {
      heights.push_back(h);
    }
  }
  if (heights.size() < 3) return glyph_height;
  auto quartile = heights.begin() + static_cast<long>(heights.size() * 3 / 4);
  std::nth_element(heights.begin(), quartile, heights.end());
  // Specks of a scan joined to the characters make a few shapes too tall: a line is at most a
  // little more than one and a half times as high as its capital letters.
  return std::clamp(*quartile, glyph_height, glyph_height * 8 / 5);
}

cv::Mat dark_pixels(const cv::Mat& grey, int glyph_height) {
  cv::Mat binary;
  const int block = std::max(15, glyph_height * 2) | 1;
  cv::adaptiveThreshold(grey, binary, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block,
                        kInkContrast);
  return binary;
}

// Whether ink lies beside `dash` along much of its length, within `width` pixels of either side:
// the stem of a letter set across a rule's line ("d" of a heading over the rule between two
// columns below it) has its bowl there, a piece of a broken rule has the paper of its cells.
bool beside_ink(const cv::Mat& binary, bool horizontal, const Segment& dash, int width) {
  const int gap = dash.thickness / 2 + 2;
  int rows_with_ink = 0;
  for (int along = dash.from; along < dash.to; ++along) {
    bool ink = false;
    for (int side : {-1, 1}) {
      for (int off = gap; off < gap + width && !ink; ++off) {
        const int across = dash.at + side * off;
        const int x = horizontal ? along : across, y = horizontal ? across : along;
        ink = x >= 0 && y >= 0 && x < binary.cols && y < binary.rows && binary.at<uchar>(y, x);
      }
    }
    rows_with_ink += ink;
  }
  return rows_with_ink * 3 > dash.to - dash.from;
}

// Where a rule's middle runs at its end nearest `along` (a row for a vertical rule): the middle of
// its own pixels in `mask` over the last few rows, or its box's middle when they are not there. A
// rule photographed at a slant leans, and its box's middle lies a few pixels off its ends.
double end_at(const cv::Mat& mask, bool horizontal, const Segment& rule, int along) {
  const int rows = std::max(4, 2 * rule.thickness);
  const int from = along < rule.from ? rule.from : std::max(rule.from, rule.to - rows);
  const int to = std::min(from + rows, rule.to);
  const int reach = rule.thickness + 3;
  double sum = 0;
  int count = 0;
  for (int a = from; a < to; ++a) {
    for (int across = rule.at - reach; across <= rule.at + reach; ++across) {
      const int x = horizontal ? a : across, y = horizontal ? across : a;
      if (x < 0 || y < 0 || x >= mask.cols || y >= mask.rows || !mask.at<uchar>(y, x)) continue;
      sum += across;
      ++count;
    }
  }
  return count ? sum / count : rule.at;
}

// Adds the strokes at least `length` long that lie on the line of one of `segments` at least
// `line_length` long, and have no ink beside them.
void add_dashes(const cv::Mat& binary, bool horizontal, int length, int line_length,
                int max_thickness, bool stepped, std::vector<Segment>& segments, cv::Mat& mask) {
  std::vector<Segment> lines;
  for (const auto& segment : segments) {
    if (segment.to - segment.from >= line_length) lines.push_back(segment);
  }
  if (lines.empty()) return;
  cv::Mat found = cv::Mat::zeros(binary.size(), CV_8UC1);
  std::vector<Segment> dashes = strokes(binary, horizontal, length, max_thickness, stepped, found);
  const int side_width = std::max(2, length / 2);
  for (const auto& dash : dashes) {
    bool on_line = false, known = false;
    Segment piece = dash;
    for (const auto& rule : lines) {
      // On the rule's own middle: the strokes of letters set close to a rule lie beside it. (A
      // dash beyond the rule's end is measured against the end.)
      const bool before = dash.to <= rule.from, after = dash.from >= rule.to;
      const double middle =
          before || after ? end_at(mask, horizontal, rule, before ? dash.to : dash.from) : rule.at;
      if (std::abs(dash.at - middle) > (stepped ? 2 : 1) + rule.thickness / 4 ||
          dash.thickness > rule.thickness + 2) {
        continue;
      }
      on_line = true;
      // A short gap between the dash and the rule's end is the rule too: beside a letter set
      // close to a faint rule, the rule is no darker than the mean around it.
      const int max_gap = 2 * length;
      if (before && rule.from - dash.to <= max_gap) piece.to = std::max(piece.to, rule.from);
      if (after && dash.from - rule.to <= max_gap) piece.from = std::min(piece.from, rule.to);
    }
    for (const auto& rule : segments) {
      known |= std::abs(dash.at - rule.at) <= (dash.thickness + rule.thickness) / 2 + 1 &&
               dash.from < rule.to && dash.to > rule.from;
    }
    // (A dash cut by the picture's edge is the edge of the paper or of the scanner's lid.)
    const int end = horizontal ? binary.cols : binary.rows;
    if (!on_line || known || dash.from <= 0 || dash.to >= end ||
        beside_ink(binary, horizontal, dash, side_width)) {
      continue;
    }
    segments.push_back(piece);
    const int half = dash.thickness / 2 + 1;
    cv::Rect box = horizontal
                       ? cv::Rect(dash.from, dash.at - half, dash.to - dash.from, 2 * half + 1)
                       : cv::Rect(dash.at - half, dash.from, 2 * half + 1, dash.to - dash.from);
    box &= cv::Rect(0, 0, mask.cols, mask.rows);
    cv::Mat target = mask(box);
    cv::bitwise_or(target, found(box), target);
  }
}

// The median grey of the pixels under `where` (all of them when it is empty).
int median_shade(const cv::Mat& grey, const cv::Mat& where) {
  cv::Mat histogram;
  const int channels[] = {0}, bins[] = {256};
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::calcHist(&grey, 1, channels, where, histogram, 1, bins, ranges);
  double total = cv::sum(histogram)[0], seen = 0;
  for (int v = 0; v < 256 && total > 0; ++v) {
    seen += histogram.at<float>(v);
    if (seen * 2 >= total) return v;
  }
  return 255;
}

}  // namespace

double rule_tilt(const cv::Mat& grey, int glyph_height) {
  if (glyph_height <= 0) glyph_height = kDefaultTextHeight;
  // Horizontal strokes longer than letters are: rules, even turned by a few degrees (a rule two
  // pixels thick turned by 1.5 degrees still runs 76 pixels on one pixel row).
  const int shortest = std::max(15, glyph_height * 3 / 2);
  const cv::Mat strokes = long_runs(dark_pixels(grey, glyph_height), true, shortest);
  const std::vector<Run> runs = runs_of(strokes);
  size_t pixels = 0;
  for (const auto& run : runs) pixels += static_cast<size_t>(run.to - run.from);
  if (pixels < 2 * static_cast<size_t>(shortest)) return 0;
  // The angle at which the strokes' pixels, sheared level, pile onto the fewest rows: the sum of
  // the squared row counts is highest when every rule falls on its own row or two.
  double best_angle = 0, best_score = -1;
  int best_row = 0;
  const int cols = strokes.cols;
  std::vector<int> rows(static_cast<size_t>(strokes.rows + 2 * cols) + 1);
  std::vector<int> shift(static_cast<size_t>(cols)), same_until(static_cast<size_t>(cols));
  std::vector<uchar> on_half(static_cast<size_t>(cols));
  const int steps = static_cast<int>(kMaxTiltDegrees / kTiltStepDegrees);
  for (int step = -steps; step <= steps; ++step) {
    const double angle = step * kTiltStepDegrees * CV_PI / 180.0, slope = std::tan(angle);
    std::fill(rows.begin(), rows.end(), 0);
    // A pixel (x, y) goes to row round(y - x * slope): y plus the column's own shift, the same
    // along stretches of columns, so that a run adds its pixels a stretch at a time. Columns whose
    // shift lies on a half (where rounding y - x * slope could go either way) go pixel by pixel.
    for (int x = cols - 1; x >= 0; --x) {
      const double lift = -x * slope, fraction = lift - std::floor(lift);
      shift[x] = static_cast<int>(std::lround(lift));
      on_half[x] = std::fabs(fraction - 0.5) < 1e-6;
      same_until[x] = x + 1 < cols && !on_half[x] && !on_half[x + 1] && shift[x + 1] == shift[x]
                          ? same_until[x + 1]
                          : x;
    }
    auto add = [&](long row, int count) {
      row += cols;
      if (row >= 0 && row < static_cast<long>(rows.size())) rows[row] += count;
    };
    for (const auto& run : runs) {
      for (int x = run.from; x < run.to;) {
        if (on_half[x]) {
          add(std::lround(run.y - x * slope), 1);
          ++x;
          continue;
        }
        const int last = std::min(same_until[x], run.to - 1);
        add(run.y + shift[x], last - x + 1);
        x = last + 1;
      }
    }
    double score = 0;
    for (int count : rows) score += static_cast<double>(count) * count;
    // Level wins a tie: a table drawn straight is never turned by rounding.
    if (score > best_score * (1 + 1e-9) || (score >= best_score && step == 0)) {
      best_score = score;
      best_angle = angle;
      best_row = *std::max_element(rows.begin(), rows.end());
    }
  }
  // Without a rule across a few cells the strokes are a borderless table's dashes and bars of
  // letters, which pile up best at some chance angle: such a picture is left as it stands.
  if (best_row < kRuleInShortestStrokes * shortest) return 0;
  return best_angle;
}

namespace {

// The pixels of a photograph's faint rules along rows and along columns: long faint lines that
// stand away from the letters.
struct FaintRules {
  cv::Mat rows, columns;
};

FaintRules faint_rules(const cv::Mat& grey, int glyph_height, int text_height) {
  // Faint lines through words are rows of their strokes (the serifs of a line's feet), not
  // rules: they are looked for away from the letters, which stand far darker than any faint rule.
  cv::Mat letters;
  const int block = std::max(15, glyph_height * 2) | 1;
  cv::adaptiveThreshold(grey, letters, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV,
                        block, kLetterContrast);
  const int length = std::max(12, text_height), reach = std::max(3, text_height / 5);
  // (A grey rule on white may be as dark as that: its long straight stretches are no letters.)
  const int longest = std::max(12, static_cast<int>(kVerticalInHeights * text_height));
  letters &= ~(long_runs(letters, true, longest) | long_runs(letters, false, longest));
  // An average along a line carries a letter's strokes half its length past the letter, and
  // a pixel or two across it (the blur of a photograph); a rule set close beside the text of
  // its cells stays clear.
  const int beyond = length / 2 + 1, blur = 2;
  cv::Mat beside_rows, beside_columns;
  cv::dilate(letters, beside_rows,
             cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * beyond + 1, 2 * blur + 1)));
  cv::dilate(letters, beside_columns,
             cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * blur + 1, 2 * beyond + 1)));
  // Only long faint lines count: the blurred stem of a letter that the mask above missed is as
  // long as a line is high, a rule runs across cells.
  const int faint_length = kDashedLineInHeights * text_height;
  // A faint rule is darker than the paper 3 to `reach` pixels to either side of it (the text of a
  // cell may stand close beside its rule), averaged along the rule: the average takes out a
  // photograph's grain, which breaks a light rule into specks for a plain threshold; the edge of
  // a shaded band (a zebra stripe) is darker on one side only and stays out.
  const int near = std::min(3, reach);
  cv::Mat rows_faint =
      long_runs(faint_lines(grey, true, length, near, reach, kFaintContrast) & ~beside_rows, true,
                faint_length);
  cv::Mat columns_faint =
      long_runs(faint_lines(grey, false, length, near, reach, kFaintContrast) & ~beside_columns,
                false, faint_length);
  return {rows_faint, columns_faint};
}

}  // namespace

Rules find_rules(const cv::Mat& grey, int glyph_height, RuleInk look) {
  if (glyph_height <= 0) glyph_height = kDefaultTextHeight;
  const bool stepped = look == RuleInk::kStepped;
  Rules rules;
  cv::Mat binary = dark_pixels(grey, glyph_height);
  const int text_height = line_height(grey, glyph_height);
  rules.text_height = text_height;
  rules.mask = cv::Mat::zeros(grey.size(), CV_8UC1);
  const int max_thickness = std::max(6, text_height / 2);
  cv::Mat across = binary, down = binary;
  if (look == RuleInk::kFaint) {
    FaintRules faint = faint_rules(grey, glyph_height, text_height);
    across = binary | faint.rows;
    down = binary | faint.columns;
  }
  rules.horizontal =
      strokes(across, true, std::max(12, static_cast<int>(kHorizontalInHeights * text_height)),
              max_thickness, stepped, rules.mask);
  // (Vertical strokes are mended across their steps only along a rule: stacked rows of Chinese
  // characters hold vertical strokes a pixel apart across two lines.)
  cv::Mat vertical_mask = cv::Mat::zeros(grey.size(), CV_8UC1);
  rules.vertical =
      strokes(down, false, std::max(10, static_cast<int>(kVerticalInHeights * text_height)),
              max_thickness, false, vertical_mask);
  drop_lone_strokes(rules.vertical, rules.horizontal, kLoneVerticalInHeights * text_height,
                    vertical_mask);
  rules.mask |= vertical_mask;
  // A thin rule that a scanner's threshold broke into dashes too short to be a rule on their own
  // (or, turned, into steps): the dashes on a rule's line are part of it, so that its cells are
  // not taken as merged.
  const int dash = std::max(4, text_height / 2);
  const int line = kDashedLineInHeights * text_height;
  add_dashes(across, true, dash, line, max_thickness, stepped, rules.horizontal, rules.mask);
  add_dashes(down, false, dash, line, max_thickness, stepped, rules.vertical, rules.mask);
  // The antialiased edge of a rule is lighter than its core and stays outside the opened strokes.
  cv::dilate(rules.mask, rules.mask, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  rules.ink = binary & ~rules.mask;
  return rules;
}

std::vector<Rect> ink_words(const cv::Mat& grey, const cv::Mat& ink, int text_height) {
  if (ink.empty()) return {};
  const int height = std::max(8, text_height);
  // Letters a third of a line apart are one word (a word space is about that wide, a column gap
  // twice as wide); the closing is shorter across, so that stacked lines stay apart.
  cv::Mat joined;
  cv::morphologyEx(ink, joined, cv::MORPH_CLOSE,
                   cv::getStructuringElement(
                       cv::MORPH_RECT, cv::Size(std::max(3, height / 3), std::max(2, height / 6))));
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(joined, labels, stats, centroids, 8, CV_32S);
  std::vector<Rect> out;
  for (int i = 1; i < count; ++i) {
    const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    // Shapes cut by the picture's edge are its border or the paper's, not words.
    if (x == 0 || y == 0 || x + w == ink.cols || y + h == ink.rows) continue;
    if (h * 2 < height || h > 2 * height || w * 3 < height || area * 5 < w * h) continue;
    // Printed letters stand far darker than their paper; the grain of a photograph and the
    // remains of a light rule only a little.
    const cv::Rect box(x, y, w, h);
    const cv::Mat letters = ink(box) & (labels(box) == i);
    const double strokes = cv::mean(grey(box), letters)[0],
                 paper = cv::mean(grey(box), ~ink(box))[0];
    if (paper - strokes < kWordContrast) continue;
    out.push_back({x, y, x + w, y + h});
  }
  return out;
}

bool holds_glyph(const cv::Mat& ink, int text_height, double min_ink) {
  if (ink.empty() || cv::countNonZero(ink) < min_ink) return false;
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
  const double min_area = kMinGlyphInSquareHeights * text_height * text_height;
  const double min_extent = kMinGlyphExtentInHeights * text_height;
  for (int i = 1; i < count; ++i) {
    const int extent =
        std::max(stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    if (stats.at<int>(i, cv::CC_STAT_AREA) >= min_area && extent >= min_extent) return true;
  }
  return false;
}

cv::Mat without_rules(const cv::Mat& grey, const Rules& rules) {
  // The rules take the paper's own shade: white stripes on the grey paper of a scan frame every
  // cell as a picture of its own, which the recogniser's page layout then leaves unread.
  cv::Mat out = grey.clone();
  out.setTo(median_shade(grey, ~(rules.mask | rules.ink)), rules.mask);
  return out;
}

}  // namespace ocr
