#!/bin/sh
# The capture benchmark (run.mjs) on a virtual display in its own session bus, everything (host,
# web processes, engines, the reference engine runs) bound to the same CPUs.
# Usage: bench/capture/run.sh [BUILD_BIN_DIR]; BENCH_CPUS (default 0,1) names the CPUs.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
bin="${1:-$here/../../build/bench-shell/bin}"
export LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
exec timeout --kill-after=10 "${BENCH_TIMEOUT:-1200}" taskset -c "${BENCH_CPUS:-0,1}" \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1200x24" \
  node "$here/run.mjs" "$bin/vextral-desktop" "$bin/ocr" "$bin/clipboard_watch"
