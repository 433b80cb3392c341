#!/bin/sh
# --capture to text on the clipboard in the headless Wayland session of the end-to-end suite,
# against the engine alone (capture.mjs). Usage: bench/wayland/run.sh [BINARY] [RUNS]
# Results: build/e2e-out/wayland/bench-capture.json.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
binary="${1:-$here/../../build/bench-shell/bin/vextral-desktop}"
[ $# -gt 0 ] && shift
VEXTRAL_WL_SCRIPT="$here/capture.mjs" E2E_TIMEOUT="${BENCH_TIMEOUT:-1200}" \
  exec "$here/../../e2e/wayland/run.sh" "$binary" "$@"
