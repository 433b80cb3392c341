#include "line_text.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "utils/text.h"

namespace ocr {

using vextral::decode_utf8;
using vextral::encode_utf8;
using vextral::is_han;

namespace {

#include "chinese_script_table.inc"

template <size_t N>
bool listed(const char32_t (&table)[N], char32_t c) {
  return std::binary_search(std::begin(table), std::end(table), c);
}

}  // namespace

namespace {

bool is_wide_punct(char32_t c) {
  return (c >= 0x3000 && c <= 0x303f) || (c >= 0xff00 && c <= 0xff0f) ||
         (c >= 0xff1a && c <= 0xff20) || (c >= 0xff3b && c <= 0xff40) ||
         (c >= 0xff5b && c <= 0xff65);
}

bool is_cjk(char32_t c) {
  return is_han(c) || is_wide_punct(c) || (c >= 0x3040 && c <= 0x30ff) ||
         (c >= 0xac00 && c <= 0xd7af);
}

char32_t previous_visible(const std::u32string& s, size_t i) {
  while (i > 0) {
    if (s[--i] != U' ') return s[i];
  }
  return 0;
}

char32_t next_visible(const std::u32string& s, size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] != U' ') return s[i];
  }
  return 0;
}

char32_t full_width(char32_t c) {
  switch (c) {
    case U',':
      return U'，';
    case U':':
      return U'：';
    case U';':
      return U'；';
    case U'!':
      return U'！';
    case U'?':
      return U'？';
    case U'(':
      return U'（';
    case U')':
      return U'）';
    default:
      return c;
  }
}

// Brackets must agree with their partner: the closing one is read more reliably.
void match_brackets(std::u32string& s) {
  std::vector<size_t> open;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c == U'(' || c == U'（' || c == U'《') {
      open.push_back(i);
    } else if ((c == U')' || c == U'）' || c == U'》') && !open.empty()) {
      size_t o = open.back();
      open.pop_back();
      if (c == U'）' && s[o] != U'（') s[o] = U'（';
      if (c == U')' && s[o] == U'（') s[i] = U'）';
      if (c == U'》' && s[o] == U'（') s[o] = U'《';
    }
  }
}

}  // namespace

bool has_han(const std::string& text) {
  for (char32_t c : decode_utf8(text)) {
    if (is_han(c)) return true;
  }
  return false;
}

int count_han(const std::string& text) {
  int count = 0;
  for (char32_t c : decode_utf8(text)) count += is_han(c) ? 1 : 0;
  return count;
}

bool mostly_traditional(const std::string& text) {
  int traditional = 0, simplified = 0;
  for (char32_t c : decode_utf8(text)) {
    traditional += listed(kTraditionalOnly, c) ? 1 : 0;
    simplified += listed(kSimplifiedOnly, c) ? 1 : 0;
  }
  return traditional >= 2 && traditional > 2 * simplified;
}

std::string repair_chinese_punctuation(const std::string& line) {
  std::u32string s = decode_utf8(line);
  bool chinese = false;
  for (char32_t c : s) chinese = chinese || is_han(c);
  if (!chinese) return line;

  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    char32_t before = previous_visible(s, i);
    char32_t after = next_visible(s, i);
    bool cjk_before = before != 0 && is_cjk(before);
    bool cjk_after = after != 0 && is_cjk(after);
    switch (c) {
      case U',':
      case U';':
      case U'!':
      case U'?':
      case U':':
        if (cjk_before) s[i] = full_width(c);
        break;
      case U'(':
        if (cjk_after) s[i] = full_width(c);
        break;
      case U')':
        if (cjk_before) s[i] = full_width(c);
        break;
      case U'.':
        if (before != 0 && is_han(before) && (after == 0 || is_cjk(after))) s[i] = U'。';
        break;
      default:
        break;
    }
  }
  match_brackets(s);

  // Spaces next to CJK characters are artefacts of word segmentation, except before Latin text
  // ("使用 Linux"), where writers do put a space.
  std::u32string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == U' ') {
      char32_t before = out.empty() ? 0 : out.back();
      char32_t after = next_visible(s, i);
      bool around_wide = (before && is_wide_punct(before)) || (after && is_wide_punct(after));
      bool between_cjk = before && after && is_cjk(before) && is_cjk(after);
      if (around_wide || between_cjk || out.empty() || after == 0) continue;
      if (!out.empty() && out.back() == U' ') continue;
    }
    out.push_back(s[i]);
  }
  return encode_utf8(out);
}

