"""Generates labelled pictures for the seven classifier labels and stores them as model inputs.

    /usr/bin/python3 generate.py --out data/train --count 7700 --seed 1 --settings train

Each picture is drawn, captured (screenshot crop or photograph, JPEG artefacts), passed through
the page's compression and preprocessing, and stored as uint8 [224, 224, 3] in x.npy with its
label index in y.npy. Sample i has label i % 7 and its own seed, so runs are reproducible and
independent of the number of worker processes.
"""
import argparse
import io
import os
from dataclasses import dataclass

import numpy as np
import qrcode
from PIL import Image, ImageDraw, ImageFilter

import preprocess
import render as R
from model import LABELS


@dataclass(frozen=True)
class Settings:
    """Knobs that differ between the training set and the held-out set."""
    font_min: int
    font_max: int
    dark_share: float
    photo_share: float
    photo_strength: float
    scale_min: float
    scale_max: float
    fontsets: tuple
    formula_seed: int
    # Draw the kinds most often confused more often (dense pages, coloured code, Japanese windows,
    # limits and sums, board photos, barcode close-ups, ruled CJK tables). Off for the older sets,
    # whose pictures stay as they were drawn.
    focus: bool = False
    # Also draw text as the short strips and slips most often taken for a table or a formula once
    # photographed: one to four lines on a label, a note or a chat bubble, small in the frame.
    strips: bool = False


SETTINGS = {
    "train": Settings(12, 34, 0.25, 0.3, 1.0, 0.6, 1.6, ("cm", "stix", "dejavuserif", "dejavusans"), 11),
    # More training pictures of the kinds most often taken for one another (text, tables,
    # formulas), photographed more often and a little more strongly than the main training set.
    "extra": Settings(12, 34, 0.25, 0.45, 1.1, 0.6, 1.6, ("cm", "stix", "dejavuserif", "dejavusans"), 11),
    # The kinds most often confused (see `focus`), photographed still more often, a new formula pool.
    "focus": Settings(11, 36, 0.3, 0.5, 1.15, 0.55, 1.7, ("cm", "stix", "dejavuserif", "dejavusans"), 13,
                      focus=True),
    # The focus kinds and the text strips, photographed more often still, its own formula pool.
    "strips": Settings(11, 38, 0.3, 0.6, 1.2, 0.5, 1.8, ("cm", "stix", "dejavuserif", "dejavusans"), 14,
                       focus=True, strips=True),
    "heldout": Settings(11, 40, 0.35, 0.35, 1.2, 0.5, 1.9, ("cm", "stix", "stixsans", "dejavuserif"), 12),
}


def rgb(rng, lo=0, hi=256):
    return tuple(int(v) for v in rng.integers(lo, hi, 3))


def font_size(rng, s):
    return int(rng.integers(s.font_min, s.font_max + 1))


# ---------------------------------------------------------------- formulas
GREEK = r"\alpha \beta \gamma \delta \epsilon \theta \lambda \mu \pi \sigma \phi \omega \xi \rho \tau".split()
VARS = list("xyzabcnkmtuvfgp") + GREEK
OPS = ["+", "-", r"\cdot", r"\times", "=", r"\leq", r"\geq", r"\neq", r"\approx", r"\pm"]


def formula(rng, depth=0):
    """A random mathtext expression."""
    def atom():
        v = VARS[rng.integers(len(VARS))]
        r = rng.random()
        if r < 0.25:
            return f"{v}^{{{rng.integers(2, 5)}}}"
        if r < 0.45:
            return f"{v}_{{{rng.choice(['i', 'j', 'n', '0', '1', 'k'])}}}"
        if r < 0.55:
            return str(rng.integers(1, 100))
        if r < 0.62:
            return rf"\hat{{{v}}}" if rng.random() < 0.5 else rf"\vec{{{v}}}"
        return v

    if depth > 2:
        return atom()
    r = rng.random()
    if r < 0.2:
        return rf"\frac{{{formula(rng, depth + 1)}}}{{{formula(rng, depth + 1)}}}"
    if r < 0.3:
        return rf"\sqrt{{{formula(rng, depth + 1)}}}"
    if r < 0.4:
        big = rng.choice([r"\sum", r"\prod", r"\int", r"\oint"])
        return rf"{big}_{{{atom()}}}^{{{atom()}}} {formula(rng, depth + 1)}"
    if r < 0.47:
        limit = rng.choice(["0", r"\infty"])
        return rf"\lim_{{{atom()} \to {limit}}} {formula(rng, depth + 1)}"
    if r < 0.57:
        return rf"\left( {formula(rng, depth + 1)} \right)^{{{rng.integers(2, 4)}}}"
    if r < 0.63:
        fn = rng.choice([r"\sin", r"\cos", r"\log", r"\exp", r"\tan"])
        return rf"{fn} {atom()}"
    parts = [atom() if rng.random() < 0.6 else formula(rng, depth + 1) for _ in range(rng.integers(2, 5))]
    out = parts[0]
    for p in parts[1:]:
        out += f" {OPS[rng.integers(len(OPS))]} {p}"
    return out


FORMULA_POOL = 300


def math_token(rng, s, size, ink, make=formula):
    """One formula of a fixed pool (rendering is slow, so each is rendered once and reused)."""
    for _ in range(5):
        k = int(rng.integers(FORMULA_POOL))
        tex = make(np.random.default_rng([s.formula_seed, k]))
        img = R.math_image(tex, size, ink, fontset=s.fontsets[k % len(s.fontsets)])
        if img is not None and img.width > 4:
            return img
    return None


