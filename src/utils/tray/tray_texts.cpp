/*
 * Looks up tray menu texts in a fixed table by item and locale, and reads the starting locale from
 * the settings JSON, falling back to "auto".
 */
#include "utils/tray/tray_texts.h"

#include <nlohmann/json.hpp>

#include "utils/text.h"

namespace vextral {

namespace {

struct ItemTexts {
  const char* item;
  const char* en;
  const char* zhtw;
  const char* ja;
  const char* zh;
};

constexpr ItemTexts kTexts[] = {
    {"capture", "Screenshot", "屏幕截圖", "スクリーンショット", "屏幕截图"},
    {"choose_file", "Select file", "選擇文件", "ファイルを選択します", "选择文件"},
    {"show_quick_window", "Show quick window", "顯示快速窗口", "クイックウィンドウを表示",
     "显示快捷窗口"},
    {"show_main_window", "Show main window", "顯示主窗口", "メインウィンドウを表示", "显示主窗口"},
    {"settings", "Settings", "設置", "設定", "设置"},
    {"quit", "Quit", "退出", "終了する", "退出"},
};

}  // namespace

std::string tray_text(const std::string& locale, const std::string& item) {
  for (const auto& t : kTexts) {
    if (item != t.item) continue;
    if (locale == "en") return t.en;
    if (locale == "zhtw") return t.zhtw;
    if (locale == "ja") return t.ja;
    // Any locale not matched above falls through to the zh column.
    return t.zh;
  }
  return {};
}

std::string tray_locale(std::string_view settings_text) {
  // With allow_exceptions false, parse returns a discarded value on bad input instead of throwing,
  // and that value fails is_object below.
  auto settings = nlohmann::json::parse(trim(settings_text), nullptr, false);
  if (settings.is_object() && settings.contains("locale") && settings["locale"].is_string()) {
    return settings["locale"].get<std::string>();
  }
  return "auto";
}

}  // namespace vextral
