#!/usr/bin/python3
"""Draws the application icon from one list of shapes: the scalable icon (SVG) and the PNG sizes
of the hicolor theme under packaging/icons/, plus assets/images/app_icon.png. Needs python3-pil.

A rounded blue tile with a selection frame around three text lines, on a 256-unit grid.
Run it again after changing SHAPES and commit the files it writes."""
from pathlib import Path

from PIL import Image, ImageDraw

BLUE = "#2F6FEB"
WHITE = "#FFFFFF"
# (x, y, width, height, corner radius, colour) on the 256-unit grid
SHAPES = [
    (8, 8, 240, 240, 48, BLUE),
    # the selection frame's four corners
    (56, 56, 44, 10, 0, WHITE), (56, 56, 10, 44, 0, WHITE),
    (156, 56, 44, 10, 0, WHITE), (190, 56, 10, 44, 0, WHITE),
    (56, 190, 44, 10, 0, WHITE), (56, 156, 10, 44, 0, WHITE),
    (156, 190, 44, 10, 0, WHITE), (190, 156, 10, 44, 0, WHITE),
    # three text lines
    (88, 94, 80, 14, 7, WHITE), (88, 121, 80, 14, 7, WHITE), (88, 148, 52, 14, 7, WHITE),
]
SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
SUPERSAMPLE = 8

root = Path(__file__).resolve().parent.parent
icons = root / "packaging" / "icons" / "hicolor"


def svg():
    rects = "\n".join(
        f'  <rect x="{x}" y="{y}" width="{w}" height="{h}"' + (f' rx="{r}"' if r else "") + f' fill="{c}"/>'
        for x, y, w, h, r, c in SHAPES
    )
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">\n'
            f"{rects}\n</svg>\n")


def png(size):
    scale = size * SUPERSAMPLE / 256
    big = Image.new("RGBA", (size * SUPERSAMPLE,) * 2, (0, 0, 0, 0))
    draw = ImageDraw.Draw(big)
    for x, y, w, h, r, c in SHAPES:
        box = [x * scale, y * scale, (x + w) * scale - 1, (y + h) * scale - 1]
        draw.rounded_rectangle(box, radius=r * scale, fill=c)
    return big.resize((size, size), Image.LANCZOS)


(icons / "scalable" / "apps").mkdir(parents=True, exist_ok=True)
(icons / "scalable" / "apps" / "vextral-desktop.svg").write_text(svg())
for size in SIZES:
    folder = icons / f"{size}x{size}" / "apps"
    folder.mkdir(parents=True, exist_ok=True)
    png(size).save(folder / "vextral-desktop.png", optimize=True)
png(256).save(root / "assets" / "images" / "app_icon.png", optimize=True)
