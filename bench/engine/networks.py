#!/usr/bin/python3
"""Chinese text networks against the tuned Tesseract path of the same engine, same pictures, one run.

    bench/engine/networks.py BUILD/bin/ocr [--runs N] [--only NAME,...] [--show]

Every picture is read with the default list "zh-Hans,zh-Hant,en-US" twice: as the engine does
(the networks) and with VEXTRAL_OCR_NETWORKS=off (its Tesseract path). Reported per picture:
the character error rate with lines put in row order (on user-interface pictures an order-free
count of missing and extra characters), the raw error rate with the
lines in the order the engine gave them (reading order; it matters on the two-column pictures),
median wall time, peak memory and the ratios networks/Tesseract; then the goals.
"""

import argparse
import base64
import io
import json
import os
import statistics
import sys
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402
from run import ARG_LIMIT, levenshtein, measure, row_order_text, strip_space  # noqa: E402

LANGS = "zh-Hans,zh-Hant,en-US"

LEFT = [
    "离线识别在本机完成，图片不会离开这台电脑。",
    "识别前会先找出文字所在的位置，再逐行读取。",
    "多栏页面按栏阅读：先读完左栏，再读右栏。",
    "每一行都带有位置和可信度，便于后续排版。",
    "截图中的中文和 English 单词都能正确识别。",
]
RIGHT = [
    "快捷键可以在设置页面中随时修改和保存。",
    "本地服务默认关闭，开启后监听 8888 端口。",
    "识别结果会自动复制到剪贴板，方便粘贴。",
    "如果文字太小，可以放大截图后再次识别。",
    "遇到问题时，请查看日志文件并联系客服。",
]


def two_columns():
    """An article: a title across the page, then two columns of Chinese text."""
    c = pictures.Canvas("two_columns", LANGS, "columns", 1000, 340)
    c.text(30, 20, "本地识别引擎的使用说明（第二版）", 24)
    c.paragraph(30, 80, LEFT, 18)
    c.paragraph(520, 80, RIGHT, 18)
    return c.picture


def two_columns_mixed():
    """A help page: a side column of settings next to a column of mixed text."""
    c = pictures.Canvas("two_columns_mixed", LANGS, "columns", 900, 300)
    c.paragraph(24, 24, ["常规设置", "识别语言 Language", "快捷键 Shortcuts", "本地服务 Server"], 16)
    c.paragraph(330, 24, pictures.MIXED + ["Version 2.4.1 已于五月发布。"], 16)
    return c.picture


def english_default_list():
    p = pictures.english()
    p.name, p.langs = "english", LANGS
    return p


PICTURES = [
    pictures.chinese, pictures.traditional, pictures.traditional_ui, pictures.dense_page, pictures.mixed_ui, pictures.small_text,
    pictures.dark_theme, two_columns, two_columns_mixed, pictures.chinese_article, english_default_list,
]


def order_free_errors(truth, text):
    """Errors that no order of the lines can avoid: the characters missing or extra, counted as
    the larger of the two (a wrong character is one of each)."""
    want, got = Counter(truth), Counter(text)
    return max(sum((want - got).values()), sum((got - want).values()))


def read(engine, png, networks):
    url = ("data:image/png;base64," + base64.b64encode(png).decode()).encode()
    argv, stdin = [engine, "-l", LANGS, "-d", "-"], url
    if len(url) <= ARG_LIMIT:
        argv, stdin = [engine, "-l", LANGS, "-d", url.decode()], None
    env = dict(os.environ)
    if not networks:
        env["VEXTRAL_OCR_NETWORKS"] = "off"
    out, seconds, peak, status = measure(argv, stdin, env)
    if status != 0:
        raise RuntimeError(out.decode(errors="replace").strip())
    lines = [(l["text"], l["boundingBox"][0][0], l["boundingBox"][0][1], l["boundingBox"][1][0],
              l["boundingBox"][1][1]) for l in json.loads(out)["lines"]]
    return lines, seconds, peak / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", default="")
    parser.add_argument("--show", action="store_true")
    args = parser.parse_args()
    engine = os.path.abspath(args.engine)
    chosen = [make() for make in PICTURES]
    chosen = [p for p in chosen if not args.only or p.name in args.only.split(",")]

    header = (f"{'picture':<18} {'CER nets':>8} {'CER tess':>8} {'raw nets':>8} {'raw tess':>8} | "
              f"{'s nets':>6} {'s tess':>6} {'ratio':>5} | {'MiB nets':>8} {'MiB tess':>8}")
    print(header)
    print("-" * len(header))
    ratios, peaks, failures = [], [], []
    for picture in chosen:
        buffer = io.BytesIO()
        picture.image.save(buffer, "PNG")
        png = buffer.getvalue()
        truth_rows = strip_space(row_order_text([(i.text, *i.box) for i in picture.items]))
        truth_raw = strip_space("".join(i.text for i in picture.items))  # items are drawn in reading order
        result = {}
        times = {True: [], False: []}
        for _ in range(args.runs):
            for networks in (True, False):  # interleaved, so that load changes hit both alike
                lines, seconds, peak = read(engine, png, networks)
                times[networks].append(seconds)
                result[networks] = (lines, max(peak, result.get(networks, (None, 0))[1]))
        row = {}
        for networks, (lines, peak) in result.items():
            rows = strip_space(row_order_text(lines))
            raw = strip_space("".join(l[0] for l in lines))
            # User-interface pictures have no one right order: there the count is order-free.
            errors = (order_free_errors(truth_rows, rows) if picture.kind == "screen"
                      else levenshtein(truth_rows, rows))
            row[networks] = (errors / len(truth_rows),
                             levenshtein(truth_raw, raw) / len(truth_raw),
                             statistics.median(times[networks]), peak, rows)
        n, t = row[True], row[False]
        ratios.append(n[2] / t[2])
        peaks.append(n[3])
        print(f"{picture.name:<18} {n[0]:8.3f} {t[0]:8.3f} {n[1]:8.3f} {t[1]:8.3f} | "
              f"{n[2]:6.2f} {t[2]:6.2f} {n[2] / t[2]:5.2f} | {n[3]:8.1f} {t[3]:8.1f}")
        if args.show:
            print("   truth:", truth_rows)
            print("   nets: ", n[4])
            print("   tess: ", t[4])
        if picture.kind == "document" and n[0] > 0.01:
            failures.append(f"{picture.name}: {n[0]:.3f} > 0.01 on a clean paragraph")
        if picture.kind == "screen" and n[0] > 0.03:
            failures.append(f"{picture.name}: {n[0]:.3f} > 0.03 on a user-interface picture")
        if picture.kind == "columns" and n[1] > 0.05:
            failures.append(f"{picture.name}: raw {n[1]:.3f} > 0.05 on a two-column picture")
        if picture.name == "english" and n[0] > t[0]:
            failures.append(f"english: {n[0]:.3f} worse than Tesseract's {t[0]:.3f}")
    print("-" * len(header))
    median_ratio = statistics.median(ratios)
    print(f"median time ratio nets/tess {median_ratio:.2f} (goal <= 1.2), peak {max(peaks):.0f} MiB (goal < 300)")
    if median_ratio > 1.2:
        failures.append(f"median time ratio {median_ratio:.2f} > 1.2")
    if max(peaks) >= 300:
        failures.append(f"peak memory {max(peaks):.0f} MiB")
    print("CER: white space ignored, lines in row order (order-free on user-interface pictures); "
          "raw: lines in the engine's order.")
    print("goals met" if not failures else "goals missed:\n  " + "\n  ".join(failures))


if __name__ == "__main__":
    main()
