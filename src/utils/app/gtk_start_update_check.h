// The update check at start. The settings page asks about an update when it loads, but it loads
// only when first needed: the host checks at start and loads it (hidden, as before) only when an
// update is to be asked about, so that the question still comes at start.
#pragma once

namespace vextral {

class DesktopShell;

// Checks on a worker; opens the settings page on the main loop when the update is wanted.
void start_update_check(DesktopShell& shell);

}  // namespace vextral
