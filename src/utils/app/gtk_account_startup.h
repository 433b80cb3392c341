// The host's account start-up on a hidden start (account_startup.h), wired to the shell.
#pragma once

namespace vextral {

class DesktopShell;

// Names the host as the account start-up's window (so that no page runs it again) and runs it on
// a worker. Main thread, before the loop runs.
void start_account_in_host(DesktopShell& shell);

}  // namespace vextral
