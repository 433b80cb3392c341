"""Pictures of QR codes and barcodes for the decoding benchmark, with the text each must read as.

Codes come from three generators that are not ours (zint, python3-qrcode, zxing-cpp's
ZXingWriter) and from a small EAN drawer here for codes with a wrong check digit, which no real
encoder will make. The "photographed" look is made with ImageMagick (perspective, rotation,
glare, shading, blur, motion blur, noise, JPEG), a pipeline unrelated to the classifier's
renderer, and every picture ends as the quick window hands it to the decoder: shorter side at
most 1080 pixels, JPEG of quality 60.

Usage: /usr/bin/python3 make_pictures.py OUT_DIR [--per-format N] [--seed S]
Writes OUT_DIR/*.jpg and OUT_DIR/manifest.json.
"""
import argparse
import io
import json
import os
import random
import subprocess
import tempfile

import numpy as np

from PIL import Image, ImageDraw, ImageFont, ImageOps

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CJK_FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"

MATRIX = {"QRCode", "DataMatrix", "Aztec", "PDF417"}
# zint symbology numbers and ZXingWriter format names.
ZINT = {"QRCode": 58, "DataMatrix": 71, "Aztec": 92, "PDF417": 55, "EAN13": 13, "EAN8": 13,
        "UPCA": 34, "UPCE": 37, "Code39": 8, "Code93": 25, "Code128": 20, "ITF": 3, "Codabar": 18}
ZXW = {"QRCode": "QRCode", "DataMatrix": "DataMatrix", "Aztec": "Aztec", "PDF417": "PDF417",
       "EAN13": "EAN-13", "EAN8": "EAN-8", "UPCA": "UPC-A", "UPCE": "UPC-E", "Code39": "Code39",
       "Code93": "Code93", "Code128": "Code128", "ITF": "ITF", "Codabar": "Codabar"}
FORMATS = list(ZINT)

WORDS = ["invoice", "order", "ticket", "parcel", "serial", "batch", "lot", "room", "seat", "gate"]
TEXTS_2D = [
    "https://example.org/track?id={n}&lang=en",
    "WIFI:T:WPA;S:Cafe {n};P:pass{n};;",
    "日本語のテキスト {n} 番",
    "二维码内容：订单号 {n}，谢谢惠顾",
    "BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jane\nTEL:+1-555-{n}\nEND:VCARD",
    "Plain text with punctuation: {n}; (ok) — done.",
    "mailto:someone{n}@example.com",
]


def gtin_check(digits):
    total = sum(int(d) * (3 if i % 2 == 0 else 1) for i, d in enumerate(reversed(digits)))
    return str((10 - total % 10) % 10)


def content(rng, fmt, n):
    """-> (input for the generators, text as the decoder must show it)."""
    if fmt in MATRIX:
        text = rng.choice(TEXTS_2D).format(n=n)
        if fmt == "PDF417" and rng.random() < 0.5:
            text = text.split("\n")[0]
        return text, text
    if fmt == "EAN13":
        body = str(rng.randint(1, 9)) + "".join(rng.choice("0123456789") for _ in range(11))
        return body, body + gtin_check(body)
    if fmt == "EAN8":
        body = "".join(rng.choice("0123456789") for _ in range(7))
        return body, body + gtin_check(body)
    if fmt == "UPCA":
        body = "".join(rng.choice("0123456789") for _ in range(11))
        return body, body + gtin_check(body)
    if fmt == "UPCE":
        # A UPC-E body (number system 0, six digits); the reader shows the eight printed digits.
        six = "".join(rng.choice("0123456789") for _ in range(5)) + rng.choice("0123456789")
        return "0" + six, "0" + six + gtin_check(upce_to_upca("0" + six))
    if fmt == "Code39":
        text = rng.choice(WORDS).upper() + "-" + str(rng.randint(10, 99999))
        return text, text
    if fmt == "Code93":
        text = rng.choice(WORDS).upper() + " " + str(rng.randint(100, 99999))
        return text, text
    if fmt == "Code128":
        r = rng.random()
        if r < 0.3:
            text = "".join(rng.choice("0123456789") for _ in range(rng.choice([10, 16, 20, 32])))
        else:
            text = rng.choice(WORDS).capitalize() + "-" + str(rng.randint(1, 10**6)) + rng.choice(["", "/a", "#7"])
        return text, text
    if fmt == "ITF":
        length = rng.choice([6, 8, 10, 14])
        text = "".join(rng.choice("0123456789") for _ in range(length))
        return text, text
    if fmt == "Codabar":
        start, stop = rng.choice("ABCD"), rng.choice("ABCD")
        text = start + "".join(rng.choice("0123456789-$") for _ in range(rng.randint(5, 12))) + stop
        return text, text
    raise ValueError(fmt)


