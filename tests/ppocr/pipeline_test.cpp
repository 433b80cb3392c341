// Detection and recognition end to end on drawn pictures with known text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "detection.h"
#include "engine_error.h"
#include "picture.h"
#include "ppocr.h"

namespace ocr::ppocr {
namespace {

using testing::draw;
using testing::squeezed;
using testing::Text;

NetworkRecognizer& recognizer() {
  static NetworkRecognizer instance = NetworkRecognizer::load(PPOCR_MODEL_DIR);
  return instance;
}

// The message of the EngineError that `op` throws, or nothing when it throws none.
template <typename Op>
std::optional<std::string> engine_error(Op op) {
  try {
    op();
  } catch (const EngineError& e) {
    return e.what();
  }
  return std::nullopt;
}

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(squeezed(line.text));
  return out;
}

struct Case {
  const char* name;
  cv::Mat picture;
  std::vector<std::string> expected;  // in reading order, without spaces
  int text_height = 0;                // the engine's estimate, when the case gives one
};

TEST(PpocrPipeline, ReadsDrawnLines) {
  const cv::Scalar dark(40, 36, 33), light(225, 225, 225);
  std::vector<Case> cases = {
      {"Chinese paragraph with full-width punctuation",
       draw({460, 110}, {{"今天天气很好，我们去公园散步吧。", {12, 40}, 22},
                         {"离线识别不需要网络连接（本地）。", {12, 86}, 22}}),
       {"今天天气很好，我们去公园散步吧。", "离线识别不需要网络连接（本地）。"}},
      {"mixed Chinese and English settings rows",
       draw({420, 100},
            {{"识别语言：中文和 English", {12, 36}, 18}, {"本地服务端口 8888", {12, 80}, 18}}),
       {"识别语言：中文和English", "本地服务端口8888"}},
      {"light text on a dark panel",
       draw({360, 60}, {{"资源管理器 Explorer", {12, 38}, 20, light}}, dark),
       {"资源管理器Explorer"}},
      {"a wide picture scaled down for detection",
       draw({1400, 90}, {{"截图识别", {40, 55}, 30}, {"保存结果", {1200, 55}, 30}}),
       {"截图识别", "保存结果"}},
      {"large text detected at half the size",
       draw({1400, 90}, {{"截图识别", {40, 55}, 30}, {"保存结果", {1200, 55}, 30}}),
       {"截图识别", "保存结果"},
       27},
      {"small text kept at the size it needs",
       draw({300, 70},
            {{"文件已保存到下载文件夹", {10, 30}, 13}, {"正在上传，请稍候", {10, 58}, 12}}),
       {"文件已保存到下载文件夹", "正在上传，请稍候"},
       10},
      {"a blank picture", draw({200, 80}, {}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = recognizer().recognize(c.picture, c.text_height);
    EXPECT_EQ(texts(lines), c.expected);
    for (const auto& line : lines) {
      EXPECT_GT(line.confidence, 0.5f);
      EXPECT_LE(line.confidence, 1.0f);
      EXPECT_EQ(line.box & cv::Rect({}, c.picture.size()), line.box);
    }
  }
}

TEST(PpocrPipeline, DetectionSizeFollowsTheTextHeight) {
  const cv::Mat picture(320, 640, CV_8UC3, cv::Scalar(255, 255, 255));
  const struct {
    int max_side, text_height, width, height;
  } cases[] = {
      {960, 0, 640, 320},   // unknown height: the picture as it is
      {960, 12, 480, 256},  // 12 px text down to 9 px: three quarters (sides rounded to 32)
      {960, 40, 320, 160},  // large text: never below half
      {960, 6, 640, 320},   // small text: never enlarged
      {320, 12, 320, 160},  // the side limit first, then the text: already under 9 px there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text_height);
    DetectionInput input = detection_input(picture, c.max_side, c.text_height);
    EXPECT_EQ(input.blob.size[3], c.width);
    EXPECT_EQ(input.blob.size[2], c.height);
    EXPECT_FLOAT_EQ(input.scale.width, 640.0f / c.width);
  }
}

TEST(PpocrPipeline, BoxesLieOnTheirTextInPicturePixels) {
  // 1400 px wide: detection runs at 960, so boxes must be scaled back.
  cv::Mat picture = draw({1400, 90}, {{"截图识别", {40, 55}, 30}, {"保存结果", {1200, 55}, 30}});
  auto lines = recognizer().recognize(picture);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& [line, left] : {std::pair{lines[0], 40}, std::pair{lines[1], 1200}}) {
    EXPECT_NEAR(line.box.x, left, 8);
    EXPECT_NEAR(line.box.width, 4 * 30, 16);  // four characters of 30 px
    EXPECT_NEAR(line.box.y + line.box.height / 2, 55 - 11, 8);
  }
}

TEST(PpocrPipeline, TwoColumnsAreReadColumnByColumn) {
  std::vector<Text> items = {{"双栏页面的标题横跨两栏", {20, 34}, 22}};
  const char* left[] = {"左栏第一行文字", "左栏第二行文字", "左栏第三行文字"};
  const char* right[] = {"右栏第一行内容", "右栏第二行内容", "右栏第三行内容"};
  for (int i = 0; i < 3; ++i) {
    items.push_back({left[i], {20, 80 + 36 * i}, 20});
    items.push_back({right[i], {260, 80 + 36 * i}, 20});
  }
  auto lines = recognizer().recognize(draw({460, 190}, items));
  std::vector<std::string> expected = {"双栏页面的标题横跨两栏"};
  expected.insert(expected.end(), std::begin(left), std::end(left));
  expected.insert(expected.end(), std::begin(right), std::end(right));
  EXPECT_EQ(texts(lines), expected);
}

TEST(PpocrPipeline, BadInputIsAnError) {
  EXPECT_EQ(engine_error([] { recognizer().recognize(cv::Mat()); }), "empty picture");
  auto missing = engine_error([] { NetworkRecognizer::load("/nonexistent/ppocr"); });
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("keys.txt"), std::string::npos) << *missing;
}

}  // namespace
}  // namespace ocr::ppocr
