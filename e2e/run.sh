#!/bin/sh
# End-to-end tests of the real application, driven through WebKitWebDriver. Each test file runs
# on a virtual X display and a session bus of its own, so that a host left over from one file can
# never own the tray, the bus names or the screen of the next.
# Usage: e2e/run.sh [BINARY] [test-file-filter...]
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

# The whole run is bounded by E2E_TIMEOUT seconds: the script runs itself again under timeout.
if [ -z "${VEXTRAL_E2E_BOUNDED:-}" ]; then
  export VEXTRAL_E2E_BOUNDED=1
  exec timeout --kill-after=10 "${E2E_TIMEOUT:-300}" "$0" "$VEXTRAL_BINARY" "$@"
fi

files=""
for path in "$here"/tests/*.test.mjs; do
  name="$(basename "$path")"
  if [ $# -gt 0 ]; then
    match=""
    for filter in "$@"; do
      case "$name" in *"$filter"*) match=1 ;; esac
    done
    [ -n "$match" ] || continue
  fi
  files="$files $name"
done
[ -n "$files" ] || { echo "e2e: no test file matches: $*" >&2; exit 1; }

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
passed=0
failed=0
status=0
for name in $files; do
  echo "# $name"
  # node exits non-zero when a test failed; the counts come from its closing lines.
  if ! dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1300x24" \
    node --test-reporter=spec "$here/run.mjs" "$name" >"$log" 2>&1; then
    status=1
  fi
  cat "$log"
  pass="$(sed -n 's/^ℹ pass \([0-9]*\)$/\1/p' "$log" | tail -n 1)"
  fail="$(sed -n 's/^ℹ fail \([0-9]*\)$/\1/p' "$log" | tail -n 1)"
  cancelled="$(sed -n 's/^ℹ cancelled \([0-9]*\)$/\1/p' "$log" | tail -n 1)"
  # A test cancelled because its setup failed counts as failed.
  [ -n "$fail" ] && fail=$((fail + ${cancelled:-0}))
  # A file that died before its runner summed up counts as one failure.
  if [ -z "$pass" ] || [ -z "$fail" ]; then
    pass="${pass:-0}"
    fail=1
    status=1
  fi
  passed=$((passed + pass))
  failed=$((failed + fail))
done
echo "e2e: $passed passed, $failed failed"
exit "$status"
