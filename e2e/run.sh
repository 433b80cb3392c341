#!/bin/sh
# End-to-end tests of the real application: a virtual X display inside its own session bus,
# driven through WebKitWebDriver. Usage: e2e/run.sh [BINARY] [test-file-filter...]
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
export VEXTRAL_BINARY="${1:-${VEXTRAL_BINARY:-$here/../build/debug/bin/vextral-desktop}}"
[ $# -gt 0 ] && shift
# Sanitizer builds: the shell's own tests pass with leak checks on too (the host leaves through
# _exit or is ended by the driver; a second copy exits before GTK starts), but a copy that runs
# GTK and returns normally has GTK's and fontconfig's one-time allocations reported as leaks. The
# unit tests keep leak checks; here they are off unless ASAN_OPTIONS says otherwise.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# JavaScriptCore running the executable's instrumented shared_ptr code: see ubsan.supp.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-suppressions=$here/ubsan.supp:print_stacktrace=1}"
export LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
exec timeout --kill-after=10 "${E2E_TIMEOUT:-300}" \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1300x24" \
  node --test-reporter=spec "$here/run.mjs" "$@"
