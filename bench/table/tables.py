"""Table pictures with known grids, for the table benchmark and the engine's table tests.

Every table is a grid of cells (some merged) filled with words, dates, prices and Chinese names,
drawn in one of Debian's fonts (DejaVu, Liberation, Noto CJK; sans, serif and monospaced, 12 to
26 pixels) with one of several rulings:

    ruled      every cell boxed; rules 1 to 3 pixels, black, grey or light grey
    open       inner rules only, no outer frame
    booktabs   a rule above and below the table and under the header, nothing else
    rows       horizontal rules between all rows, no vertical ones
    frame      a frame around the table and nothing inside
    borderless no rules at all

and then left as a screenshot or made to look scanned: turned by up to 1.5 degrees, blurred,
sensor noise, JPEG at quality 35 to 70, or thresholded to one bit with salt and pepper. Each
table's expected answer is its grid: rows, columns and every cell with its spans and text.
"""

import io
import random
from dataclasses import dataclass, field

import numpy
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONTS = {
    "dejavu-sans": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "dejavu-serif": "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "dejavu-condensed": "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
    "liberation-sans": "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "liberation-serif": "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "liberation-mono": "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    "noto-sans-sc": ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2),
    "noto-serif-sc": ("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 2),
}
LATIN_FONTS = [name for name in FONTS if not name.startswith("noto")]
CJK_FONTS = [name for name in FONTS if name.startswith("noto")]

ITEMS = ["Paper clips", "Stapler", "Desk lamp", "Notebook", "Ink cartridge", "Monitor stand",
         "USB cable", "Keyboard", "Envelopes", "Whiteboard", "Printer paper", "Headset",
         "Coffee beans", "Folder", "Scissors", "Calculator", "Marker set", "Chair mat"]
CITIES = ["Berlin", "Lisbon", "Oslo", "Madrid", "Vienna", "Dublin", "Prague", "Athens", "Zurich",
          "Warsaw", "Helsinki", "Porto", "Geneva", "Krakow"]
NAMES = ["Alice Moreau", "Ben Carter", "Chen Wei", "Dana Ortiz", "Erik Lund", "Fatima Noor",
         "Greta Holm", "Hugo Silva", "Ines Vidal", "Jonas Berg", "Kira Sato", "Liam Walsh"]
STATUS = ["Open", "Closed", "Pending", "Shipped", "Paid", "Late", "On hold"]
ZH_ITEMS = ["办公桌", "打印纸", "订书机", "显示器", "笔记本", "文件夹", "计算器", "咖啡豆", "椅子",
            "墨盒", "白板", "耳机", "信封", "剪刀", "台灯", "键盘"]
ZH_CITIES = ["北京", "上海", "广州", "深圳", "杭州", "成都", "武汉", "南京", "西安", "重庆", "苏州"]
ZH_NAMES = ["王伟", "李娜", "张敏", "刘洋", "陈静", "杨帆", "赵磊", "黄蕾", "周杰", "吴芳"]
ZH_STATUS = ["已发货", "待付款", "已完成", "处理中", "已取消"]


@dataclass
class Cell:
    row: int
    column: int
    row_span: int
    column_span: int
    text: str


@dataclass
class Table:
    name: str
    style: str  # ruled, open, booktabs, rows, frame, borderless
    look: str  # screen, scan, one-bit
    langs: str
    rows: int
    columns: int
    cells: list
    image: Image.Image = None
    notes: dict = field(default_factory=dict)

    def expected(self):
        return {"rows": self.rows, "columns": self.columns,
                "cells": [{"row": c.row, "column": c.column, "rowSpan": c.row_span,
                           "columnSpan": c.column_span, "text": c.text} for c in self.cells]}

    @property
    def ruled(self):
        return self.style in ("ruled", "open")


def font(name, size):
    spec = FONTS[name]
    if isinstance(spec, tuple):
        return ImageFont.truetype(spec[0], size, index=spec[1])
    return ImageFont.truetype(spec, size)


def money(rng):
    return f"{rng.randint(1, 2999)}.{rng.randint(0, 99):02d}"


def date(rng):
    return f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}"


def english_columns(rng, n):
    kinds = [("Item", lambda: rng.choice(ITEMS)), ("City", lambda: rng.choice(CITIES)),
             ("Owner", lambda: rng.choice(NAMES)), ("Qty", lambda: str(rng.randint(1, 480))),
             ("Price", lambda: money(rng)), ("Date", lambda: date(rng)),
             ("Status", lambda: rng.choice(STATUS)), ("Code", lambda: f"AB-{rng.randint(100, 9999)}")]
    rng.shuffle(kinds)
    return kinds[:n]


def chinese_columns(rng, n):
    kinds = [("名称", lambda: rng.choice(ZH_ITEMS)), ("城市", lambda: rng.choice(ZH_CITIES)),
             ("负责人", lambda: rng.choice(ZH_NAMES)), ("数量", lambda: str(rng.randint(1, 480))),
             ("单价", lambda: money(rng)), ("日期", lambda: date(rng)),
             ("状态", lambda: rng.choice(ZH_STATUS))]
    rng.shuffle(kinds)
    return kinds[:n]


