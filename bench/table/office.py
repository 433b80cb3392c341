"""Table pictures made by another program: spreadsheets printed by LibreOffice.

The sheets in sheets/*.fods (written by make_sheets.py, or edited by hand in LibreOffice) are
printed to PDF by LibreOffice's headless conversion, rasterised by poppler's pdftoppm and cut to
the table, then left as they are or degraded with ImageMagick:

    screen   96 dpi, as a screenshot of the sheet on a monitor
    scan     200 dpi on tinted paper, a slight skew, blur, sensor noise and a low JPEG quality
    photo    150 dpi seen at an angle by a camera, a lamp lighting one corner, blur, noise, JPEG
    phone    150 dpi held in the hand: a stronger perspective (the far edge an eighth narrower),
             a slight turn, the shadow of the phone across one side, more blur and JPEG

The expected grid is read from the spreadsheet file itself (rows, merged ranges and the text of
every cell), not from anything this project draws or reads. The pictures are cached in
$XDG_CACHE_HOME/vextral-bench-table, keyed by this file and the sheets, so LibreOffice runs only
when one of them changes.
"""

import glob
import hashlib
import os
import subprocess
import tempfile
import xml.etree.ElementTree as ET

from PIL import Image, ImageOps

HERE = os.path.dirname(os.path.abspath(__file__))
SHEETS = os.path.join(HERE, "sheets")
LOOKS = {"screen": 96, "scan": 200, "photo": 150, "phone": 150}

NS = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
      "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
      "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0"}


def _attribute(element, prefix, name, default=None):
    return element.get("{" + NS[prefix] + "}" + name, default)


def _paragraph_text(p):
    """A paragraph's text with text:s (spaces) and text:tab expanded."""
    out = [p.text or ""]
    for child in p:
        tag = child.tag.split("}")[1]
        if tag == "s":
            out.append(" " * int(_attribute(child, "text", "c", "1")))
        elif tag == "tab":
            out.append("\t")
        else:
            out.append(_paragraph_text(child))
        out.append(child.tail or "")
    return "".join(out)


def expected_grid(path):
    """The first sheet's used range as the benchmark's grid: every cell that starts a range,
    with its spans and its shown text (paragraphs joined by new lines)."""
    root = ET.parse(path).getroot()
    sheet = root.find(".//table:table", NS)
    cells, columns, r = [], 0, 0
    for row in sheet.iter("{" + NS["table"] + "}table-row"):
        c = 0
        for cell in row:
            tag = cell.tag.split("}")[1]
            repeat = int(_attribute(cell, "table", "number-columns-repeated", "1"))
            if tag == "table-cell":
                text = "\n".join(_paragraph_text(p) for p in cell.findall("text:p", NS))
                spans = (int(_attribute(cell, "table", "number-rows-spanned", "1")),
                         int(_attribute(cell, "table", "number-columns-spanned", "1")))
                for k in range(repeat):
                    cells.append({"row": r, "column": c + k, "rowSpan": spans[0],
                                  "columnSpan": spans[1], "text": text})
            c += repeat
        columns = max(columns, c)
        r += 1
    return {"rows": r, "columns": columns, "cells": cells}


def languages(grid):
    chinese = any("\u4e00" <= ch <= "\u9fff" for cell in grid["cells"] for ch in cell["text"])
    return "zh-Hans,zh-Hant,en-US" if chinese else "en-US"


def run(argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=300)


def cut_to_table(png, margin):
    """The printed page cut to its ink and a white margin, as a screenshot of the table is."""
    image = Image.open(png).convert("L")
    box = ImageOps.invert(image).point(lambda v: 255 if v > 16 else 0).getbbox()
    if box is None:
        raise RuntimeError(f"{png}: LibreOffice printed an empty page")
    left, top, right, bottom = box
    image = image.crop((max(0, left - margin), max(0, top - margin),
                        min(image.width, right + margin), min(image.height, bottom + margin)))
    image.save(png)
    return image.size


