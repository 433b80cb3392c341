#!/usr/bin/python3
"""Engine benchmark: our `ocr` against the `tesseract` command-line program on the same pictures.

    bench/engine/run.py BUILD/bin/ocr [--runs N] [--only NAME,...] [--show] [--tesseract-only]

For every picture of pictures.py (drawn screenshots and pages) and documents.py (typeset, scanned
and photographed pages) it reports the character error rate (edit distance over the length of the
ground truth, white space ignored; lines compared in row order, or in the order the reader gives
them where the truth is a text in reading order), the median wall time and the peak memory of both
programs, and the ratios ours/CLI. The CLI runs as a user would run it: with the same languages
and its default settings. The goals on documents are checked at the end: no document worse than
1.1 times the CLI's errors, the set as a whole at most 0.7 times, time at most the CLI's.
"""

import argparse
import base64
import io
import json
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import documents  # noqa: E402
import pictures  # noqa: E402

CODES = {"zh-Hans": "chi_sim", "zh-Hant": "chi_tra", "en-US": "eng", "en": "eng", "fr-FR": "fra",
         "de-DE": "deu", "it-IT": "ita", "es-ES": "spa", "pt-BR": "por", "ja": "jpn", "ko": "kor"}
ARG_LIMIT = 64 * 1024  # the host passes larger data URLs on standard input


def measure(argv, stdin_bytes=None, env=None):
    """Runs a program; returns (stdout, seconds, its own peak resident KiB, exit status)."""
    start = time.perf_counter()
    r_in = None
    if stdin_bytes is not None:
        r_in, w_in = os.pipe()
    r_out, w_out = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.dup2(r_in if r_in is not None else os.open(os.devnull, os.O_RDONLY), 0)
        os.dup2(w_out, 1)
        os.dup2(os.open(os.devnull, os.O_WRONLY), 2)
        os.closerange(3, 1024)
        os.execvpe(argv[0], argv, env if env is not None else os.environ)
    os.close(w_out)
    if r_in is not None:
        os.close(r_in)
        # Small enough to write before reading: the engine reads all of stdin first.
        with os.fdopen(w_in, "wb") as f:
            f.write(stdin_bytes)
    chunks = []
    with os.fdopen(r_out, "rb") as f:
        while True:
            chunk = f.read(65536)
            if not chunk:
                break
            chunks.append(chunk)
    _, status, usage = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    return b"".join(chunks), seconds, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def levenshtein(a, b):
    if len(a) < len(b):
        a, b = b, a
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def row_order_text(lines):
    """lines: (text, left, top, width, height). Groups lines into rows by their vertical centres
    and reads rows top to bottom, each left to right, so that the block order a layout analysis
    picks does not count as a recognition error."""
    rows = []
    for text, left, top, width, height in sorted(lines, key=lambda l: l[2] + l[4] / 2):
        centre = top + height / 2
        for row in rows:
            if abs(row["centre"] - centre) < max(row["height"], height) * 0.5:
                row["lines"].append((left, text))
                break
        else:
            rows.append({"centre": centre, "height": height, "lines": [(left, text)]})
    return "".join(text for row in rows for _, text in sorted(row["lines"]))


def strip_space(text):
    return "".join(text.split())


def ours(engine, picture, png, env=None):
    url = ("data:image/png;base64," + base64.b64encode(png).decode()).encode()
    if len(url) > ARG_LIMIT:
        argv, stdin = [engine, "-l", picture.langs, "-d", "-"], url
    else:
        argv, stdin = [engine, "-l", picture.langs, "-d", url.decode()], None
    out, seconds, peak, status = measure(argv, stdin, env)
    if status != 0:
        raise RuntimeError(f"ocr failed on {picture.name}: {out.decode(errors='replace').strip()}")
    doc = json.loads(out)
    lines = [(l["text"], l["boundingBox"][0][0], l["boundingBox"][0][1], l["boundingBox"][1][0],
              l["boundingBox"][1][1]) for l in doc["lines"]]
    return lines, seconds, peak


