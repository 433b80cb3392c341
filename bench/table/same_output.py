#!/usr/bin/python3
"""Whether two builds of the engine read every table picture alike: the full `--table` document.

    bench/table/same_output.py BUILD/bin/ocr REFERENCE/bin/ocr [--set all|drawn|printed]
                               [--only NAME,...]

A change meant only to take out time must leave every document as it was, to the byte: each
picture of run.py's sets is read once by both builds, and every picture whose document differs
is named with the cells (position, spans, text) that differ. Exits 1 when any differs.
"""

import argparse
import base64
import io
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402


def read(ocr, langs, data_url):
    done = subprocess.run([ocr, "-l", langs, "--table", "-d", "-"], input=data_url.encode(),
                          capture_output=True, env=dict(os.environ, OMP_THREAD_LIMIT="1"),
                          timeout=300)
    return done.stdout


def cells(document):
    try:
        table = json.loads(document)["table"]
    except (ValueError, KeyError):
        return {"document": document.decode(errors="replace")[:200]}
    return {(c["row"], c["column"]): (c["rowSpan"], c["columnSpan"], c["text"])
            for c in table["cells"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ocr")
    parser.add_argument("reference")
    parser.add_argument("--set", choices=("all", "drawn", "printed"), default="all")
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    only = set(filter(None, args.only.split(",")))
    seen = differ = 0
    for item in run.items(args.set):
        if only and item.name not in only:
            continue
        buffer = io.BytesIO()
        item.image.save(buffer, "PNG")
        data_url = "data:image/png;base64," + base64.b64encode(buffer.getvalue()).decode()
        ours, theirs = read(args.ocr, item.langs, data_url), read(args.reference, item.langs,
                                                                   data_url)
        seen += 1
        if ours == theirs:
            continue
        differ += 1
        print(f"{item.name}: documents differ")
        a, b = cells(ours), cells(theirs)
        for key in sorted(set(a) | set(b), key=str):
            if a.get(key) != b.get(key):
                print(f"    {key}: {a.get(key)!r}  (reference {b.get(key)!r})")
    print(f"{differ} of {seen} pictures read differently")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