def upce_to_upca(upce7):
    """Number system + six UPC-E digits -> the eleven digits of the UPC-A it stands for."""
    ns, d = upce7[0], upce7[1:]
    last = d[5]
    if last in "012":
        return ns + d[0:2] + last + "0000" + d[2:5]
    if last == "3":
        return ns + d[0:3] + "00000" + d[3:5]
    if last == "4":
        return ns + d[0:4] + "00000" + d[4]
    return ns + d[0:5] + "0000" + last


def run(cmd, **kw):
    # Generous: on a busy shared machine one ImageMagick photograph has taken over a minute.
    return subprocess.run(cmd, capture_output=True, timeout=600, check=False, **kw)


def zint_picture(fmt, data, rng, tmp):
    out = os.path.join(tmp, "zint.png")
    if os.path.exists(out):
        os.remove(out)
    args = ["zint", "-b", str(ZINT[fmt]), "--scale", str(rng.choice([1, 2, 3])), "-o", out, "-d", data]
    if fmt not in MATRIX and rng.random() < 0.3:
        args.append("--notext")
    if fmt == "QRCode" and "日本語" in data and rng.random() < 0.5:
        # Shift_JIS bytes without an ECI, as many Japanese generators write them.
        sjis = os.path.join(tmp, "sjis.bin")
        with open(sjis, "wb") as f:
            f.write(data.encode("shift_jis"))
        args = ["zint", "-b", "58", "--binary", "--scale", "2", "-o", out, "-i", sjis]
    run(args)
    if not os.path.exists(out):  # zint writes nothing on errors, only on warnings
        return None
    return Image.open(out).convert("RGB")


def zxing_writer_picture(fmt, data, rng, tmp):
    out = os.path.join(tmp, "zxw.png")
    if os.path.exists(out):
        os.remove(out)
    if fmt in MATRIX:
        size = rng.choice([200, 300, 420])
        dims = f"{size}x{size if fmt != 'PDF417' else size // 3}"
    else:
        dims = f"{rng.choice([300, 400, 520])}x{rng.choice([80, 120, 160])}"
    res = run(["ZXingWriter", "-size", dims, "-margin", "10", "-encoding", "UTF-8", ZXW[fmt], data, out])
    if res.returncode != 0 or not os.path.exists(out):
        return None
    return Image.open(out).convert("RGB")


def qrcode_picture(data, rng):
    import qrcode
    from qrcode.constants import ERROR_CORRECT_H, ERROR_CORRECT_L, ERROR_CORRECT_M, ERROR_CORRECT_Q
    qr = qrcode.QRCode(error_correction=rng.choice([ERROR_CORRECT_L, ERROR_CORRECT_M, ERROR_CORRECT_Q, ERROR_CORRECT_H]),
                       box_size=rng.choice([3, 5, 8]), border=4)
    qr.add_data(data)
    qr.make(fit=True)
    if rng.random() < 0.4:
        from qrcode.image.styledpil import StyledPilImage
        from qrcode.image.styles.moduledrawers.pil import GappedSquareModuleDrawer, RoundedModuleDrawer
        drawer = rng.choice([RoundedModuleDrawer(), GappedSquareModuleDrawer()])
        return qr.make_image(image_factory=StyledPilImage, module_drawer=drawer).convert("RGB")
    return qr.make_image(fill_color="black", back_color="white").convert("RGB")


# EAN-13 bar patterns: left digits in odd (L) or even (G) parity chosen by the first digit.
L_CODES = ["0001101", "0011001", "0010011", "0111101", "0100011", "0110001", "0101111", "0111011", "0110111", "0001011"]
R_CODES = ["".join("1" if b == "0" else "0" for b in c) for c in L_CODES]
G_CODES = ["".join(reversed(c)) for c in R_CODES]
PARITY = ["LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG", "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"]


def ean_bars(digits):
    """Modules of an EAN-13 (13 digits) or EAN-8 (8 digits), check digit taken as given."""
    if len(digits) == 13:
        parity, left, right = PARITY[int(digits[0])], digits[1:7], digits[7:]
    else:
        parity, left, right = "LLLL", digits[:4], digits[4:]
    bars = "101"
    for p, d in zip(parity, left):
        bars += (L_CODES if p == "L" else G_CODES)[int(d)]
    bars += "01010"
    for d in right:
        bars += R_CODES[int(d)]
    return bars + "101"