def cli(path, picture):
    langs = "+".join(dict.fromkeys(CODES[t] for t in picture.langs.split(",")))
    out, seconds, peak, status = measure(["tesseract", path, "stdout", "-l", langs, "tsv"])
    if status != 0:
        raise RuntimeError(f"tesseract failed on {picture.name}")
    words = {}
    for row in out.decode(errors="replace").splitlines()[1:]:
        cols = row.split("\t")
        if len(cols) < 12 or cols[0] != "5" or not cols[11].strip():
            continue
        key = tuple(int(c) for c in cols[1:5])
        left, top, width, height = (int(c) for c in cols[6:10])
        words.setdefault(key, []).append((cols[11], left, top, left + width, top + height))
    lines = []
    for items in words.values():
        left = min(w[1] for w in items)
        top = min(w[2] for w in items)
        lines.append((" ".join(w[0] for w in items), left, top,
                      max(w[3] for w in items) - left, max(w[4] for w in items) - top))
    return lines, seconds, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", default="")
    parser.add_argument("--show", action="store_true", help="print the recognised text")
    parser.add_argument("--tesseract-only", action="store_true",
                        help="keep our engine on its Tesseract path (no Chinese text networks)")
    parser.add_argument("--no-documents", action="store_true", help="drawn pictures only")
    args = parser.parse_args()
    engine = os.path.abspath(args.engine)
    env = dict(os.environ, VEXTRAL_OCR_NETWORKS="off") if args.tesseract_only else None
    made = pictures.all_pictures() + ([] if args.no_documents else documents.all_documents())
    chosen = [p for p in made if not args.only or p.name in args.only.split(",")]

    header = f"{'picture':<12} {'CER ours':>8} {'CER cli':>8} {'ratio':>6} | {'s ours':>7} {'s cli':>7} {'ratio':>6} | {'MiB ours':>8} {'MiB cli':>8} {'ratio':>6}"
    print(header)
    print("-" * len(header))
    totals = {"ours": [0, 0], "cli": [0, 0], "screen_ours": [0, 0], "screen_cli": [0, 0],
              "document_ours": [0, 0], "document_cli": [0, 0]}
    all_times = {"ours": [], "cli": []}
    document_times = {"ours": [], "cli": []}
    failures = []
    peaks = {"ours": [], "cli": []}
    with tempfile.TemporaryDirectory() as tmp:
        for picture in chosen:
            buffer = io.BytesIO()
            picture.image.save(buffer, "PNG")
            png = buffer.getvalue()
            path = os.path.join(tmp, picture.name + ".png")
            with open(path, "wb") as f:
                f.write(png)
            ordered = bool(picture.truth)
            truth = strip_space(picture.truth if ordered else
                                row_order_text([(i.text, *i.box) for i in picture.items]))
            result = {}
            readers = {"ours": lambda: ours(engine, picture, png, env), "cli": lambda: cli(path, picture)}
            runs = {who: ([], [], None) for who in readers}
            # Interleaved, so that a change in the machine's load hits both programs alike.
            for _ in range(args.runs):
                for who, fn in readers.items():
                    lines, seconds, peak = fn()
                    runs[who][0].append(seconds)
                    runs[who][1].append(peak)
                    runs[who] = (runs[who][0], runs[who][1], lines)
            for who in readers:
                times, peak_list, lines = runs[who]
                text = strip_space("".join(l[0] for l in lines) if ordered else row_order_text(lines))
                distance = levenshtein(truth, text)
                result[who] = (distance / max(1, len(truth)), statistics.median(times), max(peak_list) / 1024, text)
                totals[who][0] += distance
                totals[who][1] += len(truth)
                totals[picture.kind + "_" + who][0] += distance
                totals[picture.kind + "_" + who][1] += len(truth)
                if picture.kind == "document":
                    document_times[who].append(statistics.median(times))
                all_times[who].append(statistics.median(times))
                peaks[who].append(max(peak_list) / 1024)
            o, c = result["ours"], result["cli"]

            def ratio(a, b):
                return f"{a / b:6.2f}" if b else "   inf" if a else "  1.00"
            print(f"{picture.name:<12} {o[0]:8.3f} {c[0]:8.3f} {ratio(o[0], c[0])} | {o[1]:7.2f} {c[1]:7.2f} {ratio(o[1], c[1])} | {o[2]:8.1f} {c[2]:8.1f} {ratio(o[2], c[2])}")
            if args.show:
                print("   truth:", truth)
                print("   ours: ", o[3])
                print("   cli:  ", c[3])
            if picture.kind == "document" and o[0] > 1.1 * c[0]:
                failures.append(f"{picture.name}: {o[0]:.3f} > 1.1 x the CLI's {c[0]:.3f}")

    def cer(key):
        d, n = totals[key]
        return d / n if n else 0.0
    print("-" * len(header))
    med_o, med_c = statistics.median(all_times["ours"]), statistics.median(all_times["cli"])
    print(f"{'all':<12} {cer('ours'):8.3f} {cer('cli'):8.3f} {cer('ours') / max(cer('cli'), 1e-9):6.2f} | "
          f"{med_o:7.2f} {med_c:7.2f} {med_o / med_c:6.2f} | {max(peaks['ours']):8.1f} {max(peaks['cli']):8.1f} "
          f"{max(peaks['ours']) / max(peaks['cli']):6.2f}")
    if totals["screen_ours"][1]:
        print(f"{'screen text':<12} {cer('screen_ours'):8.3f} {cer('screen_cli'):8.3f} "
              f"{cer('screen_ours') / max(cer('screen_cli'), 1e-9):6.2f}")
    if totals["document_ours"][1]:
        doc_ratio = cer("document_ours") / max(cer("document_cli"), 1e-9)
        time_ratio = sum(document_times["ours"]) / sum(document_times["cli"])
        print(f"{'documents':<12} {cer('document_ours'):8.3f} {cer('document_cli'):8.3f} {doc_ratio:6.2f} | "
              f"{sum(document_times['ours']):7.2f} {sum(document_times['cli']):7.2f} {time_ratio:6.2f}  (time: sums)")
        if doc_ratio > 0.7:
            failures.append(f"documents as a whole: {doc_ratio:.2f} x the CLI's errors > 0.7")
        if time_ratio > 1.0:
            failures.append(f"documents take {time_ratio:.2f} x the CLI's time > 1.0")
    print("CER: character error rate, white space ignored; s: median wall time per picture; "
          "MiB: peak resident memory.")
    print("document goals met" if not failures else "document goals missed:\n  " + "\n  ".join(failures))


if __name__ == "__main__":
    main()