# ---------------------------------------------------------------- classes
def draw_text(rng, s):
    if s.strips and rng.random() < 0.5:
        return draw_text_strip(rng, s)
    if s.focus and rng.random() < 0.6:
        return draw_text_focus(rng, s)
    bg, ink = R.theme(rng, s.dark_share)
    size = font_size(rng, s)
    cjk = rng.random() < 0.4
    mode = rng.choice(["page", "page", "snippet", "chat", "code", "inline_math", "ui", "ui"])
    if mode == "ui":
        return draw_interface(rng, s, bg, ink, size)
    if mode == "snippet":
        w = int(rng.integers(12, 50) * size)
        h = int(size * 1.5 * rng.integers(1, 4) + size * rng.uniform(0.4, 2))
    else:
        w = int(rng.integers(300, 1400) * s.scale_max / 1.6)
        h = int(w * rng.uniform(0.3, 1.4))
    img = Image.new("RGB", (w, h), bg)
    d = ImageDraw.Draw(img)
    m = int(rng.integers(2, 40))
    f = R.pick_font(rng, size, cjk=cjk, mono=mode == "code")
    if mode == "chat":
        y = m
        while y < h - size * 2:
            bw = int(rng.uniform(0.3, 0.75) * w)
            left = rng.random() < 0.5
            x = m if left else w - m - bw
            tokens = R.words(rng, int(rng.integers(3, 30)), cjk)
            col = rgb(rng, 0, 256) if rng.random() < 0.5 else bg
            box_h = int(size * 1.45 * rng.integers(1, 4) + size)
            d.rounded_rectangle([x, y, x + bw, y + box_h], radius=size // 2, fill=col)
            lum = sum(col) / 3
            R.flow(d, rng, tokens, (x + size // 2, y + size // 3, x + bw - size // 2, y + box_h),
                   f, (20, 20, 20) if lum > 128 else (240, 240, 240))
            y += box_h + int(size * rng.uniform(0.5, 1.5))
        return img
    if mode == "code":
        y = m
        lh = int(size * 1.4)
        for _ in range(h // lh):
            indent = int(rng.integers(0, 4)) * 4
            line = " " * indent + " ".join(R.words(rng, int(rng.integers(1, 8))))
            line += rng.choice(["", ";", " {", "()", " = 0;", ":"])
            d.text((m, y), line, font=f, fill=rgb(rng, 0, 256) if rng.random() < 0.3 else ink)
            y += lh
        return img
    y = m
    if mode == "page" and rng.random() < 0.6:
        hf = R.pick_font(rng, int(size * rng.uniform(1.3, 2.0)), cjk=cjk)
        y = R.flow(d, rng, R.words(rng, int(rng.integers(2, 8)), cjk), (m, y, w - m, h), hf, ink) + size // 2
    while y < h - size:
        n = int(rng.integers(8, 90))
        tokens = R.words(rng, n, cjk)
        if mode == "inline_math":
            for _ in range(int(rng.integers(1, 3))):
                t = math_token(rng, s, size * 0.75, ink)
                if t is not None and t.width < w - 2 * m:
                    tokens.insert(int(rng.integers(0, len(tokens) + 1)), t)
        bullet = mode == "page" and rng.random() < 0.2
        x0 = m + (size * 2 if bullet else 0)
        if bullet:
            d.ellipse([m + size // 2, y + size // 2, m + size, y + size], fill=ink)
        y = R.flow(d, rng, tokens, (x0, y, w - m, h), f, ink, line_gap=rng.uniform(1.2, 1.9),
                   space=0 if cjk else None) + int(size * rng.uniform(0.3, 1.2))
    return img


def ui_label(rng, lang):
    pool = {"zh": R.UI_WORDS_ZH, "ja": R.UI_WORDS_JA, "en": R.UI_WORDS_EN}[lang]
    n = int(rng.integers(1, 4))
    return ("" if lang != "en" else " ").join(pool[rng.integers(len(pool))] for _ in range(n))


def draw_interface(rng, s, bg, ink, size, lang=None):
    """A screenshot of an application window in Chinese, Japanese or mixed with English: title bar,
    side menu with icons, tabs, a form of labels and input boxes, buttons, a list with short lines
    and a status bar. Real screenshots of this kind were taken for tables and barcodes."""
    lang = lang or rng.choice(["zh", "ja", "zh", "mixed"])
    langs = ["zh", "en"] if lang == "mixed" else [lang]
    w = int(rng.integers(420, 1400))
    h = int(w * rng.uniform(0.45, 1.0))
    img = Image.new("RGB", (w, h), bg)
    d = ImageDraw.Draw(img)
    f = R.pick_font(rng, size, cjk=True)
    small = R.pick_font(rng, max(10, int(size * 0.8)), cjk=True)
    accent = rgb(rng, 30, 220)
    line_col = tuple(int(0.8 * a + 0.2 * b) for a, b in zip(bg, ink))
    panel = tuple(int(0.93 * a + 0.07 * b) for a, b in zip(bg, ink))
    label = lambda: ui_label(rng, langs[rng.integers(len(langs))])  # noqa: E731
    y = 0
    if rng.random() < 0.8:  # title bar
        th = int(size * 2)
        d.rectangle([0, 0, w, th], fill=panel)
        d.text((size, (th - size) / 2), label(), font=f, fill=ink)
        for i in range(3):
            cx = w - size * (1.5 + 1.6 * i)
            d.ellipse([cx - size / 3, th / 2 - size / 3, cx + size / 3, th / 2 + size / 3], fill=line_col)
        y = th
    x0 = 0
    if rng.random() < 0.7:  # side menu with an icon and a label per row
        sw = int(w * rng.uniform(0.18, 0.3))
        d.rectangle([0, y, sw, h], fill=panel)
        yy = y + size
        chosen = int(rng.integers(0, 6))
        for i in range(int((h - y) // (size * 2.2))):
            if i == chosen:
                d.rectangle([0, yy - size * 0.4, sw, yy + size * 1.4], fill=accent)
            d.rounded_rectangle([size * 0.6, yy, size * 1.6, yy + size], radius=size // 4,
                                fill=rgb(rng, 60, 230))
            d.text((size * 2.2, yy), label(), font=f, fill=(255, 255, 255) if i == chosen else ink)
            yy += size * 2.2
        x0 = sw
    m = int(size * rng.uniform(0.8, 1.6))
    yy = y + m
    if rng.random() < 0.6:  # tabs
        tx = x0 + m
        for i in range(int(rng.integers(2, 6))):
            t = label()
            tw = R.text_width(f, t) + size
            if tx + tw > w - m:
                break
            d.text((tx + size / 2, yy), t, font=f, fill=accent if i == 0 else ink)
            if i == 0:
                d.line([tx, yy + size * 1.5, tx + tw, yy + size * 1.5], fill=accent, width=2)
            tx += tw + size
        d.line([x0 + m, yy + size * 1.6, w - m, yy + size * 1.6], fill=line_col, width=1)
        yy += int(size * 2.4)
    while yy < h - size * 3:
        kind = rng.choice(["form", "list", "text", "buttons"])
        if kind == "form":
            for _ in range(int(rng.integers(1, 4))):
                t = label()
                d.text((x0 + m, yy + size * 0.3), t + "：", font=f, fill=ink)
                bx = x0 + m + R.text_width(f, t) + size * 2
                d.rounded_rectangle([bx, yy, min(w - m, bx + w * 0.4), yy + size * 1.6], radius=4,
                                    outline=line_col, width=1)
                if rng.random() < 0.6:
                    d.text((bx + size / 2, yy + size * 0.3), label(), font=small, fill=line_col)
                yy += int(size * 2.2)
        elif kind == "list":
            for _ in range(int(rng.integers(2, 6))):
                d.text((x0 + m, yy), " ".join(R.words(rng, int(rng.integers(1, 4)), cjk=True)), font=f, fill=ink)
                d.text((w - m - size * 5, yy), R.number_text(rng), font=small, fill=line_col)
                yy += int(size * 1.9)
                d.line([x0 + m, yy - size * 0.4, w - m, yy - size * 0.4], fill=line_col, width=1)
        elif kind == "text":
            yy = R.flow(d, rng, R.words(rng, int(rng.integers(6, 40)), cjk=True), (x0 + m, yy, w - m, h - size * 2),
                        f, ink, space=0) + size // 2
        else:
            bx = x0 + m
            for i in range(int(rng.integers(1, 4))):
                t = label()
                bw = R.text_width(f, t) + size * 2
                fill = accent if i == 0 else panel
                d.rounded_rectangle([bx, yy, bx + bw, yy + size * 1.8], radius=size // 3, fill=fill)
                d.text((bx + size, yy + size * 0.4), t, font=f, fill=(255, 255, 255) if i == 0 else ink)
                bx += bw + size
            yy += int(size * 2.6)
        yy += int(size * rng.uniform(0.4, 1.2))
    if rng.random() < 0.4:  # status bar
        d.rectangle([0, h - size * 1.6, w, h], fill=panel)
        d.text((size, h - size * 1.4), label(), font=small, fill=ink)
    return img


def draw_table(rng, s, ruled_cjk=False):
    if s.focus and not ruled_cjk and rng.random() < 0.5:
        return draw_table(rng, s, ruled_cjk=True)
    bg, ink = R.theme(rng, s.dark_share)
    size = font_size(rng, s)
    rows, cols = int(rng.integers(3, 16)), int(rng.integers(2, 9))
    cjk = rng.random() < 0.35 or ruled_cjk
    f = R.pick_font(rng, size, cjk=cjk)
    hf = R.pick_font(rng, size, cjk=cjk)
    cells = [[(" ".join(R.words(rng, int(rng.integers(1, 3)), cjk)) if (r == 0 or c == 0 or rng.random() < 0.3)
               else R.number_text(rng)) for c in range(cols)] for r in range(rows)]
    pad = int(size * rng.uniform(0.3, 1.2))
    widths = [max(R.text_width(f, cells[r][c]) for r in range(rows)) + 2 * pad for c in range(cols)]
    row_h = int(size * rng.uniform(1.5, 2.6))
    style = rng.choice(["grid", "grid", "horizontal", "none", "sheet"])
    if ruled_cjk:
        style = "grid"
    m = int(rng.integers(0, 60))
    extra_top = int(size * 3) if rng.random() < 0.35 else 0
    w, h = sum(widths) + 2 * m, rows * row_h + 2 * m + extra_top + (int(size * 2) if rng.random() < 0.3 else 0)
    img = Image.new("RGB", (w, h), bg)
    d = ImageDraw.Draw(img)
    if extra_top:
        R.flow(d, rng, R.words(rng, 12, cjk), (m, m // 2, w - m, m + extra_top), f, ink)
    x0, y0 = m, m + extra_top
    rule = rgb(rng, 60, 200) if rng.random() < 0.5 else ink
    head_fill = rgb(rng, 60, 256) if rng.random() < 0.5 else None
    zebra = rgb(rng, 200, 256) if style in ("none", "horizontal") and rng.random() < 0.6 else None
    lw = int(rng.integers(1, 3))
    y = y0
    for r in range(rows):
        x = x0
        fill = head_fill if r == 0 else (zebra if zebra and r % 2 else None)
        if fill:
            d.rectangle([x0, y, x0 + sum(widths), y + row_h], fill=fill)
        for c in range(cols):
            text = cells[r][c]
            tw = R.text_width(f, text)
            tx = x + pad if c == 0 or not text[:1].isdigit() else x + widths[c] - pad - tw
            col = ink if not fill or sum(fill) < 384 and sum(ink) > 384 or sum(fill) >= 384 and sum(ink) < 384 \
                else bg
            d.text((tx, y + (row_h - size) / 2), text, font=hf if r == 0 else f, fill=col)
            x += widths[c]
        y += row_h
        if style in ("grid", "sheet") or (style == "horizontal" and (r == 0 or r == rows - 1 or rng.random() < 0.3)):
            d.line([x0, y, x0 + sum(widths), y], fill=rule, width=lw)
    if style in ("grid", "sheet"):
        x = x0
        for c in range(cols + 1):
            d.line([x, y0, x, y0 + rows * row_h], fill=rule, width=lw)
            x += widths[c] if c < cols else 0
        d.line([x0, y0, x0 + sum(widths), y0], fill=rule, width=lw)
    elif style == "horizontal":
        d.line([x0, y0, x0 + sum(widths), y0], fill=rule, width=lw + 1)
    return img


def draw_latex(rng, s):
    if s.focus and rng.random() < 0.6:
        return draw_latex_focus(rng, s)
    bg, ink = R.theme(rng, s.dark_share)
    size = font_size(rng, s) * rng.uniform(1.0, 1.8)
    n = int(rng.choice([1, 1, 1, 2, 3, 4]))
    forms = [t for t in (math_token(rng, s, size, ink) for _ in range(n)) if t is not None]
    if not forms:
        forms = [R.math_image("x^2 + y^2 = z^2", size, ink)]
    gap = int(size * rng.uniform(0.5, 1.5))
    numbered = rng.random() < 0.25
    lead = rng.random() < 0.2
    f = R.pick_font(rng, size * 0.8)
    lead_w = R.text_width(f, "where ") if lead else 0
    w = max(t.width for t in forms) + lead_w + (int(size * 4) if numbered else 0)
    m = int(rng.integers(2, 50))
    h = sum(t.height for t in forms) + gap * (len(forms) - 1)
    img = Image.new("RGB", (w + 2 * m, h + 2 * m), bg)
    d = ImageDraw.Draw(img)
    y = m
    for i, t in enumerate(forms):
        x = m + lead_w + (w - lead_w - t.width) // 2 * (rng.random() < 0.6)
        img.paste(t.convert("RGB"), (x, y), t)
        if lead and i == 0:
            d.text((m, y + (t.height - f.size) // 2), rng.choice(["where", "Let", "and", "then"]), font=f, fill=ink)
        if numbered:
            d.text((m + w + int(size * 3), y + (t.height - f.size) // 2), f"({i + 1})", font=f, fill=ink)
        y += t.height + gap
    return img


QR_TEXTS = ["https://example.org/p/", "WIFI:S:net", "mailto:user", "tel:+86", "otpauth://totp/", ""]


def draw_qrcode(rng, s):
    data = QR_TEXTS[rng.integers(len(QR_TEXTS))] + "".join(rng.choice(list("abcdefXYZ0123456789"),
                                                                       int(rng.integers(4, 120))))
    ec = [qrcode.constants.ERROR_CORRECT_L, qrcode.constants.ERROR_CORRECT_M,
          qrcode.constants.ERROR_CORRECT_Q, qrcode.constants.ERROR_CORRECT_H][rng.integers(4)]
    qr = qrcode.QRCode(error_correction=ec, box_size=int(rng.integers(2, 12)), border=int(rng.integers(0, 6)))
    qr.add_data(data)
    qr.make(fit=True)
    dark = rgb(rng, 0, 90) if rng.random() < 0.7 else rgb(rng, 0, 256)
    light = rgb(rng, 200, 256)
    code = qr.make_image(fill_color=dark, back_color=light).convert("RGB")
    if rng.random() < 0.2:
        c, r = code.width // 2, code.width // 10
        ImageDraw.Draw(code).rounded_rectangle([c - r, c - r, c + r, c + r], radius=r // 3, fill=rgb(rng))
    return place_code(rng, s, code)


BARCODES = [("CODE128", "alnum"), ("EANX", 12), ("EANX", 7), ("CODE39", "upper"), ("UPCA", 11),
            ("UPCE", 7), ("CODABAR", "codabar"), ("C25INTER", 10), ("CODE93", "upper"), ("GS1_128", "gs1"),
            ("ITF14", 13)]


def draw_barcode(rng, s):
    if s.focus and rng.random() < 0.5:
        return draw_barcode_closeup(rng, s)
    return place_code(rng, s, zint_barcode(rng))


def zint_barcode(rng, scale=(1, 4)):
    """A barcode of a random symbology and content, drawn by zint."""
    for _ in range(5):
        kind, spec = BARCODES[rng.integers(len(BARCODES))]
        if isinstance(spec, int):
            data = "".join(str(v) for v in rng.integers(0, 10, spec))
            if kind == "UPCE":
                data = "0" + data[1:]
        elif spec == "alnum":
            data = "".join(rng.choice(list("ABCDEFGHJK0123456789abcxyz-"), int(rng.integers(4, 20))))
        elif spec == "upper":
            data = "".join(rng.choice(list("ABCDEFGHJK0123456789"), int(rng.integers(4, 14))))
        elif spec == "codabar":
            data = "A" + "".join(str(v) for v in rng.integers(0, 10, int(rng.integers(4, 14)))) + "B"
        else:
            data = "[01]" + "".join(str(v) for v in rng.integers(0, 10, 13)) + "[10]" + str(rng.integers(100, 9999))
        args = [f"--barcode={kind}", f"--data={data}", f"--scale={rng.uniform(*scale):.1f}",
                f"--height={int(rng.integers(15, 80))}", f"--whitesp={int(rng.integers(0, 12))}"]
        if rng.random() < 0.2:
            args.append("--notext")
        if rng.random() < 0.3:
            args += [f"--fg={'%02x%02x%02x' % rgb(rng, 0, 80)}", f"--bg={'%02x%02x%02x' % rgb(rng, 200, 256)}"]
        code = R.zint_image(args)
        if code is not None:
            return code
    raise RuntimeError("zint produced no barcode")


def place_code(rng, s, code):
    """Puts a code alone, on a label with text, or on a busy surface."""
    r = rng.random()
    if rng.random() < 0.2:
        code = code.rotate(float(rng.choice([90, 180, 270]) if rng.random() < 0.3 else rng.normal(0, 8)),
                           expand=True, fillcolor=code.getpixel((0, 0)))
    if r < 0.3:
        return code
    w, h = code.width, code.height
    cw, ch = int(w * rng.uniform(1.1, 2.2)), int(h * rng.uniform(1.1, 2.2))
    if r < 0.65:
        bg, ink = R.theme(rng, s.dark_share)
        canvas = Image.new("RGB", (cw, ch), bg)
        d = ImageDraw.Draw(canvas)
        size = max(10, min(font_size(rng, s), ch // 8))
        f = R.pick_font(rng, size, cjk=rng.random() < 0.3)
        R.flow(d, rng, R.words(rng, 30), (5, 5, cw - 5, ch - 5), f, ink)
    else:
        canvas = R.busy_background(rng, (cw, ch))
    canvas.paste(code, (int(rng.integers(0, cw - w + 1)), int(rng.integers(0, ch - h + 1))))
    return canvas


def card_base(rng, s):
    w = int(rng.integers(340, 900) * s.scale_max / 1.6)
    h = int(w * 54 / 85.6)
    c0, c1 = np.array(rgb(rng, 190, 256)), np.array(rgb(rng, 190, 256))
    sw, sh = w // 2, h // 2  # the pattern is drawn at half size and enlarged
    t = np.linspace(0, 1, sw, dtype=np.float32)[None, :, None]
    arr = np.broadcast_to(c0 * (1 - t) + c1 * t, (sh, sw, 3)).astype(np.float32)
    yy, xx = np.mgrid[0:sh, 0:sw].astype(np.float32)
    for _ in range(int(rng.integers(2, 6))):  # guilloche-like fine waves
        fr, ph, amp = rng.uniform(0.02, 0.12), rng.uniform(0, 6), rng.uniform(2, 12)
        wave = np.sin((yy + amp * np.sin(xx * fr + ph)) * rng.uniform(0.3, 1.0))
        arr = arr - (wave[..., None] > 0.9) * rng.uniform(5, 25) * np.array(rgb(rng, 0, 2), np.float32)
    card = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8)).resize((w, h), Image.BILINEAR)
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w - 1, h - 1], radius=int(w * 0.04), fill=255)
    return card, mask


def draw_idcard(rng, s, front):
    card, mask = card_base(rng, s)
    w, h = card.size
    d = ImageDraw.Draw(card)
    size = int(h * rng.uniform(0.045, 0.065))
    lab_f = R.pick_font(rng, size, cjk=True)
    val_f = R.pick_font(rng, size * 1.1, cjk=True)
    label_ink = rgb(rng, 40, 120)
    ink = rgb(rng, 0, 50)
    if front:
        pw, ph = int(w * 0.27), int(h * 0.55)
        px, py = int(w * rng.uniform(0.64, 0.69)), int(h * rng.uniform(0.12, 0.2))
        d.rectangle([px, py, px + pw, py + ph], fill=rgb(rng, 200, 256))
        skin, cloth = rgb(rng, 120, 230), rgb(rng, 0, 120)
        d.ellipse([px + pw * 0.25, py + ph * 0.12, px + pw * 0.75, py + ph * 0.62], fill=skin)
        d.ellipse([px + pw * 0.22, py + ph * 0.05, px + pw * 0.78, py + ph * 0.35], fill=rgb(rng, 0, 60))
        d.pieslice([px, py + ph * 0.6, px + pw, py + ph * 1.4], 180, 360, fill=cloth)
        y = int(h * 0.1)
        for label, n in (("姓名", 3), ("性别", 1), ("出生", 4), ("住址", 10)):
            d.text((int(w * 0.07), y), label, font=lab_f, fill=label_ink)
            val = "".join(rng.choice(list(R.HANZI), n))
            if label == "出生":
                val = f"{rng.integers(1950, 2010)} 年 {rng.integers(1, 13)} 月 {rng.integers(1, 29)} 日"
            if label == "性别":
                val += "    民族  " + "".join(rng.choice(list(R.HANZI), 1))
            R.flow(d, rng, [val[i:i + 1] for i in range(len(val))], (int(w * 0.2), y, int(w * 0.62), h),
                   val_f, ink, space=0)
            y += int(size * (2.0 if label != "住址" else 3.4))
        d.text((int(w * 0.07), int(h * 0.82)), "公民身份号码", font=lab_f, fill=label_ink)
        num = "".join(str(v) for v in rng.integers(0, 10, 17)) + str(rng.choice(list("0123456789X")))
        d.text((int(w * 0.33), int(h * 0.81)), num, font=R.font(R.LATIN_FONTS[0], size * 1.25), fill=ink)
    else:
        er = int(h * rng.uniform(0.13, 0.17))
        ex, ey = int(w * 0.13), int(h * 0.24)
        red, gold = (200, int(rng.integers(0, 60)), 30), (230, 190, 40)
        d.ellipse([ex - er, ey - er, ex + er, ey + er], fill=red, outline=gold, width=max(2, er // 8))
        for i in range(5):  # a ring of small marks around a centre mark
            a = i * 2 * np.pi / 5 - np.pi / 2
            cx, cy = ex + 0.5 * er * np.cos(a), ey + 0.5 * er * np.sin(a)
            d.regular_polygon((cx, cy, er // (4 if i else 3)), 5, fill=gold)
        d.regular_polygon((ex, ey, er // 3), 5, fill=gold)
        title_f = R.pick_font(rng, h * rng.uniform(0.09, 0.12), cjk=True)
        d.text((int(w * 0.3), int(h * 0.14)), "中华人民共和国", font=R.pick_font(rng, h * 0.075, cjk=True), fill=ink)
        d.text((int(w * 0.3), int(h * 0.3)), "居民身份证", font=title_f, fill=ink)
        y = int(h * 0.68)
        for label in ("签发机关", "有效期限"):
            d.text((int(w * 0.2), y), label, font=lab_f, fill=label_ink)
            val = "".join(rng.choice(list(R.HANZI), 6)) + "公安局" if label == "签发机关" else \
                f"{rng.integers(2005, 2025)}.{rng.integers(1, 13):02d}.{rng.integers(1, 29):02d}-长期"
            d.text((int(w * 0.38), y), val, font=val_f, fill=ink)
            y += int(size * 2.2)
    if rng.random() < 0.5:  # a scan: the card on a flat page; otherwise the photo step puts it on a surface
        bg = Image.new("RGB", (int(w * rng.uniform(1.0, 1.5)), int(h * rng.uniform(1.0, 1.6))), rgb(rng, 180, 256))
        bg.paste(card, (int(rng.integers(0, bg.width - w + 1)), int(rng.integers(0, bg.height - h + 1))), mask)
        card = bg
    if rng.random() < 0.15:
        card = card.rotate(float(rng.choice([90, 180, 270])), expand=True)
    return card


# ---------------------------------------------------------------- the kinds most often confused
KEYWORDS = "if else for while return def class import from const let var function public static void int".split()


def draw_text_focus(rng, s):
    """Text that was taken for a table, a formula or a code: dense pages in narrow columns,
    syntax-coloured code, Japanese application windows, and screens seen through a camera."""
    bg, ink = R.theme(rng, s.dark_share)
    size = font_size(rng, s)
    mode = rng.choice(["dense", "code", "code", "window", "screen"])
    if mode == "window":
        return draw_interface(rng, s, bg, ink, size, lang=rng.choice(["ja", "ja", "zh", "mixed"]))
    if mode == "code":
        return draw_code(rng, s, size)
    if mode == "screen":  # a page on a monitor: a dark bezel around it, photographed later
        page = draw_dense_page(rng, s, bg, ink, size)
        bezel = int(max(page.size) * rng.uniform(0.02, 0.08))
        framed = Image.new("RGB", (page.width + 2 * bezel, page.height + 2 * bezel), rgb(rng, 0, 50))
        framed.paste(page, (bezel, bezel))
        return framed
    return draw_dense_page(rng, s, bg, ink, size)


def draw_text_strip(rng, s):
    """One to four lines of text on a label, a note, a chat bubble or a slip of paper: small in a
    photograph, its few lines were read as the rows of a table or as a formula."""
    bg, ink = R.theme(rng, s.dark_share)
    size = font_size(rng, s)
    kind = rng.choice(["line", "line", "lines", "lines", "bubble", "dense"])
    if kind == "dense":
        return draw_dense_page(rng, s, bg, ink, size)
    if kind == "bubble":
        bg = rgb(rng)
        ink = (20, 20, 20) if sum(bg) > 384 else (240, 240, 240)
    cjk = rng.random() < 0.4
    lines = 1 if kind == "line" else int(rng.integers(2, 5))
    gap = rng.uniform(1.2, 1.7)
    w = int(size * rng.uniform(6, 45))
    h = int(size * gap * lines + size * rng.uniform(0.4, 1.6))
    img = Image.new("RGB", (w, h), bg)
    d = ImageDraw.Draw(img)
    f = R.pick_font(rng, size, cjk=cjk, mono=rng.random() < 0.2)
    m = int(size * rng.uniform(0.2, 0.8))
    R.flow(d, rng, R.words(rng, int(rng.integers(3, 12)) * lines, cjk), (m, m, w - m, h), f, ink,
           line_gap=gap, space=0 if cjk else None)
    return img


def draw_dense_page(rng, s, bg, ink, size):
    """A page of small text in one to three columns, with headings now and then."""
    cjk = rng.random() < 0.4
    size = max(9, int(size * rng.uniform(0.5, 0.9)))
    w = int(rng.integers(500, 1500))
    h = int(w * rng.uniform(0.5, 1.5))
    img = Image.new("RGB", (w, h), bg)
    d = ImageDraw.Draw(img)
    f = R.pick_font(rng, size, cjk=cjk)
    m = int(rng.integers(4, 40))
    columns = int(rng.choice([1, 1, 2, 2, 3]))
    gap = int(size * rng.uniform(1, 3))
    cw = (w - 2 * m - gap * (columns - 1)) // columns
    for c in range(columns):
        x0 = m + c * (cw + gap)
        y = m
        while y < h - size * 2:
            if rng.random() < 0.15:
                hf = R.pick_font(rng, int(size * rng.uniform(1.2, 1.6)), cjk=cjk)
                y = R.flow(d, rng, R.words(rng, int(rng.integers(2, 6)), cjk), (x0, y, x0 + cw, h - m), hf, ink)
            y = R.flow(d, rng, R.words(rng, int(rng.integers(20, 120)), cjk), (x0, y, x0 + cw, h - m), f, ink,
                       line_gap=rng.uniform(1.1, 1.5), space=0 if cjk else None) + int(size * rng.uniform(0.3, 1.0))
    return img


def draw_code(rng, s, size):
    """Source code in an editor: line numbers, keywords, strings, numbers and comments in their own
    colours, operators and brackets that look a little like formulas."""
    dark = rng.random() < 0.6
    bg = rgb(rng, 15, 45) if dark else rgb(rng, 240, 256)
    lo, hi = (140, 256) if dark else (0, 130)
    colours = {k: rgb(rng, lo, hi) for k in ("plain", "keyword", "string", "number", "comment", "gutter")}
    size = max(10, int(size * rng.uniform(0.6, 1.0)))
    f = R.pick_font(rng, size, mono=True)
    w = int(rng.integers(400, 1400))
    h = int(w * rng.uniform(0.35, 1.1))
    img = Image.new("RGB", (w, h), bg)
    d = ImageDraw.Draw(img)
    lh = int(size * rng.uniform(1.25, 1.6))
    gutter = int(size * 3) if rng.random() < 0.7 else int(size * 0.5)
    y, number, indent = int(size * 0.5), int(rng.integers(1, 400)), 0
    while y < h - lh:
        if gutter > size:
            d.text((size * 0.3, y), str(number), font=f, fill=colours["gutter"])
        x = gutter + indent * size * 1.2
        r = rng.random()
        if r < 0.12:
            parts = [("comment", "// " + " ".join(R.words(rng, int(rng.integers(2, 8)))))]
        else:
            parts = [("keyword", KEYWORDS[rng.integers(len(KEYWORDS))] + " ")] if rng.random() < 0.5 else []
            for _ in range(int(rng.integers(1, 6))):
                k = rng.random()
                if k < 0.2:
                    parts.append(("string", f'"{" ".join(R.words(rng, int(rng.integers(1, 4))))}"'))
                elif k < 0.35:
                    parts.append(("number", str(rng.integers(0, 1000))))
                else:
                    parts.append(("plain", R.words(rng, 1)[0].strip(",.;:") + rng.choice(["(", ")", ".", ""])))
                parts.append(("plain", rng.choice([" = ", " + ", " * ", ", ", " == ", " / ", "[i]", " -> ", " "])))
            parts.append(("plain", rng.choice([";", " {", ")", ":", ""])))
        for kind, t in parts:
            d.text((x, y), t, font=f, fill=colours[kind])
            x += R.text_width(f, t)
            if x > w:
                break
        indent = int(np.clip(indent + rng.choice([-1, 0, 0, 1]), 0, 5))
        y += lh
        number += 1
    return img


def big_formula(rng):
    """A formula led by a limit, a sum, an integral or a fraction, the kinds most often missed."""
    body = formula(rng, 2)
    lead = rng.choice(["lim", "sum", "frac", "int", "lim_frac"])
    v = VARS[rng.integers(len(VARS))]
    to = rng.choice(["0", r"\infty", "a", "1"])
    top = rng.choice(["n", r"\infty", "N", "1", "x", r"\pi"])
    if lead == "lim":
        out = rf"\lim_{{{v} \to {to}}} {formula(rng, 1)}"
    elif lead == "sum":
        out = rf"\sum_{{{v}={rng.integers(0, 2)}}}^{{{top}}} {formula(rng, 1)}"
    elif lead == "int":
        out = rf"\int_{{{rng.integers(0, 2)}}}^{{{top}}} {formula(rng, 2)} \, d{v}"
    elif lead == "frac":
        out = rf"\frac{{{formula(rng, 1)}}}{{{formula(rng, 2)}}}"
    else:
        out = rf"\lim_{{{v} \to 0}} \frac{{{formula(rng, 2)}}}{{{v}}}"
    return out + (f" = {body}" if rng.random() < 0.5 else "")


def draw_latex_focus(rng, s):
    """Limits, sums and fractions on a page, after a word of text, or in chalk on a board."""
    board = rng.random() < 0.4
    if board:
        bg = rng.choice([(30, 60, 45), (25, 30, 35), (235, 238, 240)]) + rng.integers(-15, 15, 3)
        bg = tuple(int(v) for v in np.clip(bg, 0, 255))
        ink = rgb(rng, 200, 256) if sum(bg) < 384 else rgb(rng, 0, 120)
    else:
        bg, ink = R.theme(rng, s.dark_share)
    size = font_size(rng, s) * rng.uniform(1.0, 2.0)
    forms = [t for t in (math_token(rng, s, size, ink, make=big_formula) for _ in range(int(rng.integers(1, 4))))
             if t is not None] or [R.math_image(r"\lim_{x \to 0} \frac{\sin x}{x} = 1", size, ink)]
    f = R.pick_font(rng, size * 0.8)
    lead = rng.choice(["", "", "then", "where", "so", "Hence", "Let"])
    lead_w = R.text_width(f, lead + " ") if lead else 0
    gap = int(size * rng.uniform(0.4, 1.2))
    m = int(rng.integers(4, 60))
    w = max(t.width for t in forms) + lead_w + 2 * m
    h = sum(t.height for t in forms) + gap * (len(forms) - 1) + 2 * m
    img = Image.new("RGB", (w, h), bg)
    d = ImageDraw.Draw(img)
    y = m
    for i, t in enumerate(forms):
        img.paste(t.convert("RGB"), (m + lead_w, y), t)
        if lead and i == 0:
            d.text((m, y + (t.height - f.size) // 2), lead, font=f, fill=ink)
        y += t.height + gap
    if board:  # chalk dust and smudges
        img = R.add_noise(rng, img.filter(ImageFilter.GaussianBlur(float(rng.uniform(0.3, 1.0)))), rng.uniform(4, 14))
    return img


def draw_barcode_closeup(rng, s):
    """A barcode seen from close up: its bars fill the picture, often cut off at the sides,
    sometimes upright."""
    code = zint_barcode(rng, scale=(2, 6))
    w, h = code.size
    cw, ch = int(w * rng.uniform(0.45, 1.0)), int(h * rng.uniform(0.5, 1.0))
    x, y = int(rng.integers(0, w - cw + 1)), int(rng.integers(0, h - ch + 1))
    code = code.crop((x, y, x + cw, y + ch))
    if rng.random() < 0.3:
        code = code.rotate(90, expand=True)
    return code


DRAW = {
    "barcode": draw_barcode,
    "idcardbg": lambda rng, s: draw_idcard(rng, s, front=False),
    "idcardfg": lambda rng, s: draw_idcard(rng, s, front=True),
    "latex": draw_latex,
    "qrcode": draw_qrcode,
    "table": draw_table,
    "text": draw_text,
}
# Cards and codes are usually photographed; screen content usually captured from the screen.
PHOTO_BIAS = {"idcardbg": 2.0, "idcardfg": 2.0, "qrcode": 1.8, "barcode": 1.8, "text": 1.3}


def capture(rng, s, label, img):
    """Screenshot crop (with scale, margins and neighbouring content) or photograph of the picture."""
    scale = rng.uniform(s.scale_min, s.scale_max)
    img = img.resize((max(8, int(img.width * scale)), max(8, int(img.height * scale))), Image.BILINEAR)
    if rng.random() < s.photo_share * PHOTO_BIAS.get(label, 1.0):
        img = R.photograph(rng, img, s.photo_strength)
    elif rng.random() < 0.4:  # a loose crop: a border and a strip of what sits around it
        bx, by = int(img.width * rng.uniform(0, 0.15)), int(img.height * rng.uniform(0, 0.15))
        bg = img.getpixel((0, 0))
        canvas = Image.new("RGB", (img.width + 2 * bx, img.height + 2 * by), bg)
        if rng.random() < 0.5 and by > 8:
            d = ImageDraw.Draw(canvas)
            ink = tuple(255 - v for v in bg)
            f = R.pick_font(rng, max(8, by // 2))
            R.flow(d, rng, R.words(rng, 20), (0, -by // 4, canvas.width, by), f, ink)
        canvas.paste(img, (bx, by))
        img = canvas
    if rng.random() < 0.3:
        img = img.filter(ImageFilter.GaussianBlur(float(rng.uniform(0.3, 1.2))))
    if rng.random() < 0.3:
        img = R.add_noise(rng, img, rng.uniform(2, 12))
    if rng.random() < 0.5:
        img = R.jpeg_artefacts(rng, img)
    return img


def make_jpeg(seed, index, settings):
    """The compressed picture as the page holds it (JPEG bytes) and the label index of sample `index`."""
    label = index % len(LABELS)
    rng = np.random.default_rng([seed, index])
    s = SETTINGS[settings]
    img = DRAW[LABELS[label]](rng, s)
    return preprocess.compress_jpeg(capture(rng, s, LABELS[label], img.convert("RGB"))), label


def make_picture(seed, index, settings):
    data, label = make_jpeg(seed, index, settings)
    return Image.open(io.BytesIO(data)).convert("RGB"), label


def _job(args):
    seed, index, settings = args
    img, label = make_picture(seed, index, settings)
    return preprocess.to_stored(np.asarray(img)), label


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--count", type=int, required=True)
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--settings", choices=sorted(SETTINGS), default="train")
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--labels", default="", help="only pictures of these labels, e.g. latex,table,text")
    ap.add_argument("--resume", type=int, default=0, help="keep the first N pictures of an earlier, stopped run")
    ap.add_argument("--pictures", type=int, default=0,
                    help="instead of a data set, save this many pictures per label as JPEG files")
    ap.add_argument("--max-bytes", type=int, default=60000, help="largest picture file kept by --pictures")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    if a.pictures:
        save_pictures(a)
        return
    path = os.path.join(a.out, "x.npy")
    x = np.lib.format.open_memmap(path, "r+") if a.resume else \
        np.lib.format.open_memmap(path, "w+", np.uint8, (a.count, 224, 224, 3))
    assert x.shape == (a.count, 224, 224, 3), "--resume needs the same --count"
    # Sample indices of the chosen labels only; each keeps its own seed, so a picture of an extra
    # set is the one a full run with the same seed would have drawn at that index.
    wanted = [LABELS.index(label) for label in a.labels.split(",")] if a.labels else list(range(len(LABELS)))
    indices = [i for i in range(a.count * len(LABELS)) if i % len(LABELS) in wanted][:a.count]
    y = np.array(indices, dtype=np.int64) % len(LABELS)
    np.save(os.path.join(a.out, "y.npy"), y)  # known up front, so a stopped run leaves a usable prefix
    jobs = [(a.seed, i, a.settings) for i in indices[a.resume:]]
    from multiprocessing import Pool
    with Pool(a.workers) as pool:
        for i, (arr, _) in enumerate(pool.imap(_job, jobs, chunksize=8), start=a.resume):
            x[i] = arr
            if (i + 1) % 500 == 0:
                print(f"{i + 1}/{a.count}", flush=True)
    x.flush()


def save_pictures(a):
    """The first pictures of each label whose file stays small and that are at least 100 pixels
    each way (a thin strip says little): fixtures for the page test."""
    kept = {label: 0 for label in LABELS}
    for i in range(a.count):
        label = LABELS[i % len(LABELS)]
        if kept[label] >= a.pictures:
            continue
        data, _ = make_jpeg(a.seed, i, a.settings)
        if len(data) <= a.max_bytes and min(Image.open(io.BytesIO(data)).size) >= 100:
            kept[label] += 1
            with open(os.path.join(a.out, f"{label}_{kept[label]}.jpg"), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
