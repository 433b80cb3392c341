/*
 * Checks the login autostart entry and the quoting of its command. Enabling writes a desktop entry
 * into the autostart folder under the configuration folder given to Autostart, and is_enabled
 * reads that entry back, treating an added Hidden=true line as off. Disabling removes the entry
 * and also succeeds when there is none. desktop_exec_quote wraps a path in double quotes, puts a
 * backslash before quote, backquote, backslash and dollar, and doubles percent signs, as both
 * quoting checks show.
 */
#include "utils/facilities/autostart.h"

#include <gtest/gtest.h>

#include "core/temp_dir.h"
#include "utils/files/files.h"

namespace vextral {
namespace {

TEST(Autostart, EntryStartsTheHostHiddenAndCanBeSwitchedOff) {
  testing::TempDir dir;
  Autostart autostart(dir.path() / "config", "/opt/Vextral $HOME/vextral-desktop");
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_TRUE(autostart.disable().ok()) << "removing a missing entry is fine";

  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_EQ(autostart.entry_path(), dir.path() / "config/autostart/vextral-desktop.desktop");
  auto text = read_file(autostart.entry_path());
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text->find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  EXPECT_NE(text->find("\nExec=\"/opt/Vextral \\$HOME/vextral-desktop\" --hidden\n"),
            std::string::npos)
      << *text;
  EXPECT_TRUE(autostart.is_enabled());

  // Switched off in the desktop's own settings.
  dir.write("config/autostart/vextral-desktop.desktop", *text + "Hidden=true\n");
  EXPECT_FALSE(autostart.is_enabled());

  // Enabling again makes the entry count as on despite the Hidden=true line written just above.
  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_TRUE(autostart.is_enabled());
  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_FALSE(std::filesystem::exists(autostart.entry_path()));
  EXPECT_FALSE(autostart.is_enabled());
}

TEST(Autostart, ExecQuoting) {
  EXPECT_EQ(desktop_exec_quote("/usr/bin/vextral-desktop"), "\"/usr/bin/vextral-desktop\"");
  EXPECT_EQ(desktop_exec_quote("/a \"b\"/`c`\\d%e"), "\"/a \\\"b\\\"/\\`c\\`\\\\d%%e\"");
}

}  // namespace
}  // namespace vextral
