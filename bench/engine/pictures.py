"""Pictures with known text, drawn with Debian's fonts, for the engine benchmark and tests.

Each picture is a list of text items (one visual line each) over coloured panels. The ground
truth of a picture is the list of its items with their boxes, so that a recogniser's lines can be
compared line by line in row order.
"""

from dataclasses import dataclass, field

from PIL import Image, ImageDraw, ImageFont

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
NOTO_SC, NOTO_TC = 2, 3  # face indices in the collection

WHITE, BLACK = (255, 255, 255), (20, 20, 20)


@dataclass
class Item:
    text: str
    box: tuple  # left, top, width, height


@dataclass
class Picture:
    name: str
    langs: str  # the engine's language list; the CLI gets the same languages
    kind: str  # "screen" (user-interface text) or "document"
    image: Image.Image
    items: list = field(default_factory=list)
    # The text in reading order, for pictures whose lines have no drawn boxes (typeset pages). A
    # reading is then compared in the order its lines come, so that column order counts.
    truth: str = ""


_fonts = {}


def font(size, face="sc"):
    key = (size, face)
    if key not in _fonts:
        if face == "latin":
            _fonts[key] = ImageFont.truetype(DEJAVU, size)
        else:
            _fonts[key] = ImageFont.truetype(NOTO_CJK, size, index=NOTO_TC if face == "tc" else NOTO_SC)
    return _fonts[key]


class Canvas:
    def __init__(self, name, langs, kind, width, height, background=WHITE):
        self.picture = Picture(name, langs, kind, Image.new("RGB", (width, height), background))
        self.draw = ImageDraw.Draw(self.picture.image)

    def panel(self, box, colour):
        left, top, right, bottom = box
        self.draw.rectangle((left, top, right - 1, bottom - 1), fill=colour)

    def text(self, x, y, text, size, colour=BLACK, face="sc"):
        f = font(size, face)
        self.draw.text((x, y), text, font=f, fill=colour)
        left, top, right, bottom = self.draw.textbbox((x, y), text, font=f)
        self.picture.items.append(Item(text, (left, top, right - left, bottom - top)))
        return right

    def paragraph(self, x, y, lines, size, colour=BLACK, face="sc", leading=1.6):
        for line in lines:
            self.text(x, y, line, size, colour, face)
            y += int(size * leading)
        return y


ENGLISH = [
    "The quick brown fox jumps over the lazy dog near the riverbank.",
    "Recognition runs offline, so pictures never leave this computer.",
    "Press Ctrl+Alt+A to capture a region of the screen at any time.",
    "Version 2.4.1 fixed 17 issues reported between March and May.",
    "Contact support@example.org or call +1 (555) 010-4477 for help.",
    "Prices: $19.99 per month, or $199 per year (save 17%).",
]

CHINESE = [
    "今天天气很好，我们一起去公园散步吧。",
    "这个软件可以识别屏幕上的文字，并复制到剪贴板。",
    "请在设置页面中选择识别语言，然后重新启动程序。",
    "字体大小会影响识别的准确率，建议使用清晰的截图。",
    "离线识别不需要网络连接，图片不会上传到服务器。",
    "如果遇到问题，请查看日志文件或者联系我们的客服。",
]

TRADITIONAL = [
    "這個軟體可以識別螢幕上的文字，並複製到剪貼簿。",
    "請在設定頁面中選擇辨識語言，然後重新啟動程式。",
    "字體大小會影響辨識的準確率，建議使用清晰的截圖。",
    "離線辨識不需要網路連線，圖片不會上傳到伺服器。",
]

MIXED = [
    "使用 Linux 桌面版识别屏幕文字，支持 PNG 和 JPEG 格式。",
    "快捷键：Ctrl+Shift+X（截图识别）",
    "本地服务地址：127.0.0.1:8888",
    "识别引擎 Tesseract 5.3，语言：中文和 English",
]


def english():
    c = Canvas("english", "en-US", "document", 900, 280)
    c.paragraph(30, 30, ENGLISH, 20, face="latin")
    return c.picture


def chinese():
    c = Canvas("chinese", "zh-Hans,zh-Hant,en-US", "document", 760, 300)
    c.paragraph(30, 30, CHINESE, 22)
    return c.picture


def traditional():
    c = Canvas("traditional", "zh-Hans,zh-Hant,en-US", "document", 760, 220)
    c.paragraph(30, 30, TRADITIONAL, 22, face="tc")
    return c.picture


def mixed_ui():
    """A settings window: a side bar, labels and values far apart, a coloured button."""
    c = Canvas("mixed_ui", "zh-Hans,zh-Hant,en-US", "screen", 900, 420)
    c.panel((0, 0, 900, 44), (236, 238, 242))
    c.text(20, 12, "设置 Settings", 16)
    c.panel((0, 44, 180, 420), (245, 246, 248))
    for i, entry in enumerate(["通用", "快捷键", "识别语言", "本地服务", "关于 About"]):
        c.text(24, 70 + i * 40, entry, 15)
    rows = [
        ("界面语言", "简体中文"),
        ("识别语言", "中文和 English"),
        ("截图快捷键", "Ctrl+Shift+X"),
        ("服务端口", "8888"),
        ("启动时运行", "已开启"),
    ]
    for i, (label, value) in enumerate(rows):
        c.text(210, 70 + i * 44, label, 15)
        c.text(640, 70 + i * 44, value, 15)
    c.paragraph(210, 300, MIXED[:2], 15)
    c.panel((700, 360, 860, 400), (24, 119, 242))
    c.text(730, 369, "保存 Save", 16, colour=WHITE)
    return c.picture


