"""Document pictures for the engine benchmark, made unlike our screenshots.

Screenshots in pictures.py are drawn with Pillow straight onto pixels. These pages are typeset by
LibreOffice (flat ODF documents with Liberation, DejaVu and Noto Serif CJK fonts, real paragraph
layout and columns), rasterised by poppler's pdftoppm at scanner resolutions and degraded with
ImageMagick the way scanners and phone cameras degrade pages: thresholding to one bit with salt
noise and skew, JPEG artefacts, perspective, uneven light and blur. Two real pictures that nobody
here made come from Debian's python3-skimage (real/README.md).

The pages are cached in $XDG_CACHE_HOME/vextral-bench-engine, keyed by this file's content, so
LibreOffice runs only when a page changes.
"""

import hashlib
import json
import os
import subprocess
import tempfile
from html import escape

from PIL import Image

from pictures import Picture

HERE = os.path.dirname(os.path.abspath(__file__))
REAL = os.path.join(HERE, "real")

MULTILINGUAL = [
    "A (swift) [grey] {cat} leaps! Past the $12,345.67 <sleepy> #42 hen & goat/sheep, "
    "while 7.5% of mail to info@example.net is junk.",
    "Die ‚flinke‘ graue Katze springt über den müden Hund.",
    "Le chat gris «agile» bondit par-dessus le chien fatigué.",
    "Il gatto grigio svelto salta sopra il cane stanco.",
    "El gato gris ágil salta sobre el perro cansado.",
    "O gato cinzento ágil salta por cima do cão cansado.",
    "Då läser vi 15 sidor om dagen – œuvre, façade, naïve, Ærø.",
]

ENGLISH = [
    "Offline recognition reads every page on this computer, so a scanned contract or a "
    "photographed receipt never travels over the network. The engine looks at each picture "
    "before reading it and prepares it the way its kind needs: screenshots are inverted and "
    "enlarged, while scans are read as they are.",
    "A page photographed under a desk lamp is darker at one corner than at the other, and the "
    "camera rarely looks at it straight. Both faults are mended before recognition; neither "
    "should cost a single character of the text.",
    "Invoice 2024-0173, due on 15 March: 3 items at $48.50, shipping $7.25, total $152.75 "
    "(VAT 19% included). Questions go to accounts@example.com or +44 20 7946 0958.",
]

SMALL_PRINT = [
    "Terms of use. The licence granted here is personal, non-exclusive and non-transferable. "
    "You may install the program on up to three computers that you own or control, provided "
    "that it is used by one person at a time. Copies made for backup are allowed.",
    "Warranty. The program is provided as is, without warranty of any kind, express or implied, "
    "including but not limited to the warranties of merchantability and fitness for a "
    "particular purpose. In no event shall the authors be liable for any claim or damages.",
    "Privacy. Pictures recognised offline are never uploaded. Settings are kept in a file in "
    "your home folder; deleting that file restores every default.",
]

COLUMNS_LEFT = [
    "Scanning at three hundred dots per inch keeps the strokes of ordinary body text several "
    "pixels wide, which is what recognisers are trained on. Lower resolutions blur the letters "
    "into one another.",
    "Newspapers and journals set their text in two or three columns, and a reader goes down the "
    "first column before starting the second.",
]
COLUMNS_RIGHT = [
    "A recogniser that reads straight across the page mixes the columns line by line and turns "
    "the article into nonsense, even when every single word is right.",
    "The gap between columns is much wider than the space between words, which is how a layout "
    "analysis tells them apart.",
]

CHINESE_SCAN = [
    "离线识别在本机完成，扫描的合同和拍摄的收据都不会离开这台电脑。",
    "识别之前，程序会先判断图片的种类：截图需要反色和放大，扫描件则保持原样。",
    "在台灯下拍摄的页面一角较暗，相机也很少正对纸面，这些问题都会在识别前得到处理。",
]


class Doc:
    """One page: paragraphs (one list per column) typeset by LibreOffice, then degraded."""

    def __init__(self, name, langs, columns, font, size_pt, width_in, height_in, dpi, degrade,
                 margin_in=0.4, bold=False, threshold=55):
        self.name, self.langs, self.columns, self.font, self.size_pt = name, langs, columns, font, size_pt
        self.width_in, self.height_in, self.dpi, self.degrade = width_in, height_in, dpi, degrade
        self.margin_in, self.bold, self.threshold = margin_in, bold, threshold

    def truth(self):
        return "\n".join(p.removeprefix("# ") for column in self.columns for p in column)


