#include "utils/capture/screenshot.h"

#include <glib.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <system_error>

#include "utils/capture/capture_files.h"
#include "utils/facilities/main_thread.h"
#include "utils/files/files.h"
#include "utils/log/log.h"

namespace vextral {

namespace {

void log_refusal(const std::string& message) {
  spdlog::error("screenshot err: {}", debug_quoted(message));
}

}  // namespace

std::string debug_quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

ScreenCapture::ScreenCapture(AppContext& app, CaptureHost& host, CaptureBackend& backend)
    : app_(app), host_(host), backend_(backend) {}

void ScreenCapture::set_idle() {
  get_global(app_, [](StringMap& m) { m["capturing"] = "false"; });
}

void ScreenCapture::fire_screenshot_event() {
  // Check and take the flag in one locked step.
  bool taken = get_global(app_, [](StringMap& m) {
    if (m["capturing"] != "false") return false;
    m["capturing"] = "true";
    return true;
  });
  if (!taken) {
    spdlog::info("screenshot ignored: a capture is under way");
    return;
  }
  host_.permission([this](bool allowed) { start(allowed); });
}

void ScreenCapture::start(bool allowed) {
  if (!allowed) {
    host_.open_permissions_window();
    set_idle();
    log_refusal("screen capture permission error");
    return;
  }
  host_.prepare_page();
  auto file = new_capture_file(app_);
  if (!file) {
    set_idle();
    log_refusal(file.error());
    return;
  }
  auto started = backend_.start(*file, [this](CaptureEnd end) { finish(std::move(end)); });
  if (!started) {
    set_idle();
    log_refusal(started.error());
    return;
  }
  // While the user drags out the region, an engine loads its language data and networks.
  host_.prepare_engine();
}

void ScreenCapture::finish(CaptureEnd end) {
  log_mark("tool-ended");
  if (end.kind == CaptureEnd::Kind::failed) {
    spdlog::warn("screenshot failed: {}", end.detail);
    host_.show_failure();
    set_idle();
    return;
  }
  if (!end.file) {
    set_idle();
    return;
  }
  // Reading and encoding the picture runs on the pool; only the event goes back to the loop.
  // The task holds no reference to this object, which may be gone when a task queued at quit
  // runs; the posted event is only dispatched while the main loop (and so this object) lives.
  host_.run_task([this, global = &app_.global, end = std::move(end)] {
    auto bytes = read_file_raw(*end.file);
    if (bytes) {
      std::error_code ec;
      if (end.delete_file) std::filesystem::remove(*end.file, ec);
      if (!bytes->empty()) {
        std::string url = vec_to_dataurl(*bytes);
        host_.recognize_early(url);
        post_to_main([this, url = std::move(url)] {
          log_mark("picture-sent");
          host_.emit_screenshot(url);
        });
      }
    }  // no file: the user cancelled the selection
    global->with([](StringMap& m) { m["capturing"] = "false"; });
  });
}

}  // namespace vextral
