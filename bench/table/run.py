#!/usr/bin/python3
"""Table benchmark: the engine's `--table` reading against the grids the pictures were drawn with.

    bench/table/run.py BUILD/bin/ocr [--runs N] [--set all|drawn|printed] [--only NAME,...]
                       [--reference OTHER/bin/ocr] [--show] [--save DIR]

For every picture of tables.py it runs the engine twice in one run, with and without `--table`
(the plain text recognition of the same picture is the reference for time), and reports:

- grid: whether rows, columns and every cell's position and spans are exactly as drawn;
- cer: character error rate of the cell texts (edit distance over the length of the expected
  texts, white space ignored), cells read row by row in the grid's order, each ended by a mark so
  that text in the wrong cell counts;
- time: median wall time of --table over the median of plain recognition.

Two sets are read: the tables drawn by tables.py, and spreadsheets printed by LibreOffice
(office.py: another program's rules, fonts, shading and layout, screen, scan, photo and phone
looks, grids read from the spreadsheet files). Each set's figures by ruling kind follow, then the goals
are checked on the drawn set and, separately, on the printed one: exact grid on at least 95 % of
the ruled pictures (every cell boxed, with or without an outer frame) and 85 % of the others
(partly ruled and borderless), cell text error rate at most 2 %, and time at most 1.5 times plain
recognition over the set. Per-picture figures are printed so that a weak kind or picture shows
even when the set passes.
"""

import argparse
import base64
import importlib.util
import io
import json
import os
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(1, os.path.join(HERE, "..", "engine"))
import office  # noqa: E402
import tables  # noqa: E402



def _engine_benchmark():
    path = os.path.join(HERE, "..", "engine", "run.py")
    spec = importlib.util.spec_from_file_location("engine_benchmark", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


levenshtein = _engine_benchmark().levenshtein  # the engine benchmark's edit distance

GOAL_RULED = 0.95
GOAL_OTHER = 0.85
GOAL_CER = 0.02
GOAL_TIME = 1.5


def run_engine(ocr, langs, data_url, table):
    argv = [ocr, "-l", langs] + (["--table"] if table else []) + ["-d", "-"]
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    start = time.perf_counter()
    done = subprocess.run(argv, input=data_url.encode(), capture_output=True, env=env, timeout=300)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(argv[:4])}: {done.stdout.decode(errors='replace').strip()}")
    return json.loads(done.stdout), seconds


def shape(table):
    return (table["rows"], table["columns"],
            sorted((c["row"], c["column"], c["rowSpan"], c["columnSpan"]) for c in table["cells"]))


def cell_text(table):
    """The cells' texts row by row, each closed by a mark, without white space."""
    cells = sorted(table["cells"], key=lambda c: (c["row"], c["column"]))
    return "".join("".join(c["text"].split()) + "|" for c in cells if c["text"].strip())


# Printed sheets whose every cell is boxed (the others have rules between rows, under the header
# or none at all).
OFFICE_RULED = ("boxed", "double", "grid")


@dataclass
class Item:
    name: str
    source: str  # drawn (tables.py) or printed (office.py)
    style: str
    ruled: bool
    langs: str
    image: object
    expected: dict
    notes: str = ""


def items(which):
    out = []
    if which in ("all", "drawn"):
        for t in tables.all_tables():
            notes = f"[{t.notes.get('font', '')} {t.notes.get('size', '')}px {t.notes.get('rule', '')}]"
            out.append(Item(t.name, "drawn", t.style, t.ruled, t.langs, t.image, t.expected(),
                            notes if t.notes else ""))
    if which in ("all", "printed"):
        for name, look, langs, image, grid in office.pictures():
            style = name.split("-")[1]
            out.append(Item(name, "printed", style, style in OFFICE_RULED, langs, image, grid,
                            f"[LibreOffice, {look}]"))
    return out


