#!/bin/sh
# Page benchmarks in the real application, on a virtual display in its own session bus:
# table_render.mjs (table results in the main window, the default) or, with BENCH_SCRIPT=weight.mjs,
# what the pages weigh in the web process (a second binary as the reference).
# Usage: bench/pages/run.sh [BINARY] [RUNS]
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
export VEXTRAL_BINARY="${1:-${VEXTRAL_BINARY:-$here/../../build/release/bin/vextral-desktop}}"
[ $# -gt 0 ] && shift
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-suppressions=$here/../../e2e/ubsan.supp:print_stacktrace=1}"
export LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
exec timeout --kill-after=10 "${BENCH_TIMEOUT:-600}" \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1300x24" \
  node "$here/${BENCH_SCRIPT:-table_render.mjs}" "$@"
