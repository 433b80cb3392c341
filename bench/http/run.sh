#!/bin/sh
# Load benchmark of the upload service on loopback (see README.md).
#   bench/http/run.sh BUILD_DIR [SECONDS]
# BUILD_DIR is a build configured with -DVEXTRAL_BUILD_BENCH=ON (Release for real figures);
# SECONDS bounds each wrk run (default 10).
set -eu
build=$(cd "${1:?usage: run.sh BUILD_DIR [SECONDS]}" && pwd)
secs=${2:-10}
bin="$build/bin"
here=$(cd "$(dirname "$0")" && pwd)
picture="$here/../../tests/server/fixtures/paragraph.png"
tmp=$(mktemp -d)
server=""
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

start_server() {
  "$bin/http_bench_server" "$@" >"$tmp/port" &
  server=$!
  while [ ! -s "$tmp/port" ]; do sleep 0.05; done
  port=$(cat "$tmp/port")
}
stop_server() {
  kill "$server"
  wait "$server" || true
  server=""
  rm -f "$tmp/port"
}
memory() { awk '/^VmRSS|^VmHWM/ { printf "%s %d MiB  ", $1, $2 / 1024 }' "/proc/$server/status"; }
# load CONNECTIONS [wrk options]: one wrk run; prints its BENCH line.
load() {
  c=$1
  shift
  threads=$((c < 2 ? c : 2))
  wrk -t"$threads" -c"$c" --timeout 120s --latency -s "$here/post.lua" "$@" \
    "http://127.0.0.1:$port" | grep '^BENCH' | sed "s/^BENCH/  clients=$c/"
}

echo "== stand-in engine function in the process (the service alone)"
start_server --standin
for c in 1 4 16; do load "$c" -d "${secs}s"; done
BENCH_LIMIT=1000 load 16 -d 5s >/dev/null
echo "  after warm-up:        $(memory)"
# Bounded by count (10000 per wrk thread); its rps is diluted by the time bound and not a figure.
BENCH_LIMIT=10000 load 16 -d 30s | sed 's/ rps=.*//'
echo "  after 20000 requests: $(memory)"
stop_server

echo "== stand-in engine program (the service plus one process per request)"
VEXTRAL_OCR_PATH="$bin/standin_ocr"
export VEXTRAL_OCR_PATH
start_server
for c in 1 4 16; do load "$c" -d "${secs}s"; done
echo "  $(memory)"
stop_server
unset VEXTRAL_OCR_PATH

if [ ! -x "$bin/ocr" ]; then
  echo "== real engine: no $bin/ocr, skipped"
  exit 0
fi
echo "== real engine on $(basename "$picture")"
start_server
echo "  engine alone with the service's environment (OMP_THREAD_LIMIT=1):"
"$bin/http_overhead" "$bin/ocr" "$picture" "$port" 15
echo "  engine alone with its default threads:"
DIRECT_DEFAULT_THREADS=1 "$bin/http_overhead" "$bin/ocr" "$picture" "$port" 15
b64=$(base64 -w0 "$picture")
printf 'lang=en-US&b64=%s' "$(printf '%s' "$b64" | sed 's/+/%2B/g; s#/#%2F#g; s/=/%3D/g')" >"$tmp/body"
BENCH_BODY_FILE="$tmp/body"
export BENCH_BODY_FILE
for c in 1 4 16; do load "$c" -d "$((secs * 3))s"; done
echo "  $(memory)"
stop_server