def drawn_ean(digits, module):
    bars = ean_bars(digits)
    quiet = 11 * module
    img = Image.new("RGB", (len(bars) * module + 2 * quiet, 60 * module), "white")
    d = ImageDraw.Draw(img)
    for i, b in enumerate(bars):
        if b == "1":
            d.rectangle([quiet + i * module, 4 * module, quiet + (i + 1) * module - 1, 56 * module], fill="black")
    return img


def wrong_check(digits):
    good = gtin_check(digits[:-1])
    bad = str((int(good) + 1 + random.randint(0, 8)) % 10)
    return digits[:-1] + (bad if bad != good else str((int(good) + 5) % 10))


def magick(img, steps, tmp, name="step"):
    src, dst = os.path.join(tmp, name + "_in.png"), os.path.join(tmp, name + "_out.png")
    img.save(src)
    res = run(["convert", src, *steps, dst])
    if res.returncode != 0:
        raise RuntimeError(res.stderr.decode(errors="replace"))
    return Image.open(dst).convert("RGB")


def on_screen(img, rng):
    """A code inside a screenshot: a light window with a few lines of text around it."""
    pad = max(12, img.width // 10)  # the quiet zone stays clear of the text around
    w = img.width + 2 * pad + rng.randint(40, 460)
    h = img.height + 2 * pad + rng.randint(40, 260)
    background = rng.choice([(255, 255, 255), (246, 246, 246), (250, 248, 240)])
    page = Image.new("RGB", (w, h), background)
    d = ImageDraw.Draw(page)
    font = ImageFont.truetype(FONT, rng.choice([12, 14, 16]))
    for y in range(8, h, 24):
        if rng.random() < 0.35:
            d.text((10, y), " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 9))), fill=(60, 60, 60), font=font)
    x, y = rng.randint(pad, w - img.width - pad), rng.randint(pad, h - img.height - pad)
    d.rectangle([x - pad, y - pad, x + img.width + pad, y + img.height + pad], fill=background)
    page.paste(img, (x, y))
    return page


def module_size(img):
    """Width of the narrowest bar or space along the middle row of a generated code, in pixels."""
    row = np.asarray(img.convert("L"))[img.height // 2] < 128
    edges = np.flatnonzero(np.diff(row.astype(np.int8))) + 1
    runs = np.diff(edges)
    return max(1.0, float(np.percentile(runs, 5))) if len(runs) else 1.0


def photographed(img, rng, tmp, rough, matrix=False):
    """The code printed on paper, lying on a surface, photographed by a phone: ImageMagick for the
    surface, perspective, rotation, blur, motion blur and sensor noise; a glare spot and uneven light
    added after."""
    # Pixels per module in the photograph: what a phone gives a label held at reading distance.
    if matrix:
        per_module = rng.uniform(2.5, 4.0) if rough else rng.uniform(3.0, 6.0)
    else:
        per_module = rng.uniform(2.0, 3.0) if rough else rng.uniform(2.2, 4.0)
    k = per_module / module_size(img)
    k = min(max(k, 200 / max(img.size)), 900 / max(img.size))  # styled modules can fool the estimate
    img = img.resize((max(1, int(img.width * k)), max(1, int(img.height * k))), Image.BILINEAR)
    w, h = img.width + 40, img.height + 40  # with 20 px of paper around
    margin = int(max(w, h) * rng.uniform(0.25, 0.6))
    W, H = w + 2 * margin, h + 2 * margin
    paper = rng.choice(["white", "#f4efe2", "#e9eef2", "#fffdf5"])
    surface = rng.choice(["plasma:#6b5a48-#8c7a66", "plasma:#2a2a2a-#4a4a4a", "gradient:#8a8a8a-#c8c0b0",
                          "plasma:#56606a-#7a848c", "xc:#c9c3b8"])
    # Corners moved by up to 5 % (9 % when rough) of the width and height: a phone held roughly
    # parallel to the label, so one end looks at most a fifth larger than the other.
    jitter = 0.09 if rough else 0.05
    corners = [(0, 0), (w, 0), (w, h), (0, h)]
    moved = [(x + margin + rng.uniform(-jitter, jitter) * w, y + margin + rng.uniform(-jitter, jitter) * h) for x, y in corners]
    # Rough pictures lie any way round: 2D codes at any angle, linear codes turned by quarter turns
    # and then a little (a scan line must still cross every bar).
    if rough:
        angle = rng.uniform(0, 360) if matrix else rng.choice([0, 90, 180, 270]) + rng.gauss(0, 6)
    else:
        angle = rng.gauss(0, 8)
    # Out of focus by up to a third of a module (a quarter when not rough): past about half a
    # module no decoder can tell narrow from wide.
    blur = per_module * (rng.uniform(0.15, 0.35) if rough else rng.uniform(0.0, 0.25))
    steps = [
        "-bordercolor", paper, "-border", "20", "-alpha", "set", "-virtual-pixel", "transparent",
        "-define", f"distort:viewport={W}x{H}+0+0",
        "-distort", "Perspective", " ".join(f"{x},{y} {u:.1f},{v:.1f}" for (x, y), (u, v) in zip(corners, moved)),
        "(", "-size", f"{W // 4}x{H // 4}", surface, "-resize", f"{W}x{H}!", "-modulate", "100,35", ")", "+swap",
        "-compose", "over", "-composite", "-alpha", "off",
        "-background", "#555", "-rotate", f"{angle:.1f}", "+repage",
    ]
    if rng.random() < 0.3:
        steps += ["-motion-blur", f"0x{per_module * rng.uniform(0.2, 0.6 if rough else 0.4):.1f}+{rng.randint(0, 179)}"]
    steps += ["-blur", f"0x{blur:.2f}", "-attenuate", f"{rng.uniform(0.2, 0.9 if rough else 0.5):.2f}", "+noise", "Gaussian"]
    out = magick(img, steps, tmp, "photo")
    arr = np.asarray(out, dtype=np.float32)
    hh, ww = arr.shape[:2]
    yy, xx = np.mgrid[0:hh, 0:ww].astype(np.float32)
    gx, gy, r = rng.uniform(0, ww), rng.uniform(0, hh), max(ww, hh) * rng.uniform(0.08, 0.3)
    glare = (rng.uniform(0.25, 0.6) if rough else rng.uniform(0.0, 0.35)) * np.exp(-((xx - gx) ** 2 + (yy - gy) ** 2) / (2 * r * r))
    light = 1 - rng.uniform(0, 0.35) * (xx / ww if rng.random() < 0.5 else yy / hh)
    arr = arr * light[..., None] + 255 * glare[..., None]
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8))


def as_page_hands_it(img):
    """The quick window's compression: shorter side 1080 when both sides reach it, JPEG 0.6."""
    w, h = img.size
    if w >= 1080 and h >= 1080:
        k = max(1080 / w, 1080 / h)
        img = img.resize((int(w * k), int(h * k)), Image.BILINEAR)
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=60)
    return buf.getvalue()


