// The screenshot operation: one capture at a time (GlobalState "capturing"), the picture handed
// to the quick window as "vextral://screenshot" {data_url}.
#pragma once

#include <functional>
#include <string>

#include "states/app_context.h"
#include "utils/capture/capture_backend.h"

namespace vextral {

inline constexpr const char* kScreenshotEvent = "vextral://screenshot";

// What a capture needs from the desktop shell; tests use a fake.
class CaptureHost {
 public:
  virtual ~CaptureHost() = default;
  // check_capture_permission: `done` runs on the main thread, at once or later.
  virtual void permission(std::function<void(bool allowed)> done) = 0;
  virtual void open_permissions_window() = 0;  // main thread
  virtual void show_failure() = 0;  // the "Error" / "Failed to capture a screenshot" box; main
  virtual void emit_screenshot(const std::string& data_url) = 0;  // to "quick"; main thread
  virtual void run_task(std::function<void()> task) = 0;          // on the worker pool
  // A capture is starting: have the page that takes the picture load while the user drags out the
  // region. Main thread; returns at once.
  virtual void prepare_page() {}
  // A picture is on its way: have an engine ready for it. Returns at once.
  virtual void prepare_engine() {}
  // The picture is in, about to go to the page: start recognising it when the page would send it
  // to the local engine as it is. Any thread; returns at once.
  virtual void recognize_early(const std::string& /*data_url*/) {}
};

class ScreenCapture {
 public:
  // `host` and `backend` must outlive the main loop.
  ScreenCapture(AppContext& app, CaptureHost& host, CaptureBackend& backend);

  // Main thread. Ignored while a capture is under way; otherwise checks the permission and
  // starts the backend, and returns without waiting for the user.
  void fire_screenshot_event();

 private:
  void start(bool allowed);     // main thread, once the permission is known
  void finish(CaptureEnd end);  // main thread
  void set_idle();

  AppContext& app_;
  CaptureHost& host_;
  CaptureBackend& backend_;
};

// The text quoted as a debug form: in double quotes, with \ " and control characters escaped.
std::string debug_quoted(const std::string& text);

}  // namespace vextral
