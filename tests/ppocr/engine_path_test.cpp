// The engine `ocr` reads lists with a Chinese tag with the networks.
#include <openssl/evp.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include "engine.h"
#include "picture.h"

namespace {

std::string data_url(const cv::Mat& picture) {
  std::vector<uchar> png;
  cv::imencode(".png", picture, png);
  std::string base64(4 * ((png.size() + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), png.data(),
                               static_cast<int>(png.size()));
  base64.resize(length);
  return "data:image/png;base64," + base64;
}

TEST(PpocrEnginePath, ChineseListsUseTheNetworks) {
  using ocr::ppocr::testing::draw;
  // Full-width marks of every kind the punctuation repair touches, and ASCII ones in Latin text.
  cv::Mat picture = draw({440, 156}, {{"设置：识别语言和快捷键。", {12, 40}, 22},
                                      {"截图（识别），保存！", {12, 86}, 22},
                                      {"Port: 8888 (local)", {12, 132}, 20}});
  cv::setNumThreads(2);
  std::string document = ocr::run_engine({"-l", "zh-Hans,zh-Hant,en-US", "-d", data_url(picture)},
                                         [] { return std::string(); });
  // The host runs one engine per core: an engine keeps to one thread.
  EXPECT_EQ(cv::getNumThreads(), 1);
  auto json = nlohmann::json::parse(document);
  ASSERT_EQ(json["lines"].size(), 3u);
  EXPECT_EQ(json["lines"][0]["text"], "设置：识别语言和快捷键。");
  EXPECT_EQ(json["lines"][1]["text"], "截图（识别），保存！");
  EXPECT_EQ(json["lines"][2]["text"], "Port: 8888 (local)");
  for (const auto& line : json["lines"]) {
    ASSERT_TRUE(line["confidence"].is_number());
    ASSERT_TRUE(line["boundingBox"][0][0].is_number());
    ASSERT_TRUE(line["boundingBox"][1][1].is_number());
  }
  EXPECT_EQ(json["size"]["width"], 440);
}

TEST(PpocrEnginePath, TraditionalPicturesGoToTheTraditionalData) {
  using namespace ocr::ppocr::testing;
  // The networks drop 軟, 螢, 擇 and 儲; Tesseract's Traditional data reads them on the lines the
  // networks found, and the networks' reading of the rest stands.
  cv::Mat picture = draw({560, 120},
                         {{"這個軟體可以識別螢幕上的文字，並複製到剪貼簿。", {12, 44}, 20},
                          {"請選擇 OCR 語言後按下儲存。", {12, 96}, 20}},
                         cv::Scalar(255, 255, 255), Face::traditional);
  auto read = [&](const std::string& languages) {
    auto json = nlohmann::json::parse(
        ocr::run_engine({"-l", languages, "-d", data_url(picture)}, [] { return std::string(); }));
    std::string text;
    for (const auto& line : json["lines"]) text += line["text"].get<std::string>();
    return text;
  };
  std::string text = read("zh-Hans,zh-Hant,en-US");
  EXPECT_EQ(text, "這個軟體可以識別螢幕上的文字，並複製到剪貼簿。請選擇 OCR 語言後按下儲存。");
  // Without Traditional Chinese in the list the networks' reading stands.
  std::string simplified_only = read("zh-Hans,en-US");
  EXPECT_EQ(simplified_only.find("軟"), std::string::npos) << simplified_only;
  EXPECT_NE(simplified_only.find("這個"), std::string::npos) << simplified_only;
}

}  // namespace