def photograph(page_png, out_png, corners, shading, blur, seed, attenuate, quality):
    """A camera's view of the page: `corners` moved by perspective, lit by `shading` (grey levels
    at the four corners), blurred, with sensor noise and JPEG."""
    jpeg = out_png + ".jpg"
    run(["convert", page_png, "-virtual-pixel", "white", "-distort", "Perspective", corners,
         "(", "+clone", "-sparse-color", "Barycentric", shading, ")",
         "-compose", "Multiply", "-composite", "-blur", blur,
         "-seed", seed, "-attenuate", attenuate, "+noise", "Gaussian",
         "-colorspace", "Gray", "-quality", quality, jpeg])
    run(["convert", jpeg, out_png])


def degrade(look, page_png, out_png, size):
    """ImageMagick's versions of a scanner's and a camera's faults, seeded so runs agree."""
    w, h = size
    if look == "screen":
        run(["convert", page_png, "-colorspace", "Gray", out_png])
    elif look == "scan":
        jpeg = out_png + ".jpg"
        run(["convert", page_png, "-background", "white", "-rotate", "0.6", "+repage",
             "-blur", "0x0.7", "+level", "10%,90%", "-seed", "3", "-attenuate", "0.6",
             "+noise", "Gaussian", "-colorspace", "Gray", "-quality", "40", jpeg])
        run(["convert", jpeg, out_png])
    elif look == "photo":
        # The camera looks from below and to the left, a lamp lights one corner.
        photograph(page_png, out_png,
                   f"0,0 {w // 60},{h // 30} {w},0 {w - w // 40},{h // 50} "
                   f"{w},{h} {w - w // 30},{h - h // 40} 0,{h} {w // 50},{h - h // 60}",
                   f"0,0 gray98 {w},0 gray85 0,{h} gray78 {w},{h} gray55",
                   blur="0x0.9", seed="5", attenuate="0.4", quality="75")
    elif look == "phone":
        # Held above the page's near edge and turned a little: the far edge an eighth narrower,
        # the phone's shadow over the near left corner.
        photograph(page_png, out_png,
                   f"0,0 {w // 16},{h // 12} {w},0 {w - w // 16},{h // 20} "
                   f"{w},{h} {w - w // 60},{h - h // 30} 0,{h} {w // 50},{h}",
                   f"0,0 gray95 {w},0 gray90 0,{h} gray60 {w},{h} gray88",
                   blur="0x1.2", seed="7", attenuate="0.5", quality="60")
    else:
        raise ValueError(look)


def sheet_paths():
    return sorted(glob.glob(os.path.join(SHEETS, "*.fods")))


def cache_dir():
    digest = hashlib.sha256()
    for path in [os.path.abspath(__file__)] + sheet_paths():
        with open(path, "rb") as f:
            digest.update(f.read())
    base = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    return os.path.join(base, "vextral-bench-table", digest.hexdigest()[:16])


def render_all(folder):
    """Prints every sheet in one LibreOffice run and makes each look of it."""
    with tempfile.TemporaryDirectory() as tmp:
        # A private profile: another LibreOffice of the same user must not take the conversion.
        profile = "file://" + os.path.join(tmp, "profile")
        run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
             "--outdir", tmp, *sheet_paths()])
        for path in sheet_paths():
            stem = os.path.splitext(os.path.basename(path))[0]
            for look, dpi in LOOKS.items():
                page = os.path.join(tmp, f"{stem}-{look}")
                run(["pdftoppm", "-r", str(dpi), "-gray", "-png", "-singlefile", "-f", "1", "-l",
                     "1", os.path.join(tmp, stem + ".pdf"), page])
                size = cut_to_table(page + ".png", margin=dpi // 6)
                degrade(look, page + ".png", os.path.join(folder, f"office-{stem}-{look}.png"),
                        size)


def pictures():
    """(name, look, languages, picture, expected grid) of every sheet in every look."""
    folder = cache_dir()
    names = [os.path.splitext(os.path.basename(p))[0] for p in sheet_paths()]
    if not all(os.path.exists(os.path.join(folder, f"office-{n}-{look}.png"))
               for n in names for look in LOOKS):
        os.makedirs(folder, exist_ok=True)
        render_all(folder)
    out = []
    for path, name in zip(sheet_paths(), names):
        grid = expected_grid(path)
        for look in LOOKS:
            image = Image.open(os.path.join(folder, f"office-{name}-{look}.png"))
            image.load()
            out.append((f"office-{name}-{look}", look, languages(grid), image, grid))
    return out