std::string merge_line_readings(const std::string& network, const std::string& other,
                                const std::unordered_set<char32_t>& known) {
  const std::u32string a = decode_utf8(network);
  // Tesseract's reading without its spaces, each character marked when a space came before it:
  // spaces take no part in the alignment, so they cannot pull it off its characters.
  std::u32string b;
  std::vector<bool> space_before;
  bool pending_space = false;
  for (char32_t c : decode_utf8(other)) {
    if (c == U' ') {
      pending_space = true;
      continue;
    }
    b.push_back(c);
    space_before.push_back(pending_space);
    pending_space = false;
  }
  const size_t n = a.size(), m = b.size();
  // A comma in its ASCII form in one reading and full-width in the other is the same mark.
  auto same = [](char32_t x, char32_t y) { return full_width(x) == full_width(y); };
  auto latin = [](char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
  };
  // What Tesseract adds: Latin letters and digits (its strength) and the Chinese characters the
  // networks cannot give. Every other character the networks read better, and a Chinese character
  // Tesseract took for Latin letters stays theirs.
  auto beyond_networks = [&](char32_t c) { return is_han(c) && known.count(c) == 0; };
  // Traditional fonts centre their full stops and commas, which the networks, taught on
  // Simplified type, take for other signs ("°"): a full-width mark of Tesseract's beats a sign.
  auto sign = [latin](char32_t c) { return !latin(c) && !is_han(c) && !is_wide_punct(c); };
  auto better_of = [&](char32_t mine, char32_t its) {
    if (latin(its)) return latin(mine) ? its : mine;
    if (is_wide_punct(its) && sign(mine)) return its;
    return beyond_networks(its) ? its : mine;
  };

  // Edit distance between the two readings, then one walk back along a cheapest alignment.
  auto replace_cost = [&](size_t i, size_t j) -> size_t {
    return same(a[i - 1], b[j - 1]) ? 0 : 1;
  };
  std::vector<std::vector<size_t>> cost(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) cost[i][0] = i;
  for (size_t j = 0; j <= m; ++j) cost[0][j] = j;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      size_t replace = cost[i - 1][j - 1] + replace_cost(i, j);
      cost[i][j] = std::min({replace, cost[i - 1][j] + 1, cost[i][j - 1] + 1});
    }
  }
  std::u32string merged;  // built back to front
  size_t i = n, j = m;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && cost[i][j] == cost[i - 1][j - 1] + replace_cost(i, j)) {
      merged.push_back(better_of(a[i - 1], b[j - 1]));
      if (space_before[j - 1]) merged.push_back(U' ');
      --i;
      --j;
    } else if (i > 0 && cost[i][j] == cost[i - 1][j] + 1) {
      merged.push_back(a[i - 1]);  // Tesseract missed it
      --i;
    } else {
      if (latin(b[j - 1]) || beyond_networks(b[j - 1])) merged.push_back(b[j - 1]);
      if (space_before[j - 1]) merged.push_back(U' ');
      --j;
    }
  }
  std::reverse(merged.begin(), merged.end());
  // A space both readers saw is one space.
  std::u32string out;
  for (char32_t c : merged) {
    if (c == U' ' && (out.empty() || out.back() == U' ')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
  return encode_utf8(out);
}

}  // namespace ocr