def traditional_ui():
    """A Traditional Chinese settings window with English words, a dark side bar and a button."""
    c = Canvas("traditional_ui", "zh-Hans,zh-Hant,en-US", "screen", 900, 380)
    c.panel((0, 0, 180, 380), (40, 44, 52))
    for i, entry in enumerate(["一般設定", "快捷鍵", "辨識語言", "關於 About"]):
        c.text(24, 30 + i * 40, entry, 15, colour=WHITE, face="tc")
    rows = [
        ("介面語言", "繁體中文"),
        ("截圖快捷鍵", "Ctrl+Shift+X"),
        ("本機服務連接埠", "8888"),
        ("開機時自動執行", "已開啟"),
    ]
    for i, (label, value) in enumerate(rows):
        c.text(210, 30 + i * 44, label, 15, face="tc")
        c.text(640, 30 + i * 44, value, 15, face="tc")
    c.paragraph(210, 220, ["離線模式下，圖片只在這台電腦上辨識。", "請選擇 OCR 語言後按下儲存。"], 15, face="tc")
    c.panel((700, 320, 860, 360), (24, 119, 242))
    c.text(730, 329, "儲存 Save", 16, colour=WHITE, face="tc")
    return c.picture


def small_text():
    c = Canvas("small_text", "zh-Hans,zh-Hant,en-US", "screen", 620, 250)
    lines = [
        ("File  Edit  View  Window  Help", "latin", 12),
        ("Open recent files (Ctrl+O)", "latin", 13),
        ("文件已保存到下载文件夹", "sc", 13),
        ("共 128 张图片，已识别 96 张", "sc", 14),
        ("Last sync: 2 minutes ago", "latin", 12),
        ("正在上传，请稍候", "sc", 12),
        ("Storage used: 4.2 GB of 15 GB", "latin", 14),
        ("点击这里查看更多设置", "sc", 14),
    ]
    y = 12
    for text, face, size in lines:
        c.text(14, y, text, size, face=face)
        y += size + 14
    return c.picture


def dark_theme():
    """A dark editor with a light status bar and a light tool-tip: three polarities in one picture."""
    c = Canvas("dark_theme", "zh-Hans,zh-Hant,en-US", "screen", 860, 360, background=(30, 31, 34))
    grey, blue = (204, 204, 204), (110, 170, 240)
    c.text(20, 16, "资源管理器  EXPLORER", 14, colour=(150, 150, 150))
    c.paragraph(20, 56, ["main.cpp", "engine.h", "README.md"], 15, colour=grey, face="latin")
    c.text(250, 56, "// 读取图片并识别文字", 16, colour=(106, 153, 85))
    c.text(250, 90, "int main(int argc, char** argv) {", 16, colour=blue, face="latin")
    c.text(280, 124, "return run(argc, argv);", 16, colour=grey, face="latin")
    c.text(250, 158, "}", 16, colour=blue, face="latin")
    c.panel((470, 200, 840, 270), (250, 250, 250))
    c.text(486, 212, "提示：按 F5 开始调试", 15)
    c.text(486, 240, "Press F5 to start debugging", 14, face="latin")
    c.panel((0, 330, 860, 360), (0, 122, 204))
    c.text(14, 336, "第 12 行，第 4 列  UTF-8  C++", 13, colour=WHITE)
    return c.picture


def dense_page():
    c = Canvas("dense_page", "zh-Hans,zh-Hant,en-US", "document", 1080, 1440)
    y = 40
    pool = CHINESE + MIXED + ENGLISH
    i = 0
    while y < 1380:
        text = pool[i % len(pool)]
        face = "latin" if text in ENGLISH else "sc"
        c.text(40, y, text, 18, face=face)
        y += 30
        i += 1
    return c.picture


ARTICLE_LEFT = [
    "离线识别在本机完成，图片不会离开电脑。",
    "识别前先找出文字所在的位置再逐行读。",
    "每一行都带有位置和可信度，便于排版。",
    "截图中的中文和英文单词都能正确识别。",
    "多栏页面按栏阅读：先读左栏再读右栏。",
]
ARTICLE_RIGHT = [
    "快捷键可以在设置页面中随时修改保存。",
    "本地服务默认关闭，开启后监听八八端口。",
    "识别结果会自动复制到剪贴板方便粘贴。",
    "如果文字太小，可以放大截图再次识别。",
    "遇到问题时请查看日志文件并联系客服。",
]


def chinese_article():
    """A news article in a browser: a title, then two columns about one character apart with
    their lines side by side, so that a reader going across the page mixes the columns."""
    c = Canvas("chinese_article", "zh-Hans,zh-Hant,en-US", "columns", 680, 300)
    c.text(20, 16, "本地识别引擎使用说明", 22)
    c.paragraph(20, 70, ARTICLE_LEFT, 16)
    c.paragraph(324, 70, ARTICLE_RIGHT, 16)
    c.picture.truth = "\n".join(item.text for item in c.picture.items)
    return c.picture


ALL = [english, chinese, traditional, traditional_ui, mixed_ui, small_text, dark_theme, dense_page]


def all_pictures():
    return [make() for make in ALL]