def no_code_picture(rng, n):
    """Pictures without any code: text in Latin and CJK scripts, a ruled table, stripes of a chart."""
    w, h = rng.randint(500, 1300), rng.randint(300, 900)
    img = Image.new("RGB", (w, h), "white")
    d = ImageDraw.Draw(img)
    kind = n % 3
    if kind == 0:
        font = ImageFont.truetype(CJK_FONT, rng.choice([16, 20, 28]), index=rng.choice([0, 2]))
        for y in range(10, h - 30, font.size + 10):
            d.text((12, y), rng.choice(["这是一段普通的中文文字，没有任何条码。", "日本語の文章です、バーコードはありません。",
                                         "Ordinary text | 1 2 3 4 5 | lllll IIIII"]) * 2, fill="black", font=font)
    elif kind == 1:
        for x in range(0, w, rng.randint(40, 120)):
            d.line([x, 0, x, h], fill="black", width=1)
        for y in range(0, h, rng.randint(20, 40)):
            d.line([0, y, w, y], fill="black", width=1)
    else:
        x = 20
        while x < w - 20:
            bw = rng.randint(2, 14)
            d.rectangle([x, 40, x + bw, h - 40], fill=rng.choice(["black", "#444", "#888"]))
            x += bw + rng.randint(2, 14)
    return img


