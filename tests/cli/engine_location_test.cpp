// Where the host looks for the engine: the installed tree's own folder first (an `ocr` in
// /usr/bin may belong to another package), the build tree's "beside the host" otherwise.
#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"
#include "utils/engine/engine_runner.h"

namespace vextral {
namespace {

using testing::TempDir;

TEST(EngineLocation, InstalledTreeBeforeBesideTheHost) {
  TempDir root;
  auto bin = root.path() / "usr" / "bin";
  std::filesystem::create_directories(bin);
  // Build tree: only bin/ocr.
  EXPECT_EQ(engine_path_from(bin), bin / "ocr");

  root.write("usr/bin/ocr", "someone else's ocr");
  auto installed = root.write("usr/lib/vextral-desktop/ocr", "ours");
  EXPECT_EQ(engine_path_from(bin), installed);
}

TEST(EngineLocation, AFolderNamedOcrIsNotTheEngine) {
  TempDir root;
  auto bin = root.path() / "bin";
  std::filesystem::create_directories(root.path() / "lib" / "vextral-desktop" / "ocr");
  EXPECT_EQ(engine_path_from(bin), bin / "ocr");
}

}  // namespace
}  // namespace vextral
