#!/usr/bin/env bash
# Draws the tray icons with ImageMagick: tray_icon.png (380x380, a light scan frame with text
# lines, readable on dark and light panels) and the busy animation tray_busy_01.png ..
# tray_busy_30.png (64x64, a coloured ring whose bright arc turns 12 degrees per frame).
# Re-run after changing the drawing; the PNGs are committed and compiled into the host.
set -euo pipefail
cd "$(dirname "$0")"
im() { convert "$@"; }
strip=(-depth 8 -strip -define png:exclude-chunks=date,time)

# Normal icon: four corner brackets and three text lines, light grey with a dark rim.
im -size 380x380 xc:none -fill none -stroke '#303030' -strokewidth 44 \
  -draw "stroke-linejoin round stroke-linecap round polyline 40,130 40,40 130,40" -draw "stroke-linejoin round stroke-linecap round polyline 250,40 340,40 340,130" \
  -draw "stroke-linejoin round stroke-linecap round polyline 40,250 40,340 130,340" -draw "stroke-linejoin round stroke-linecap round polyline 340,250 340,340 250,340" \
  -stroke '#303030' -strokewidth 40 -draw "stroke-linecap round line 110,140 270,140" -draw "stroke-linecap round line 110,200 270,200" \
  -draw "stroke-linecap round line 110,260 220,260" \
  -stroke '#e8e8e8' -strokewidth 28 \
  -draw "stroke-linejoin round stroke-linecap round polyline 40,130 40,40 130,40" -draw "stroke-linejoin round stroke-linecap round polyline 250,40 340,40 340,130" \
  -draw "stroke-linejoin round stroke-linecap round polyline 40,250 40,340 130,340" -draw "stroke-linejoin round stroke-linecap round polyline 340,250 340,340 250,340" \
  -strokewidth 24 -draw "stroke-linecap round line 110,140 270,140" -draw "stroke-linecap round line 110,200 270,200" \
  -draw "stroke-linecap round line 110,260 220,260" \
  "${strip[@]}" tray_icon.png

# Busy frames: a faint full ring under a bright 90-degree arc starting at the frame's angle.
for i in $(seq 1 30); do
  start=$(( (i - 1) * 12 - 90 ))
  end=$(( start + 90 ))
  im -size 64x64 xc:none -fill none \
    -stroke '#7fb08a' -strokewidth 8 -draw "circle 32,32 32,8" \
    -stroke '#2f8f4a' -strokewidth 8 -draw "arc 8,8 56,56 ${start},${end}" \
    "${strip[@]}" "$(printf 'tray_busy_%02d.png' "$i")"
done