def make_cells(rng, chinese, n_rows, n_cols, merge_header, merge_body, empty_cells, boxed):
    """The cells of a table: a header row (with a group header over two columns when
    merge_header), body rows, a cell spanning two rows in the first column when merge_body.
    Boxed tables give the other headers both header rows; open layouts set them on the lower
    one and leave the upper empty, as typeset tables do."""
    kinds = (chinese_columns if chinese else english_columns)(rng, n_cols)
    cells = []
    header_rows = 1
    if merge_header and n_cols >= 3:
        header_rows = 2
        start = rng.randint(1, n_cols - 2)
        group = rng.choice(["季度汇总", "发货信息"] if chinese else ["Summary", "Shipping details"])
        for c in range(n_cols):
            if c == start:
                cells.append(Cell(0, c, 1, 2, group))
            elif c == start + 1:
                continue
            elif boxed:
                cells.append(Cell(0, c, 2, 1, kinds[c][0]))
            else:
                cells.append(Cell(0, c, 1, 1, ""))
                cells.append(Cell(1, c, 1, 1, kinds[c][0]))
        for c in (start, start + 1):
            cells.append(Cell(1, c, 1, 1, kinds[c][0]))
    else:
        for c in range(n_cols):
            cells.append(Cell(0, c, 1, 1, kinds[c][0]))
    spanned = None
    if merge_body and n_rows - header_rows >= 3:
        spanned = rng.randint(header_rows, n_rows - 2)
    for r in range(header_rows, n_rows):
        for c in range(n_cols):
            if spanned is not None and c == 0 and r == spanned + 1:
                continue
            span = 2 if spanned is not None and c == 0 and r == spanned else 1
            text = kinds[c][1]()
            if empty_cells and r > header_rows and rng.random() < 0.12:
                text = ""
            cells.append(Cell(r, c, span, 1, text))
    cells.sort(key=lambda cell: (cell.row, cell.column))
    return cells


