// The facility calls of the pages that need the windows and the display (see docs/bridge.md):
// window operations, events to one window, dialogs, clipboard, the opener of links and the
// release of shortcuts. They run on the main loop; dialogs and the clipboard answer from a GTK
// callback. The calls without a display are in facilities.h.
#pragma once

#include "utils/bridge/page_calls.h"

namespace vextral {

class DesktopShell;

class WindowFacilities {
 public:
  explicit WindowFacilities(DesktopShell& shell) : shell_(shell) {}

  // The router's table of these calls (main thread).
  PageCalls::Table table();

  DesktopShell& shell() { return shell_; }

 private:
  DesktopShell& shell_;
};

}  // namespace vextral
