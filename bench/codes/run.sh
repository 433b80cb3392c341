#!/bin/sh
# Decoding benchmark of the quick window's QR code and barcode reader (see run.mjs and
# make_pictures.py). Needs zint, ImageMagick, python3-qrcode and zxing-cpp-tools (the reference
# reader); the pictures are made once into build/bench-codes/ (delete it to make them again).
# Usage: bench/codes/run.sh [PER_FORMAT]
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../../build/bench-codes"
if [ ! -f "$out/manifest.json" ]; then
  /usr/bin/python3 "$here/make_pictures.py" "$out" --per-format "${1:-24}"
fi
exec node "$here/run.mjs" "$out"
