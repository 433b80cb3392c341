#!/usr/bin/python3
"""Writes the spreadsheets of the table benchmark's office set (bench/table/sheets/*.fods).

    bench/table/make_sheets.py

Each sheet is a flat ODF spreadsheet, styled the way people style tables in a spreadsheet
program: borders of several weights and colours, a shaded or dark header with white text, zebra
stripes, a title over all columns, double frames, merged header and body cells, number formats
set flush right, English and Chinese. The files are committed; office.py has LibreOffice print
them and reads the expected grids back from the files themselves, so a sheet edited by hand in
LibreOffice keeps working.
"""

import os
import random
from html import escape

HERE = os.path.dirname(os.path.abspath(__file__))
SHEETS = os.path.join(HERE, "sheets")

FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:styles>
 <style:default-style style:family="table-cell">
  <style:table-cell-properties style:vertical-align="middle"/>
  <style:text-properties style:font-name="{font}" fo:font-family="'{font}'" fo:font-size="{size}pt"
   style:font-family-asian="'{asian}'" style:font-size-asian="{size}pt"/>
 </style:default-style>
 <number:number-style style:name="N2">
  <number:number number:decimal-places="2" number:min-decimal-places="2"
   number:min-integer-digits="1" number:grouping="true"/>
 </number:number-style>
</office:styles>
<office:automatic-styles>
{columns}
 <style:style style:name="ro" style:family="table-row">
  <style:table-row-properties style:row-height="{row_height}in" style:use-optimal-row-height="false"/>
 </style:style>
 <style:style style:name="ta" style:family="table" style:master-page-name="Plain">
  <style:table-properties table:display="true"/>
 </style:style>
{cell_styles}
 <style:page-layout style:name="pl">
  <style:page-layout-properties fo:page-width="8.27in" fo:page-height="11.69in"
   fo:margin-top="0.4in" fo:margin-bottom="0.4in" fo:margin-left="0.4in" fo:margin-right="0.4in"
   style:print="objects charts drawings" style:scale-to="100%"/>
  <style:header-style/>
  <style:footer-style/>
 </style:page-layout>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Plain" style:page-layout-name="pl">
  <style:header style:display="false"/>
  <style:footer style:display="false"/>
 </style:master-page>