def several(rng, tmp, n):
    """Two or three codes side by side; the decoder must give the middle one and count the rest."""
    items = []
    for i in range(rng.choice([2, 3])):
        fmt = rng.choice(["QRCode", "DataMatrix", "Code128", "EAN13"])
        data, text = content(rng, fmt, n * 10 + i)
        img = zint_picture(fmt, data, rng, tmp)
        if img is None:
            return None
        if fmt in MATRIX:
            img = img.resize((img.width * 4, img.height * 4), Image.NEAREST)
        else:
            img = img.resize((img.width * 2, img.height * 2), Image.NEAREST)
        items.append((fmt, text, img))
    gap = 80
    w = sum(i.width for _, _, i in items) + gap * (len(items) + 1)
    h = max(i.height for _, _, i in items) + 2 * gap
    page = Image.new("RGB", (w, h), "white")
    x, centres = gap, []
    for fmt, text, img in items:
        page.paste(img, (x, (h - img.height) // 2))
        centres.append(abs(x + img.width / 2 - w / 2))
        x += img.width + gap
    middle = min(range(len(items)), key=lambda k: centres[k])
    fmt, text, _ = items[middle]
    return page, fmt, text, len(items) - 1, [t for _, t, _ in items]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--per-format", type=int, default=24)
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    random.seed(args.seed)
    os.makedirs(args.out, exist_ok=True)
    manifest = []

    def save(img, entry):
        name = f"{len(manifest):04d}_{entry['kind']}_{entry.get('format', 'none')}_{entry.get('condition', '')}.jpg"
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(as_page_hands_it(img))
        manifest.append({"file": name, **entry})
        write_manifest()

    def write_manifest():  # after every picture, so that a stopped run leaves a usable set
        with open(os.path.join(args.out, "manifest.json"), "w") as f:
            json.dump(manifest, f, ensure_ascii=False, indent=1)

    with tempfile.TemporaryDirectory() as tmp:
        # Round by round over the formats and the other kinds, so that a stopped run still holds
        # every kind.
        for i in range(args.per_format):
            for fmt in FORMATS:
                condition = ["screen", "photo", "photo", "rough"][i % 4]
                data, text = content(rng, fmt, i)
                generator = "zint"
                img = None
                pick = rng.random()
                if fmt == "QRCode" and pick < 0.35:
                    img, generator = qrcode_picture(data, rng), "python3-qrcode"
                elif pick < 0.6 and "日本語" not in data and "\n" not in data:
                    img, generator = zxing_writer_picture(fmt, data, rng, tmp), "ZXingWriter"
                if img is None:
                    img, generator = zint_picture(fmt, data, rng, tmp), "zint"
                if img is None:
                    print("no picture for", fmt, repr(data))
                    continue
                if condition == "screen":
                    scale = rng.choice([1, 2, 3]) if img.width < 400 else 1
                    img = on_screen(img.resize((img.width * scale, img.height * scale), Image.NEAREST), rng)
                else:
                    img = photographed(img, rng, tmp, rough=condition == "rough", matrix=fmt in MATRIX)
                save(img, {"kind": "code", "format": fmt, "text": text, "others": 0, "condition": condition,
                           "generator": generator})
            # EAN-13, UPC-A (EAN-13 with a leading 0) and EAN-8 with a wrong check digit: must not read.
            fmt = ["EAN13", "UPCA", "EAN8"][i % 3]
            _, text = content(rng, fmt, i)
            digits = wrong_check("0" + text if fmt == "UPCA" else text)
            img = drawn_ean(digits, rng.choice([2, 3, 4]))
            condition = ["screen", "photo"][i % 2]
            img = on_screen(img, rng) if condition == "screen" else photographed(img, rng, tmp, rough=False)
            save(img, {"kind": "badcheck", "format": fmt, "text": digits, "condition": condition, "generator": "drawn"})
            if i % 2 == 0:
                img = no_code_picture(rng, i // 2)
                condition = ["screen", "photo"][(i // 2) % 2]
                if condition == "photo":
                    img = photographed(img, rng, tmp, rough=False)
                save(img, {"kind": "none", "condition": condition, "generator": "drawn"})
            else:
                made = several(rng, tmp, i)
                if not made:
                    continue
                img, fmt, text, others, texts = made
                condition = ["screen", "photo"][(i // 2) % 2]
                # Centred on the screen too: the code nearest the centre must stay the middle one.
                img = ImageOps.expand(img, 40, "white") if condition == "screen" else photographed(img, rng, tmp, rough=False)
                save(img, {"kind": "code", "format": fmt, "text": text, "others": others, "texts": texts,
                           "condition": condition + "-several", "generator": "zint"})
    print(f"{len(manifest)} pictures in {args.out}")


if __name__ == "__main__":
    main()
