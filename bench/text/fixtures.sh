#!/bin/sh
# Inputs of the text page benchmark, made on this machine with Debian's tools into DIR:
# - pdf20.pdf: twenty pages of text: fourteen typeset by LibreOffice in six fonts and sizes, and six
#   "scanned" pages (the typeset pages printed to pictures, turned a little, blurred, given noise
#   and a grey paper tone, put back into a PDF as images);
# - photos/photo_NN.jpg: fifty 4000x3000 (12-megapixel) photographs: sky, ground and a lit sign with
#   text, each with its own noise, light and number, so that no two are the same picture.
# Usage: fixtures.sh DIR
set -eu
dir="$1"
mkdir -p "$dir/pages" "$dir/photos"
cd "$dir"

fonts="Liberation Serif|Liberation Sans|DejaVu Sans Mono|Noto Sans|DejaVu Serif|Liberation Sans Narrow"
sizes="11 12 13 10 12 14"
words="The committee met on Tuesday to review the quarterly figures. Revenue rose by 4.2 percent while costs fell slightly, and the board approved the new budget for 2026. Several members asked for a clearer account of the travel expenses, which had doubled since last spring. The chair promised a written report before the next meeting on the 14th of March."
if [ ! -f pdf20.pdf ]; then
  for n in $(seq 1 14); do
    i=$(( (n - 1) % 6 + 1 ))
    font=$(echo "$fonts" | cut -d'|' -f$i)
    size=$(echo "$sizes" | cut -d' ' -f$i)
    body=""
    for p in 1 2 3 4 5 6; do body="$body<text:p text:style-name=\"P\">$n.$p $words</text:p>"; done
    cat > "pages/p$n.fodt" <<DOC
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="F" svg:font-family="'$font'" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"/></office:font-face-decls>
<office:automatic-styles><style:style style:name="P" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.3cm"/><style:text-properties style:font-name="F" fo:font-size="${size}pt"/></style:style></office:automatic-styles>
<office:body><office:text>$body</office:text></office:body></office:document>
DOC
  done
  soffice --headless --convert-to pdf --outdir pages pages/p*.fodt > /dev/null 2>&1
  for n in 15 16 17 18 19 20; do
    src=$((n - 14))
    pdftoppm -r 150 -gray -singlefile -png "pages/p$src.pdf" "pages/scan$n"
    convert "pages/scan$n.png" -rotate "0.$n" -blur 0x0.6 -attenuate 0.6 +noise Gaussian \
      -fill '#e8e4da' -tint 40 -quality 80 "pages/scan$n.jpg"
    /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2], resolution=150)' \
      "pages/scan$n.jpg" "pages/p$n.pdf"
  done
  pdfunite $(for n in $(seq 1 20); do printf 'pages/p%s.pdf ' "$n"; done) pdf20.pdf
fi

if [ ! -f photos/photo_50.jpg ]; then
  rm -f photos/*.jpg
  convert -size 4000x3000 gradient:'#6fa8dc-#f6f0e0' \
    \( -size 4000x1200 plasma:'#5a7d3a-#2e4a1e' \) -gravity south -composite \
    -fill '#203040' -draw 'rectangle 1300,900 2700,1700' \
    -fill '#f4f1de' -font DejaVu-Sans-Bold -pointsize 150 -annotate +0-350 'OPEN DAILY' \
    -attenuate 0.4 +noise Gaussian -quality 92 photos/base.jpg
  for n in $(seq -w 1 50); do
    convert photos/base.jpg -modulate $((90 + ${n#0} % 20)),100,100 \
      -fill '#f4f1de' -font DejaVu-Sans -pointsize 110 -gravity center -annotate +0+100 "Gate $n" \
      -quality 90 "photos/photo_$n.jpg"
  done
  rm photos/base.jpg
fi
