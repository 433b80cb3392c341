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
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "== stand-in engine function in the process (the service alone)"
start_server --standin
for c in 1 4 16; do load "$c" -d "${secs}s"; done
BENCH_LIMIT=1000 load 16 -d 60s >/dev/null
echo "  after warm-up:        $(memory)"
BENCH_LIMIT=10000 load 16 -d 300s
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
b64=$(base64 -w0 "$picture")
printf 'lang=en-US&b64=%s' "$(printf '%s' "$b64" | sed 's/+/%2B/g; s#/#%2F#g; s/=/%3D/g')" >"$tmp/body"
: >"$tmp/direct"
for i in 1 2 3 4 5 6 7 8 9 10 11; do
  t0=$(date +%s%N)
  "$bin/ocr" -l en-US -d "data:image/png;base64,$b64" >/dev/null
  t1=$(date +%s%N)
  [ "$i" = 1 ] || echo $(((t1 - t0) / 1000)) >>"$tmp/direct"  # the first run warms the caches
done
direct_ms=$(median <"$tmp/direct" | awk '{ printf "%.2f", $1 / 1000 }')
start_server
BENCH_BODY_FILE="$tmp/body"
export BENCH_BODY_FILE
BENCH_LIMIT=1 load 1 -d 60s >/dev/null
line=$(BENCH_LIMIT=10 load 1 -d 120s)
echo "$line"
service_ms=$(echo "$line" | sed 's/.*p50_ms=\([0-9.]*\).*/\1/')
echo "  engine alone p50 ${direct_ms} ms, through the service p50 ${service_ms} ms," \
  "overhead ratio $(awk -v s="$service_ms" -v d="$direct_ms" 'BEGIN { printf "%.3f", s / d }')"
for c in 4 16; do load "$c" -d "$((secs * 3))s"; done
echo "  $(memory)"
stop_server