# name, languages, paragraphs per column, font, size, page inches, dpi, degradation
DOCS = [
    # A bold face scanned at a low resolution and thresholded dark: heavy glyphs with closed bowls.
    Doc("scan_1bit", "fr-FR", [MULTILINGUAL], "Liberation Sans", 12, 6.8, 3.2, 150, "bilevel",
        bold=True, threshold=70),
    Doc("scan_1bit_serif", "fr-FR", [MULTILINGUAL], "Liberation Serif", 12, 6.8, 3.2, 300,
        "bilevel"),
    Doc("scan_clean", "en-US", [["# Offline recognition"] + ENGLISH[:2]], "Liberation Serif", 11,
        6.5, 3.4, 300, "clean"),
    Doc("scan_jpeg", "en-US", [["# Scanned pages"] + ENGLISH], "DejaVu Serif", 10, 6.5, 4.2, 300,
        "grey_jpeg"),
    Doc("photo_page", "en-US", [ENGLISH[:2]], "Liberation Sans", 12, 6.5, 3.2, 200, "photo"),
    Doc("small_print", "en-US", [SMALL_PRINT], "Liberation Sans", 7, 6.0, 2.2, 200, "grey_jpeg"),
    Doc("two_columns", "en-US", [COLUMNS_LEFT, COLUMNS_RIGHT], "Liberation Serif", 10, 6.5, 3.0,
        300, "bilevel"),
    Doc("scan_chinese", "zh-Hans,zh-Hant,en-US", [CHINESE_SCAN], "Noto Serif CJK SC", 12, 6.5,
        2.4, 300, "grey_jpeg"),
]

FODT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="F" svg:font-family="'{font}'"
  xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"/>
</office:font-face-decls>
<office:styles>
 <style:style style:name="Standard" style:family="paragraph">
  <style:paragraph-properties fo:margin-bottom="{gap}pt" fo:text-align="start"/>
  <style:text-properties style:font-name="F" fo:font-size="{size}pt"
   style:font-name-asian="F" style:font-size-asian="{size}pt" fo:hyphenate="false"
   fo:language="zxx" fo:country="none"/>
 </style:style>
</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="L">
  <style:page-layout-properties fo:page-width="{width}in" fo:page-height="{height}in"
   fo:margin-top="{margin}in" fo:margin-bottom="{margin}in" fo:margin-left="{margin}in"
   fo:margin-right="{margin}in"/>
 </style:page-layout>
 <style:style style:name="Cols" style:family="section">
  <style:section-properties>
   <style:columns fo:column-count="{count}" fo:column-gap="0.35in"/>
  </style:section-properties>
 </style:style>
 <style:style style:name="Head" style:family="paragraph" style:parent-style-name="Standard">
  <style:text-properties fo:font-size="{head}pt" fo:font-weight="bold" style:font-size-asian="{head}pt"
   style:font-weight-asian="bold"/>
 </style:style>
 <style:style style:name="Bold" style:family="paragraph" style:parent-style-name="Standard">
  <style:text-properties fo:font-weight="bold" style:font-weight-asian="bold"/>
 </style:style>
 <style:style style:name="Break" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:break-before="column"/>
 </style:style>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="L"/>
