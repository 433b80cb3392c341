// Rules of photographed tables that the plain threshold only finds in pieces.
#include <gtest/gtest.h>

#include <algorithm>

#include <leptonica/allheaders.h>

#include "pix_mat.h"
#include "table_rules.h"

namespace {

// How much of the rows [top, bottom) the vertical rules within `reach` pixels of column `x` cover.
double covered(const ocr::Rules& rules, int x, int reach, int top, int bottom) {
  std::vector<int> rows(static_cast<size_t>(bottom - top), 0);
  for (const auto& rule : rules.vertical) {
    if (std::abs(rule.at - x) > reach) continue;
    for (int y = std::max(top, rule.from); y < std::min(bottom, rule.to); ++y) rows[y - top] = 1;
  }
  return static_cast<double>(std::count(rows.begin(), rows.end(), 1)) / (bottom - top);
}

TEST(TableRules, FaintRuleBesideALetterStillPartsTheHeaderCells) {
  // A piece of a photographed light grey grid (prepared for reading, as the table reader sees
  // it): the rule between "Item" and "Qty" leans by a few pixels down the table, and in the
  // header row "Qty" stands so close beside it that the rule is no darker than the mean around
  // it there. Were the rule's piece above the letter not joined to the rule below, the two
  // header cells would be read as one merged cell.
  ocr::PixPtr pix(pixRead(FIXTURE_DIR "/faint_rule_beside_letter.png"));
  ASSERT_TRUE(pix);
  const cv::Mat grey = ocr::to_mat(pix.get());
  const ocr::Rules rules = ocr::find_rules(grey, 17, ocr::RuleInk::kFaint);

  std::vector<int> across;
  for (const auto& rule : rules.horizontal) across.push_back(rule.at);
  std::sort(across.begin(), across.end());
  ASSERT_GE(across.size(), 3u);
  // The header row (between the first two horizontal rules) and the row below it.
  EXPECT_GE(covered(rules, 93, 5, across[0], across[1]), 0.9);
  EXPECT_GE(covered(rules, 93, 5, across[1], across[2]), 0.9);
  // Nothing beside the letters is taken for a rule.
  for (const auto& rule : rules.vertical) EXPECT_NEAR(rule.at, 93, 5);
}

}  // namespace
