#!/bin/sh
# Draws the application icon (assets/images/app_icon.png, 256x256): a rounded tile with a
# selection frame around three text lines. Needs ImageMagick.
set -e
out="$(dirname "$0")/../assets/images/app_icon.png"
convert -size 256x256 xc:none \
  -fill '#2F6FEB' -draw 'roundrectangle 8,8 248,248 48,48' \
  -fill white \
  -draw 'rectangle 56,56 100,66' -draw 'rectangle 56,56 66,100' \
  -draw 'rectangle 156,56 200,66' -draw 'rectangle 190,56 200,100' \
  -draw 'rectangle 56,190 100,200' -draw 'rectangle 56,156 66,200' \
  -draw 'rectangle 156,190 200,200' -draw 'rectangle 190,156 200,200' \
  -draw 'roundrectangle 88,94 168,108 7,7' \
  -draw 'roundrectangle 88,121 168,135 7,7' \
  -draw 'roundrectangle 88,148 140,162 7,7' \
  -strip "PNG32:$out"
