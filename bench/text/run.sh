#!/bin/sh
# The text page benchmark (text_page.mjs) on a virtual display in its own session bus, the whole
# run (driver, host, web processes, engines and the reference engine runs) bound to the same CPUs.
# Usage: bench/text/run.sh [BINARY]; BENCH_CPUS (default 1) names the CPUs, BENCH_ONLY=pdf|photos|board|resolution
# runs one part. The inputs are made on first use in build/bench-text (fixtures.sh).
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
export VEXTRAL_BINARY="${1:-${VEXTRAL_BINARY:-$here/../../build/bench-shell/bin/vextral-desktop}}"
fixtures="${BENCH_FIXTURES:-$here/../../build/bench-text}"
"$here/fixtures.sh" "$fixtures"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# Sanitizer builds: the same suppression as the end-to-end run (e2e/ubsan.supp).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-suppressions=$here/../../e2e/ubsan.supp:print_stacktrace=1}"
export LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
exec timeout --kill-after=10 "${BENCH_TIMEOUT:-1800}" taskset -c "${BENCH_CPUS:-1}" \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1300x24" \
  node "$here/text_page.mjs" "$fixtures"