def draw_table(table, rng, face, size, rule_width, rule_colour, padding):
    f = font(face, size)
    probe = ImageDraw.Draw(Image.new("L", (1, 1)))

    def extent(text):
        if not text:
            return 0, 0
        left, top, right, bottom = probe.textbbox((0, 0), text, font=f)
        return right - left, bottom - top

    line_height = int(size * 1.25)
    widths = [size * 2] * table.columns
    for cell in table.cells:
        if cell.column_span == 1:
            widths[cell.column] = max(widths[cell.column], extent(cell.text)[0] + 2 * padding)
    row_height = line_height + 2 * padding
    margin = rng.randint(12, 40)
    xs = [margin]
    for w in widths:
        xs.append(xs[-1] + w)
    ys = [margin + r * row_height for r in range(table.rows + 1)]
    image = Image.new("L", (xs[-1] + margin, ys[-1] + margin), 255)
    draw = ImageDraw.Draw(image)
    numeric = {c.column for c in table.cells if c.row > 0 and c.text.replace(".", "").isdigit()}
    for cell in table.cells:
        left, right = xs[cell.column], xs[cell.column + cell.column_span]
        top, bottom = ys[cell.row], ys[cell.row + cell.row_span]
        w, _ = extent(cell.text)
        if cell.column_span > 1 or (cell.row < 1 and rng.random() < 0.5):
            x = (left + right - w) // 2
        elif cell.column in numeric and cell.row > 0:
            x = right - padding - w
        else:
            x = left + padding
        y = (top + bottom - line_height) // 2 + (line_height - size) // 3
        draw.text((x, y), cell.text, fill=rng.randint(0, 50), font=f)

    def hline(y, x0, x1):
        draw.rectangle((x0, y - rule_width // 2, x1, y - rule_width // 2 + rule_width - 1),
                       fill=rule_colour)

    def vline(x, y0, y1):
        draw.rectangle((x - rule_width // 2, y0, x - rule_width // 2 + rule_width - 1, y1),
                       fill=rule_colour)

    covered = {}
    for cell in table.cells:
        for r in range(cell.row, cell.row + cell.row_span):
            for c in range(cell.column, cell.column + cell.column_span):
                covered[(r, c)] = cell
    style = table.style
    if style in ("ruled", "open"):
        outer = style == "ruled"
        for r in range(table.rows + 1):
            if not outer and r in (0, table.rows):
                continue
            for c in range(table.columns):
                above, below = covered.get((r - 1, c)), covered.get((r, c))
                if above is not None and above is below:
                    continue
                hline(ys[r], xs[c], xs[c + 1])
        for c in range(table.columns + 1):
            if not outer and c in (0, table.columns):
                continue
            for r in range(table.rows):
                left, right = covered.get((r, c - 1)), covered.get((r, c))
                if left is not None and left is right:
                    continue
                vline(xs[c], ys[r], ys[r + 1])
    elif style == "booktabs":
        header_rows = 2 if any(c.column_span > 1 and c.row == 0 for c in table.cells) else 1
        for y in (ys[0], ys[header_rows], ys[-1]):
            hline(y, xs[0], xs[-1])
    elif style == "rows":
        for y in ys:
            hline(y, xs[0], xs[-1])
    elif style == "frame":
        hline(ys[0], xs[0], xs[-1])
        hline(ys[-1], xs[0], xs[-1])
        vline(xs[0], ys[0], ys[-1])
        vline(xs[-1], ys[0], ys[-1])
    return image


def degrade(image, look, rng):
    if look == "screen":
        return image
    angle = rng.uniform(0.3, 1.5) * rng.choice([-1, 1])
    image = image.rotate(angle, resample=Image.BICUBIC, expand=True, fillcolor=255)
    pixels = numpy.asarray(image, dtype=numpy.float32)
    if look == "one-bit":
        pixels = numpy.where(pixels < rng.uniform(128, 170), 0.0, 255.0)
        salt = numpy.random.default_rng(rng.randint(0, 1 << 30)).random(pixels.shape)
        pixels[salt < 0.002] = 0.0
        pixels[salt > 0.998] = 255.0
        return Image.fromarray(pixels.astype(numpy.uint8))
    image = Image.fromarray(pixels.astype(numpy.uint8)).filter(
        ImageFilter.GaussianBlur(rng.uniform(0.4, 0.9)))
    pixels = numpy.asarray(image, dtype=numpy.float32)
    noise = numpy.random.default_rng(rng.randint(0, 1 << 30)).normal(0, rng.uniform(4, 10),
                                                                      pixels.shape)
    paper = rng.uniform(225, 245)
    pixels = pixels * (paper / 255.0) + noise
    image = Image.fromarray(numpy.clip(pixels, 0, 255).astype(numpy.uint8))
    buffer = io.BytesIO()
    image.save(buffer, "JPEG", quality=rng.randint(35, 70))
    return Image.open(io.BytesIO(buffer.getvalue())).convert("L")


def make_table(name, seed, style, look, chinese=False, merge_header=False, merge_body=False,
               n_rows=None, n_cols=None):
    rng = random.Random(seed)
    n_cols = n_cols or rng.randint(3, 5)
    n_rows = n_rows or rng.randint(4, 7)
    # A merged cell needs its rules (or the text's own placement) to be seen: borderless tables
    # get group headers but no cells spanning rows, which no reader could tell from an empty cell.
    cells = make_cells(rng, chinese, n_rows, n_cols, merge_header,
                       merge_body and style in ("ruled", "open"),
                       empty_cells=style in ("ruled", "open"), boxed=style in ("ruled", "open"))
    table = Table(name, style, look, "zh-Hans,zh-Hant,en-US" if chinese else "en-US", n_rows,
                  n_cols, cells)
    face = rng.choice(CJK_FONTS if chinese else LATIN_FONTS)
    size = rng.randint(15, 24) if look != "screen" else rng.randint(12, 22)
    rule_width = rng.choice([1, 1, 2, 3])
    # Light grey rules do not survive a scanner's threshold to one bit: those tables are
    # scanned with dark rules.
    rule_colour = rng.choice([0, 60] if look == "one-bit" else [0, 60, 140, 190])
    padding = rng.randint(max(4, size // 3), size)
    image = draw_table(table, rng, face, size, rule_width, rule_colour, padding)
    table.image = degrade(image, look, rng)
    table.notes = {"font": face, "size": size, "rule": f"{rule_width}px/{rule_colour}"}
    return table


def no_table(name, seed, chinese=False):
    """A few lines of plain text: the answer is one cell per line."""
    rng = random.Random(seed)
    lines = (["今天下午三点开会", "请带上季度报告", "会议室在三楼"] if chinese else
             ["Meeting moved to Thursday", "Bring the quarterly report", "Room 3.14, third floor"])
    face = rng.choice(CJK_FONTS if chinese else LATIN_FONTS)
    size = 20
    f = font(face, size)
    image = Image.new("L", (520, 40 + 34 * len(lines)), 255)
    draw = ImageDraw.Draw(image)
    for i, text in enumerate(lines):
        draw.text((24, 20 + 34 * i), text, fill=20, font=f)
    cells = [Cell(i, 0, 1, 1, text) for i, text in enumerate(lines)]
    table = Table(name, "none", "screen", "zh-Hans,zh-Hant,en-US" if chinese else "en-US",
                  len(lines), 1, cells, image)
    return table


def all_tables():
    """The benchmark's set: ruled and partly ruled, borderless, merged cells, English and
    Chinese, screenshots and scans."""
    tables = []
    seed = 1000
    for style in ("ruled", "open", "booktabs", "rows", "frame", "borderless"):
        for look in ("screen", "scan", "one-bit"):
            for chinese in (False, True):
                for merged in (False, True):
                    if style in ("rows", "frame") and merged and look == "one-bit":
                        continue
                    seed += 1
                    name = f"{style}-{look}-{'zh' if chinese else 'en'}{'-merged' if merged else ''}"
                    tables.append(make_table(name, seed, style, look, chinese,
                                             merge_header=merged, merge_body=merged))
    tables.append(no_table("no-table-en", 1))
    tables.append(no_table("no-table-zh", 2, chinese=True))
    return tables
