#!/bin/sh
# End-to-end tests of the real application: a virtual X display inside its own session bus,
# driven through WebKitWebDriver. Usage: e2e/run.sh [BINARY] [test-file-filter...]
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
export VEXTRAL_BINARY="${1:-${VEXTRAL_BINARY:-$here/../build/debug/bin/vextral-desktop}}"
[ $# -gt 0 ] && shift
# WebKit's processes are not built with the sanitizers; the host's ASan run would report the
# leaks of GTK and WebKit's own one-time allocations, so leak checks are off here (unit tests
# keep them).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
exec timeout --kill-after=10 "${E2E_TIMEOUT:-300}" \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1300x24" \
  node --test-reporter=spec "$here/run.mjs" "$@"
