// Window table pieces without a display: the login address, the page scheme's answers and the
// remembered window geometry.
#include <gtest/gtest.h>

#include "core/temp_dir.h"
#include "utils/facilities/window_state.h"
#include "utils/window/page_assets.h"
#include "utils/window/rendering.h"
#include "utils/window/window_spec.h"

namespace vextral {
namespace {

TEST(WindowSpec, LoginAddressEscapesItsValues) {
  EXPECT_EQ(login_path("login", "single"), "/login?section=login&service=single");
  // Each value is percent-encoded byte by byte as UTF-8, so '&' and '=' cannot add parameters; a
  // space becomes %20 and 'ü' becomes two bytes.
  EXPECT_EQ(login_path("a&service=evil", "x y/#ü"),
            "/login?section=a%26service%3Devil&service=x%20y%2F%23%C3%BC");
  EXPECT_EQ(find_window_spec("settings")->resizable, false);
  EXPECT_EQ(find_window_spec("quick")->min_width, 0);
  // The name lookup is case-sensitive, so "Main" finds no spec and gives null.
  EXPECT_EQ(find_window_spec("Main"), nullptr);
}

TEST(PageAssets, ContentTypesAndRoutes) {
  struct Case {
    const char* path;
    const char* type;
    bool route;
  };
  // Assets get their type from the extension, in any letter case (".WASM"), even when the file is
  // missing; paths with no known extension, such as "/v1.2/page" with a dot in a folder, are
  // routes served as octet-stream.
  for (const auto& c : std::vector<Case>{
           {"/index.html", "text/html; charset=utf-8", false},
           {"/assets/index-1.js", "text/javascript; charset=utf-8", false},
           {"/assets/tfjs-backend.WASM", "application/wasm", false},
           {"/static/fonts/KaTeX_Main.woff2", "font/woff2", false},
           {"/quick", "application/octet-stream", true},
           {"/quick/en", "application/octet-stream", true},
           {"/v1.2/page", "application/octet-stream", true},
           {"/assets/missing.css", "text/css; charset=utf-8", false},
       }) {
    EXPECT_EQ(asset_content_type(c.path), c.type) << c.path;
    EXPECT_EQ(is_route_path(c.path), c.route) << c.path;
  }
}

TEST(WindowState, RemembersMainAndQuickOnly) {
  testing::TempDir dir;
  auto file = dir.path() / "window-state.json";
  WindowStateFile state(file);
  state.set("main", {10, 20, 1000, 700, false});
  state.set("quick", {5, 6, 850, 620, true});
  // "settings" is set like the others but must not survive save and load.
  state.set("settings", {1, 1, 800, 500, false});
  ASSERT_TRUE(state.save().ok());

  WindowStateFile loaded(file);
  // A broken file leaves no geometry behind, and load's result is not checked here.
  loaded.load();
  EXPECT_EQ(loaded.get("main"), (WindowGeometry{10, 20, 1000, 700, false}));
  EXPECT_EQ(loaded.get("quick"), (WindowGeometry{5, 6, 850, 620, true}));
  EXPECT_FALSE(loaded.get("settings").has_value());

  dir.write("window-state.json", "{broken");
  WindowStateFile broken(file);
  broken.load();
  EXPECT_FALSE(broken.get("main").has_value());
}

TEST(Rendering, SoftwareWhenMesaIsToldSoOrNoGpuRenderNodeExists) {
  testing::TempDir gpu, no_gpu;
  std::filesystem::create_directories(gpu.path() / "by-path");
  // The gpu folder has a display node and a render node; no_gpu has only the display node.
  for (const char* node : {"card0", "renderD128"}) std::ofstream(gpu.path() / node) << "";
  std::ofstream(no_gpu.path() / "card0") << "";  // a display controller without rendering
  struct Case {
    const char* libgl;
    std::filesystem::path dri;
    bool software;
  };
  // Unset, empty, "0" and "false" keep hardware rendering, and "1", "TRUE" and "yes" force
  // software in any letter case; with no render node or a missing folder, rendering is software
  // even with "0".
  for (const auto& c : std::vector<Case>{
           {nullptr, gpu.path(), false},
           {"", gpu.path(), false},
           {"0", gpu.path(), false},
           {"false", gpu.path(), false},
           {"1", gpu.path(), true},
           {"TRUE", gpu.path(), true},
           {"yes", gpu.path(), true},
           {nullptr, no_gpu.path(), true},
           {"0", gpu.path() / "missing", true},
       }) {
    EXPECT_EQ(software_rendering(c.libgl, c.dri), c.software)
        << (c.libgl ? c.libgl : "(unset)") << " " << c.dri;
  }
}

}  // namespace
}  // namespace vextral