</office:master-styles>
<office:body><office:text>
<text:section text:style-name="Cols" text:name="S">
{paragraphs}
</text:section>
</office:text></office:body></office:document>
"""


def fodt(doc):
    paragraphs = []
    for index, column in enumerate(doc.columns):
        for k, text in enumerate(column):
            style = "Break" if index > 0 and k == 0 else "Bold" if doc.bold else "Standard"
            if text.startswith("# "):
                style, text = "Head", text[2:]
            paragraphs.append(f'<text:p text:style-name="{style}">{escape(text, quote=False)}</text:p>')
    return FODT.format(font=doc.font, size=doc.size_pt, head=doc.size_pt * 2, gap=doc.size_pt * 0.6, width=doc.width_in,
                       height=doc.height_in, margin=doc.margin_in, count=len(doc.columns),
                       paragraphs="\n".join(paragraphs))


def run(argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def degrade(doc, page_png, out_png):
    """ImageMagick's versions of a scanner's and a camera's faults, seeded so runs agree."""
    w = int(doc.width_in * doc.dpi)
    h = int(doc.height_in * doc.dpi)
    if doc.degrade == "clean":
        run(["convert", page_png, "-colorspace", "Gray", out_png])
    elif doc.degrade == "bilevel":
        # A small skew, a threshold to one bit, and salt and pepper specks.
        run(["convert", page_png, "-background", "white", "-rotate", "0.7", "+repage",
             "-seed", "7", "-attenuate", "0.25", "+noise", "Impulse",
             "-threshold", f"{doc.threshold}%", "-type", "bilevel", out_png])
    elif doc.degrade == "grey_jpeg":
        # Paper tint, sensor noise, a slight skew and a low JPEG quality.
        jpeg = out_png + ".jpg"
        run(["convert", page_png, "-background", "white", "-rotate", "-0.4", "+repage",
             "-blur", "0x0.6", "+level", "12%,93%", "-seed", "11", "-attenuate", "0.6",
             "+noise", "Gaussian", "-colorspace", "Gray", "-quality", "35", jpeg])
        run(["convert", jpeg, out_png])
    elif doc.degrade == "photo":
        # The camera looks at the page from below and to the left, a lamp lights one corner.
        src = f"0,0 0,0 {w},0 {w - w // 30},{h // 25} {w},{h} {w - w // 18},{h - h // 40} 0,{h} {w // 40},{h}"
        jpeg = out_png + ".jpg"
        run(["convert", page_png, "-virtual-pixel", "white", "-distort", "Perspective", src,
             "(", "+clone", "-sparse-color", "Barycentric",
             f"0,0 gray97 {w},0 gray80 0,{h} gray70 {w},{h} gray38", ")",
             "-compose", "Multiply", "-composite", "-blur", "0x1.1",
             "-seed", "5", "-attenuate", "0.4", "+noise", "Gaussian",
             "-fill", "#e8d8b0", "-colorize", "8%", "-quality", "80", jpeg])
        run(["convert", jpeg, out_png])
    else:
        raise ValueError(doc.degrade)


def cache_dir():
    with open(os.path.abspath(__file__), "rb") as f:
        key = hashlib.sha256(f.read()).hexdigest()[:16]
    base = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    return os.path.join(base, "vextral-bench-engine", key)


def render_all(folder, docs=DOCS, extension=".png"):
    """Typesets every page in one LibreOffice run and degrades each one."""
    with tempfile.TemporaryDirectory() as tmp:
        sources = []
        for doc in docs:
            path = os.path.join(tmp, doc.name + ".fodt")
            with open(path, "w", encoding="utf-8") as f:
                f.write(fodt(doc))
            sources.append(path)
        # A private profile: another LibreOffice of the same user must not take the conversion.
        profile = "file://" + os.path.join(tmp, "profile")
        run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
             "--outdir", tmp, *sources])
        for doc in docs:
            stem = os.path.join(tmp, doc.name)
            run(["pdftoppm", "-r", str(doc.dpi), "-gray", "-png", "-singlefile", stem + ".pdf", stem])
            degrade(doc, stem + ".png", os.path.join(folder, doc.name + extension))
            with open(os.path.join(folder, doc.name + ".json"), "w", encoding="utf-8") as f:
                json.dump({"langs": doc.langs, "truth": doc.truth()}, f, ensure_ascii=False)


def real_pictures():
    out = []
    for name, langs in (("bilevel_text", "en-US"), ("photographed_page", "en-US")):
        with open(os.path.join(REAL, name + ".txt"), encoding="utf-8") as f:
            truth = f.read()
        out.append(Picture(name, langs, "document", Image.open(os.path.join(REAL, name + ".png")),
                           truth=truth))
    return out


def all_documents():
    folder = cache_dir()
    if not all(os.path.exists(os.path.join(folder, d.name + ".json")) for d in DOCS):
        os.makedirs(folder, exist_ok=True)
        render_all(folder)
    out = real_pictures()
    for doc in DOCS:
        with open(os.path.join(folder, doc.name + ".json"), encoding="utf-8") as f:
            meta = json.load(f)
        image = Image.open(os.path.join(folder, doc.name + ".png"))
        image.load()
        out.append(Picture(doc.name, meta["langs"], "document", image, truth=meta["truth"]))
    return out