</office:master-styles>
<office:body><office:spreadsheet>
<table:table table:name="{name}" table:style-name="ta">
{column_uses}
{rows}
</table:table>
</office:spreadsheet></office:body></office:document>
"""


def cell_style(name, border=None, top=None, bottom=None, left=None, right=None, fill=None,
               bold=False, colour=None, align=None, numbers=False):
    props = []
    if border:
        props.append(f'fo:border="{border}"')
    for side, value in (("top", top), ("bottom", bottom), ("left", left), ("right", right)):
        if value:
            props.append(f'fo:border-{side}="{value}"')
    if fill:
        props.append(f'fo:background-color="{fill}"')
    text = []
    if bold:
        text += ['fo:font-weight="bold"', 'style:font-weight-asian="bold"']
    if colour:
        text.append(f'fo:color="{colour}"')
    data = ' style:data-style-name="N2"' if numbers else ""
    paragraph = f'<style:paragraph-properties fo:text-align="{align}"/>' if align else ""
    return (f' <style:style style:name="{name}" style:family="table-cell"{data}>\n'
            f'  <style:table-cell-properties {" ".join(props)}/>{paragraph}\n'
            f'  <style:text-properties {" ".join(text)}/>\n </style:style>')


class Sheet:
    """A table: `rows` of cells, each (text, style, column span, row span) or None where a
    merged cell covers the position; numbers are floats, written with the N2 format."""

    def __init__(self, name, font, asian, size, widths, styles, rows, row_height=0.28):
        self.name, self.font, self.asian, self.size = name, font, asian, size
        self.widths, self.styles, self.rows, self.row_height = widths, styles, rows, row_height

    def fods(self):
        columns = "\n".join(
            f' <style:style style:name="co{i}" style:family="table-column">\n'
            f'  <style:table-column-properties style:column-width="{w}in"/>\n </style:style>'
            for i, w in enumerate(self.widths))
        column_uses = "\n".join(f'<table:table-column table:style-name="co{i}"/>'
                                for i in range(len(self.widths)))
        rows = []
        for row in self.rows:
            cells = []
            for cell in row:
                if cell is None:
                    cells.append("<table:covered-table-cell/>")
                    continue
                text, style, columns_spanned, rows_spanned = (tuple(cell) + (1, 1))[:4]
                spans = ""
                if columns_spanned > 1 or rows_spanned > 1:
                    spans = (f' table:number-columns-spanned="{columns_spanned}"'
                             f' table:number-rows-spanned="{rows_spanned}"')
                if isinstance(text, float):
                    shown = f"{text:,.2f}"
                    cells.append(f'<table:table-cell table:style-name="{style}N"{spans} '
                                 f'office:value-type="float" office:value="{text}">'
                                 f'<text:p>{shown}</text:p></table:table-cell>')
                elif text:
                    cells.append(f'<table:table-cell table:style-name="{style}"{spans} '
                                 f'office:value-type="string"><text:p>{escape(text)}</text:p>'
                                 f'</table:table-cell>')
                else:
                    cells.append(f'<table:table-cell table:style-name="{style}"{spans}/>')
            rows.append('<table:table-row table:style-name="ro">' + "".join(cells) +
                        "</table:table-row>")
        styles = []
        for name, kwargs in self.styles.items():
            styles.append(cell_style(name, **kwargs))
            styles.append(cell_style(name + "N", numbers=True, **{**kwargs, "align": "end"}))
        return FODS.format(font=self.font, asian=self.asian, size=self.size,
                           row_height=self.row_height, columns=columns,
                           cell_styles="\n".join(styles), name=self.name,
                           column_uses=column_uses, rows="\n".join(rows))


THIN = "0.74pt solid #000000"
HAIR = "0.05pt solid #000000"


def price(rng):
    return round(rng.uniform(1, 4999), 2)


def boxed_en(rng):
    """All borders thin, a shaded bold header with a group over two columns, one cell over two
    rows, an empty cell."""
    styles = {"h": dict(border=THIN, fill="#d9d9d9", bold=True, align="center"),
              "b": dict(border=THIN)}
    rows = [[("Region", "h", 1, 2), ("Orders", "h", 2, 1), None, ("Owner", "h", 1, 2)],
            [None, ("Count", "h"), ("Value", "h"), None]]
    for region, owner in (("North", "Alice Moreau"), ("South", "Ben Carter"),
                          ("East", "Dana Ortiz"), ("West", "Erik Lund")):
        rows.append([(region, "b"), (str(rng.randint(3, 480)), "b"), (price(rng), "b"),
                     (owner, "b")])
    rows[4][3] = ("", "b")
    rows[2][0] = ("North", "b", 1, 2)
    rows[3][0] = None
    return Sheet("Orders", "Liberation Sans", "Noto Sans CJK SC", 10, [1.0, 0.8, 1.0, 1.4],
                 styles, rows)


def stripes_en(rng):
    """A dark header with white bold text, rules between rows only in light grey, every other
    row tinted."""
    grey = "0.74pt solid #a6a6a6"
    styles = {"h": dict(fill="#1f3864", bold=True, colour="#ffffff"),
              "b": dict(bottom=grey), "z": dict(bottom=grey, fill="#dde6f4")}
    rows = [[("Item", "h"), ("City", "h"), ("Qty", "h"), ("Price", "h"), ("Status", "h")]]
    items = ["Desk lamp", "Stapler", "Monitor stand", "Paper clips", "Headset", "Folder"]
    for i, item in enumerate(items):
        s = "z" if i % 2 else "b"
        rows.append([(item, s), (rng.choice(["Oslo", "Lisbon", "Prague", "Dublin"]), s),
                     (str(rng.randint(1, 90)), s), (price(rng), s),
                     (rng.choice(["Open", "Paid", "Shipped", "Late"]), s)])
    return Sheet("Stock", "DejaVu Sans", "Noto Sans CJK SC", 9, [1.3, 0.9, 0.6, 0.9, 0.9], styles,
                 rows)


def borderless_en(rng):
    """No rules at all: a bold title over every column, a bold header, a serif face."""
    styles = {"t": dict(bold=True, align="center"), "h": dict(bold=True), "b": {}}
    rows = [[("Quarterly shipments", "t", 4, 1), None, None, None],
            [("Date", "h"), ("Customer", "h"), ("Code", "h"), ("Amount", "h")]]
    for name in ("Greta Holm", "Hugo Silva", "Ines Vidal", "Jonas Berg", "Kira Sato"):
        rows.append([(f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}", "b"),
                     (name, "b"), (f"AB-{rng.randint(100, 9999)}", "b"), (price(rng), "b")])
    return Sheet("Shipments", "Liberation Serif", "Noto Serif CJK SC", 11, [1.1, 1.4, 0.9, 1.0],
                 styles, rows)


def double_en(rng):
    """A double frame around the table and under the header, hairline rules inside."""
    double = "2.5pt double #000000"
    styles = {"hl": dict(top=double, left=double, bottom=double, right=HAIR, bold=True),
              "h": dict(top=double, bottom=double, left=HAIR, right=HAIR, bold=True),
              "hr": dict(top=double, bottom=double, left=HAIR, right=double, bold=True),
              "l": dict(left=double, right=HAIR, top=HAIR, bottom=HAIR),
              "b": dict(border=HAIR),
              "r": dict(right=double, left=HAIR, top=HAIR, bottom=HAIR),
              "bl": dict(left=double, bottom=double, right=HAIR, top=HAIR),
              "bb": dict(bottom=double, left=HAIR, right=HAIR, top=HAIR),
              "br": dict(right=double, bottom=double, left=HAIR, top=HAIR)}
    rows = [[("Name", "hl"), ("City", "h"), ("Since", "h"), ("Balance", "hr")]]
    people = ["Alice Moreau", "Chen Wei", "Fatima Noor", "Liam Walsh", "Kira Sato"]
    for i, person in enumerate(people):
        last = i == len(people) - 1
        rows.append([(person, "bl" if last else "l"),
                     (rng.choice(["Vienna", "Athens", "Zurich", "Warsaw"]), "bb" if last else "b"),
                     (str(rng.randint(1998, 2024)), "bb" if last else "b"),
                     (price(rng), "br" if last else "r")])
    return Sheet("Accounts", "DejaVu Serif", "Noto Serif CJK SC", 10, [1.4, 0.9, 0.7, 1.0], styles,
                 rows)


def grid_mono(rng):
    """Light grey rules on every cell, as a printed sheet's grid looks, in a monospaced face."""
    grey = "0.74pt solid #b4b4b4"
    styles = {"h": dict(border=grey, bold=True), "b": dict(border=grey)}
    rows = [[("Code", "h"), ("Item", "h"), ("Qty", "h"), ("Date", "h")]]
    for item in ("Envelopes", "Keyboard", "USB cable", "Scissors", "Whiteboard", "Calculator"):
        rows.append([(f"AB-{rng.randint(100, 9999)}", "b"), (item, "b"),
                     (str(rng.randint(1, 480)), "b"),
                     (f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}", "b")])
    return Sheet("Inventory", "Liberation Mono", "Noto Sans CJK SC", 10, [0.9, 1.3, 0.6, 1.1],
                 styles, rows)


def boxed_zh(rng):
    """A Chinese table boxed with a heavy frame and thin inner rules, merged header and body
    cells, a centred shaded header."""
    heavy = "1.5pt solid #000000"
    styles = {"h": dict(border=THIN, fill="#e2efda", bold=True, align="center"),
              "b": dict(border=THIN)}
    rows = [[("城市", "h", 1, 2), ("季度汇总", "h", 2, 1), None, ("负责人", "h", 1, 2)],
            [None, ("数量", "h"), ("单价", "h"), None]]
    for city, owner in (("北京", "王伟"), ("上海", "李娜"), ("广州", "张敏"), ("深圳", "刘洋"),
                        ("杭州", "陈静")):
        rows.append([(city, "b"), (str(rng.randint(3, 480)), "b"), (price(rng), "b"),
                     (owner, "b")])
    rows[3][3] = ("王伟", "b", 1, 2)
    rows[4][3] = None
    # The frame: heavy rules on the outer sides of the outer cells.
    framed = {}
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            if cell is None:
                continue
            text, style, cs, rs = (tuple(cell) + (1, 1))[:4]
            sides = {}
            if r == 0:
                sides["top"] = heavy
            if r + rs == len(rows):
                sides["bottom"] = heavy
            if c == 0:
                sides["left"] = heavy
            if c + cs == len(row):
                sides["right"] = heavy
            if sides:
                key = style + "".join(sorted(k[0] for k in sides))
                base = {k: v for k, v in styles[style].items() if k != "border"}
                framed[key] = dict(base, **{k: sides.get(k, THIN)
                                            for k in ("top", "bottom", "left", "right")})
                row[c] = (text, key, cs, rs)
    styles.update(framed)
    return Sheet("季度", "Noto Sans CJK SC", "Noto Sans CJK SC", 10.5, [0.9, 0.8, 1.0, 1.0], styles,
                 rows)


def booktabs_zh(rng):
    """A Chinese table with a heavy rule above and below and a thin one under the header."""
    heavy = "1.5pt solid #000000"
    styles = {"h": dict(top=heavy, bottom=THIN, bold=True), "b": {}, "e": dict(bottom=heavy)}
    rows = [[("名称", "h"), ("负责人", "h"), ("日期", "h"), ("状态", "h")]]
    things = [("打印纸", "赵磊"), ("订书机", "黄蕾"), ("显示器", "周杰"), ("文件夹", "吴芳"),
              ("计算器", "杨帆")]
    for i, (thing, who) in enumerate(things):
        s = "e" if i == len(things) - 1 else "b"
        rows.append([(thing, s), (who, s),
                     (f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}", s),
                     (rng.choice(["已发货", "待付款", "已完成", "处理中"]), s)])
    return Sheet("清单", "Noto Serif CJK SC", "Noto Serif CJK SC", 11, [1.0, 1.0, 1.2, 1.0], styles,
                 rows)


# name, maker, languages
SHEET_MAKERS = [("boxed-en", boxed_en, "en-US"), ("stripes-en", stripes_en, "en-US"),
                ("borderless-en", borderless_en, "en-US"), ("double-en", double_en, "en-US"),
                ("grid-mono-en", grid_mono, "en-US"),
                ("boxed-zh", boxed_zh, "zh-Hans,zh-Hant,en-US"),
                ("booktabs-zh", booktabs_zh, "zh-Hans,zh-Hant,en-US")]


def main():
    os.makedirs(SHEETS, exist_ok=True)
    for seed, (name, maker, _) in enumerate(SHEET_MAKERS):
        with open(os.path.join(SHEETS, name + ".fods"), "w", encoding="utf-8") as f:
            f.write(maker(random.Random(seed)).fods())


if __name__ == "__main__":
    main()