def summary(title, rows):
    """Figures by ruling kind and the goals for one set; True when they are met."""
    ruled = [r for r in rows if r["ruled"]]
    other = [r for r in rows if not r["ruled"]]
    share = lambda group: sum(r["exact"] for r in group) / len(group) if group else 1.0  # noqa: E731
    cer = sum(r["errors"] for r in rows) / max(1, sum(r["length"] for r in rows))
    time_ratio = sum(r["table"] for r in rows) / sum(r["plain"] for r in rows)
    worst = max(rows, key=lambda r: r["table"] / r["plain"])
    slow = [r for r in rows if r["table"] / r["plain"] > GOAL_TIME]
    print(f"\n{title}: {len(rows)} pictures")
    for style in dict.fromkeys(r["style"] for r in rows):
        group = [r for r in rows if r["style"] == style]
        errors = sum(r["errors"] for r in group) / max(1, sum(r["length"] for r in group))
        print(f"  {style:10} exact {sum(r['exact'] for r in group)}/{len(group)}  cer {errors:.2%}  "
              f"time {sum(r['table'] for r in group) / sum(r['plain'] for r in group):.2f}x")
    print(f"  exact grids: ruled {share(ruled):.0%} of {len(ruled)} (goal {GOAL_RULED:.0%}), "
          f"partly ruled and borderless {share(other):.0%} of {len(other)} (goal {GOAL_OTHER:.0%})")
    print(f"  cell text error rate {cer:.2%} (goal at most {GOAL_CER:.0%})")
    print(f"  time --table / plain over the set {time_ratio:.2f}x (goal at most {GOAL_TIME}x); "
          f"slowest {worst['name']} {worst['table'] / worst['plain']:.2f}x; "
          f"{len(slow)} pictures above {GOAL_TIME}x")
    goals = [share(ruled) >= GOAL_RULED, share(other) >= GOAL_OTHER, cer <= GOAL_CER,
             time_ratio <= GOAL_TIME]
    print("  goals met" if all(goals) else "  GOALS MISSED")
    return all(goals)


def report(item, got, plain_times, table_times, label, show):
    """One engine's figures for one picture, printed; the row for the summaries."""
    expected = item.expected
    exact = shape(got) == shape(expected)
    truth, read = cell_text(expected), cell_text(got)
    errors = levenshtein(truth, read)
    plain, timed = statistics.median(plain_times), statistics.median(table_times)
    print(f"{label}{item.name:32} grid {'exact' if exact else 'WRONG':5}  "
          f"{got['rows']}x{got['columns']} (drawn {expected['rows']}x{expected['columns']})  "
          f"cer {errors / max(1, len(truth)):6.2%}  time {timed:6.2f}s / plain {plain:6.2f}s "
          f"= {timed / plain:4.2f}x  {item.notes}", flush=True)
    if show and (not exact or errors):
        print("    read:     ", read)
        print("    expected: ", truth)
        if not exact:
            for c in sorted(got["cells"], key=lambda c: (c["row"], c["column"])):
                print(f"      {c['row']},{c['column']} {c['rowSpan']}x{c['columnSpan']} "
                      f"{c['text']!r}")
    return {"name": item.name, "source": item.source, "style": item.style, "ruled": item.ruled,
            "exact": exact, "errors": errors, "length": len(truth), "plain": plain,
            "table": timed}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ocr")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", default="")
    parser.add_argument("--set", choices=("all", "drawn", "printed"), default="all")
    parser.add_argument("--reference", help="another build of the engine (say, main's), run on "
                        "every picture in turn with ours, both figures printed")
    parser.add_argument("--show", action="store_true", help="print the cells of wrong grids")
    parser.add_argument("--save", help="write the pictures and expected grids to this folder")
    args = parser.parse_args()
    only = set(filter(None, args.only.split(",")))
    engines = [("", args.ocr)] + ([("reference ", args.reference)] if args.reference else [])

    rows = {label: [] for label, _ in engines}
    for item in items(args.set):
        if only and item.name not in only:
            continue
        buffer = io.BytesIO()
        item.image.save(buffer, "PNG")
        if args.save:
            os.makedirs(args.save, exist_ok=True)
            item.image.save(os.path.join(args.save, item.name + ".png"))
            with open(os.path.join(args.save, item.name + ".json"), "w") as f:
                json.dump({"langs": item.langs, **item.expected}, f, ensure_ascii=False)
        data_url = "data:image/png;base64," + base64.b64encode(buffer.getvalue()).decode()
        times = {label: ([], []) for label, _ in engines}
        answers = {}
        # The engines take turns within every run, so that both meet the same load.
        for _ in range(args.runs):
            for label, ocr in engines:
                _, seconds = run_engine(ocr, item.langs, data_url, False)
                times[label][0].append(seconds)
                answers[label], seconds = run_engine(ocr, item.langs, data_url, True)
                times[label][1].append(seconds)
        for label, _ in engines:
            rows[label].append(report(item, answers[label]["table"], *times[label], label,
                                      args.show and not label))

    if not rows[""]:
        print("no picture matched")
        return 1
    met = True
    for label, _ in reversed(engines):
        for source, title in (("drawn", "Drawn tables (tables.py)"),
                              ("printed", "Spreadsheets printed by LibreOffice (office.py)")):
            group = [r for r in rows[label] if r["source"] == source]
            if group:
                ok = summary(label + title, group)
                met = met and (ok or bool(label))
    print("goals met" if met else "GOALS MISSED")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
