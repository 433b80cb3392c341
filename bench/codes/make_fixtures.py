"""The code pictures of the page test (ui/recognition/fixtures/codes/): one per format, a rotated
one, a blurred one, a photographed one, one with several codes and one with a wrong check digit.

Pictures of the decoding benchmark (make_pictures.py, seed 7, 24 per format), whose entries in
expected.json are kept when this script runs again:
- pdf417_photographed.jpg, picture 0078: a PDF417 under uneven light that only the second,
  global-threshold read finds;
- pdf417_slanted.jpg, picture 0093: a slanted PDF417 the reader locates but cannot decode until it
  is cut out and turned straight;
- pdf417_turned.jpg, picture 0048: a PDF417 at twenty degrees that only the turned picture reads;
- ean13_glare.jpg, picture 0109: an EAN-13 under glare that only the fixed threshold reads on
  enough scan lines;
- ean13_bad_check_photographed.jpg, picture 0058: a photographed EAN-13 with a wrong check digit
  that a turned copy under a fixed threshold misread as another valid number.

Usage: /usr/bin/python3 bench/codes/make_fixtures.py   (from the repository root; needs zint,
ImageMagick and python3-qrcode). Writes the JPEGs and expected.json beside them.
"""
import io
import json
import os
import random
import subprocess
import tempfile

from PIL import Image, ImageFilter, ImageOps

import make_pictures as mp

OUT = os.path.join(os.path.dirname(__file__), "../../ui/recognition/fixtures/codes")

# name -> (zint symbology, zint data, text the reader must show, format the reader names)
CODES = {
    "qrcode": (58, "https://example.com/vextral?q=1&r=2", "https://example.com/vextral?q=1&r=2", "QRCode"),
    "datamatrix": (71, "Data Matrix: lot 42 / 数据", "Data Matrix: lot 42 / 数据", "DataMatrix"),
    "aztec": (92, "Aztec ticket 7781", "Aztec ticket 7781", "Aztec"),
    "pdf417": (55, "PDF417 boarding pass DOE/JANE", "PDF417 boarding pass DOE/JANE", "PDF417"),
    "ean13": (13, "570926294250", "5709262942503", "EAN13"),
    "ean8": (13, "9638507", "96385074", "EAN8"),
    "upca": (34, "03600029145", "036000291452", "UPCA"),
    "upce": (37, "0123456", "01234565", "UPCE"),
    "code39": (8, "VEXTRAL-39", "VEXTRAL-39", "Code39"),
    "code93": (25, "CODE 93 TEST", "CODE 93 TEST", "Code93"),
    "code128": (20, "11001700250000000000000000000042", "11001700250000000000000000000042", "Code128"),
    "itf": (3, "1234567890", "1234567890", "ITF"),
    "codabar": (18, "A40156-1$B", "A40156-1$B", "Codabar"),
}


BENCHMARK_PICTURES = {"pdf417_photographed", "pdf417_slanted", "pdf417_turned", "ean13_glare",
                      "ean13_bad_check_photographed"}


def zint(symbology, data, tmp, *extra):
    out = os.path.join(tmp, "z.png")
    subprocess.run(["zint", "-b", str(symbology), "--scale", "2", "-o", out, "-d", data, *extra], check=True,
                   capture_output=True)
    return Image.open(out).convert("RGB")


def save(img, name, expected, entry, quality=85):
    img = ImageOps.expand(img, 24, "white")
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=quality)
    with open(os.path.join(OUT, name + ".jpg"), "wb") as f:
        f.write(buf.getvalue())
    expected[name] = entry


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = random.Random(5)
    with open(os.path.join(OUT, "expected.json")) as f:
        expected = {k: v for k, v in json.load(f).items() if k in BENCHMARK_PICTURES}
    with tempfile.TemporaryDirectory() as tmp:
        for name, (symbology, data, text, fmt) in CODES.items():
            save(zint(symbology, data, tmp), name, expected, {"text": text, "format": fmt})
        # Shift_JIS bytes in byte mode without an ECI, as many Japanese generators write them.
        sjis = os.path.join(tmp, "sjis.bin")
        with open(sjis, "wb") as f:
            f.write("日本語のテキスト、Shift_JIS".encode("shift_jis"))
        out = os.path.join(tmp, "q.png")
        subprocess.run(["zint", "-b", "58", "--binary", "--scale", "3", "-o", out, "-i", sjis], check=True, capture_output=True)
        save(Image.open(out).convert("RGB"), "qrcode_shift_jis", expected, {"text": "日本語のテキスト、Shift_JIS", "format": "QRCode"})
        qr = zint(58, "rotated by thirty degrees", tmp)
        qr = qr.resize((qr.width * 2, qr.height * 2), Image.NEAREST)
        save(qr.rotate(30, expand=True, fillcolor="white"), "qrcode_rotated", expected,
             {"text": "rotated by thirty degrees", "format": "QRCode"})
        ean = zint(13, "400638133393", tmp)
        ean = ean.resize((ean.width * 2, ean.height * 2), Image.BILINEAR).filter(ImageFilter.GaussianBlur(1.6))
        save(ean, "ean13_blurred", expected, {"text": "4006381333931", "format": "EAN13"})
        code = zint(20, "PHOTO-128-0042", tmp)
        photo = mp.photographed(code, rng, tmp, rough=False)
        photo.thumbnail((760, 760))
        save(photo, "code128_photographed", expected, {"text": "PHOTO-128-0042", "format": "Code128"}, quality=70)
        bad = mp.drawn_ean("5709262942504", 3)  # the check digit is 3
        save(bad, "ean13_bad_check", expected, {"text": None})
        # Three codes in a row: the middle one is the result, the other two are counted.
        parts = [zint(58, "left code", tmp), zint(20, "MIDDLE-128", tmp), zint(71, "right code", tmp)]
        parts = [p.resize((p.width * 2, p.height * 2), Image.NEAREST) for p in parts]
        width = sum(p.width for p in parts) + 80 * 4
        row = Image.new("RGB", (width, max(p.height for p in parts) + 160), "white")
        x = 80
        for p in parts:
            row.paste(p, (x, (row.height - p.height) // 2))
            x += p.width + 80
        save(row, "several_codes", expected, {"text": "MIDDLE-128", "format": "Code128", "others": 2})
    with open(os.path.join(OUT, "expected.json"), "w") as f:
        json.dump(expected, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
