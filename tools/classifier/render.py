"""Drawing helpers shared by the picture generator: fonts, random words, text flow, photo effects."""
import io
import math
import subprocess
from functools import lru_cache

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

DEJAVU = "/usr/share/fonts/truetype/dejavu/"
NOTO = "/usr/share/fonts/opentype/noto/"
LATIN_FONTS = [DEJAVU + f + ".ttf" for f in (
    "DejaVuSans", "DejaVuSans-Bold", "DejaVuSerif", "DejaVuSerif-Italic", "DejaVuSansCondensed",
    "DejaVuSansMono", "DejaVuSerifCondensed", "DejaVuSans-Oblique")]
MONO_FONTS = [DEJAVU + "DejaVuSansMono.ttf", DEJAVU + "DejaVuSansMono-Bold.ttf"]
# (file, face index): the Simplified and Traditional Chinese and Japanese faces of the CJK collections.
CJK_FONTS = [(NOTO + f, i) for f in ("NotoSansCJK-Regular.ttc", "NotoSerifCJK-Regular.ttc",
                                      "NotoSansCJK-Bold.ttc") for i in (0, 2, 3)]

SYLLABLES = ("ka ri to na me lo su an de ver tion al ing com pro ex per sta in for the data "
             "mo del ter res pon ble sys net work val ue cal cu la te re port on ly").split()
COMMON = ("the of and to in is that for it as with was on be by this are from or at which an "
          "have not but all can will one more when there their would about time value result "
          "system table figure model data method function number section show using").split()
HANZI = ("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说"
         "产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点"
         "从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又"
         "么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入"
         "常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西")
KANA = ("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
        "がぎぐげござじずぜぞだでどばびぶべぼアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホ"
        "マミムメモラリルレロワンガギグゲゴザジズゼゾダデドバビブベボー")
UI_WORDS_ZH = ("文件 编辑 视图 设置 帮助 保存 取消 确定 搜索 首页 消息 通知 用户 账号 密码 登录 退出 下载 上传 "
               "刷新 删除 新建 打开 关闭 复制 粘贴 分享 更多 返回 下一步 完成 预览 导出 打印 收藏 历史 应用").split()
UI_WORDS_JA = ("ファイル 編集 表示 設定 ヘルプ 保存 キャンセル 検索 ホーム メッセージ 通知 ユーザー パスワード "
               "ログイン ログアウト ダウンロード 更新 削除 新規 開く 閉じる コピー 貼り付け 共有 戻る 次へ 完了 "
               "プレビュー 印刷 お気に入り 履歴 アプリ").split()
UI_WORDS_EN = ("File Edit View Settings Help Save Cancel OK Search Home Messages Account Password Sign in "
               "Download Refresh Delete New Open Close Copy Share More Back Next Done Preview Export").split()
WORDS_EN = COMMON * 3 + ["".join(SYLLABLES[(i * 7 + j * 3) % len(SYLLABLES)] for j in range(1 + i % 3))
                         for i in range(120)]


@lru_cache(maxsize=512)
def font(path, size, index=0):
    return ImageFont.truetype(path, max(6, int(size)), index=index)


def pick_font(rng, size, cjk=False, mono=False):
    if cjk:
        path, index = CJK_FONTS[rng.integers(len(CJK_FONTS))]
        return font(path, size, index)
    pool = MONO_FONTS if mono else LATIN_FONTS
    return font(pool[rng.integers(len(pool))], size)


def japanese_token(rng):
    """Kanji followed by kana, as Japanese sentences run."""
    return "".join(rng.choice(list(HANZI), rng.integers(1, 4))) + "".join(rng.choice(list(KANA), rng.integers(1, 6)))


def words(rng, n, cjk=False):
    """n random tokens: English-like words, or runs of Chinese characters (a third of the time
    Japanese: kanji with kana)."""
    if cjk:
        if rng.random() < 0.35:
            return [japanese_token(rng) for _ in range(n)]
        return ["".join(rng.choice(list(HANZI), rng.integers(2, 9))) for _ in range(n)]
    out = []
    for _ in range(n):
        w = WORDS_EN[rng.integers(len(WORDS_EN))]
        r = rng.random()
        if r < 0.08:
            w = w.capitalize()
        elif r < 0.12:
            w = str(rng.integers(0, 10000))
        elif r < 0.16:
            w += rng.choice([",", ".", ";", ":"])
        out.append(w)
    return out


def number_text(rng):
    r = rng.random()
    if r < 0.4:
        return f"{rng.integers(0, 100000):,}"
    if r < 0.7:
        return f"{rng.normal(0, 500):.{rng.integers(0, 3)}f}"
    if r < 0.85:
        return f"{rng.integers(2000, 2030)}-{rng.integers(1, 13):02d}-{rng.integers(1, 29):02d}"
    return f"{rng.random() * 100:.1f}%"


def theme(rng, dark_share=0.25):
    """Background and ink colours: light page, dark theme, or a tinted page."""
    r = rng.random()
    if r < dark_share:
        bg = tuple(int(v) for v in rng.integers(15, 60, 3))
        ink = tuple(int(v) for v in rng.integers(190, 256, 3))
    elif r < dark_share + 0.2:
        base = rng.integers(200, 256, 3)
        bg = tuple(int(v) for v in base)
        ink = tuple(int(v) for v in rng.integers(0, 90, 3))
    else:
        g = int(rng.integers(235, 256))
        bg = (g, g, g)
        k = int(rng.integers(0, 60))
        ink = (k, k, k + int(rng.integers(0, 40)))
    return bg, ink


def text_width(f, s):
    return max(1, int(math.ceil(f.getlength(s))))


def flow(draw, rng, tokens, box, f, ink, line_gap=1.4, space=None, align="left"):
    """Lays tokens (strings, or RGBA images pasted inline) into the box; returns the last y used.

    Strings are drawn with the font; images sit on the text's base line region.
    """
    x0, y0, x1, y1 = box
    size = f.size
    space = space if space is not None else f.getlength(" ")
    lh = int(size * line_gap)
    lines, line, width = [], [], 0
    for t in tokens:
        w = t.width if isinstance(t, Image.Image) else text_width(f, t)
        if line and width + space + w > x1 - x0:
            lines.append((line, width))
            line, width = [], 0
        width += (space if line else 0) + w
        line.append((t, w))
    if line:
        lines.append((line, width))
    y = y0
    for line, width in lines:
        tall = max([t.height for t, _ in line if isinstance(t, Image.Image)] + [size])
        step = max(lh, int(tall * 1.15))
        if y + step > y1:
            break
        x = x0 + ((x1 - x0 - width) // 2 if align == "center" else 0)
        for t, w in line:
            if isinstance(t, Image.Image):
                draw._image.paste(t.convert("RGB"), (int(x), int(y + (step - t.height) / 2)), t)
            else:
                draw.text((x, y + (step - size) / 2), t, font=f, fill=ink)
            x += w + space
        y += step
    return y


@lru_cache(maxsize=4096)
def math_mask(tex, fontset):
    """Renders a mathtext formula once, as a cropped coverage mask at 64 pt; None when it does not parse."""
    from matplotlib import mathtext
    from matplotlib.font_manager import FontProperties
    import matplotlib
    matplotlib.rcParams["mathtext.fontset"] = fontset
    buf = io.BytesIO()
    try:
        mathtext.math_to_image(f"${tex}$", buf, prop=FontProperties(size=64), dpi=72, format="png")
    except Exception:
        return None
    buf.seek(0)
    mask = Image.eval(Image.open(buf).convert("L"), lambda v: 255 - v)
    bbox = mask.getbbox()
    return mask.crop(bbox) if bbox else None


def math_image(tex, size, ink, fontset="cm"):
    """The formula as an RGBA image in the ink colour, at a font size of `size` pixels."""
    mask = math_mask(tex, fontset)
    if mask is None:
        return None
    k = size / 64
    mask = mask.resize((max(1, int(mask.width * k)), max(1, int(mask.height * k))), Image.BILINEAR)
    out = Image.new("RGBA", mask.size, ink + (0,))
    out.putalpha(mask)
    return out


def zint_image(args):
    """Runs zint with its output on standard output as PNG; returns a PIL image or None."""
    try:
        res = subprocess.run(["zint", "--direct", "--filetype=png", *args], capture_output=True,
                             timeout=20, check=False)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if res.returncode != 0 or not res.stdout:
        return None
    return Image.open(io.BytesIO(res.stdout)).convert("RGB")


def perspective_coeffs(src, dst):
    """Coefficients of PIL's PERSPECTIVE transform that map dst points back to src points."""
    a = []
    for (x, y), (u, v) in zip(dst, src):
        a.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        a.append([0, 0, 0, x, y, 1, -v * x, -v * y])
    b = np.array(src, dtype=np.float64).reshape(8)
    return np.linalg.solve(np.array(a, dtype=np.float64), b).tolist()


def busy_background(rng, size):
    """A cluttered surface: gradient, blobs, lines; drawn small and enlarged (it is blurred anyway)."""
    w, h = size
    sw, sh = max(8, w // 4), max(8, h // 4)
    c0, c1 = rng.integers(0, 256, 3), rng.integers(0, 256, 3)
    t = np.linspace(0, 1, sw, dtype=np.float32)[None, :, None] * rng.random() + \
        np.linspace(0, 1, sh, dtype=np.float32)[:, None, None] * rng.random()
    t = t / max(float(t.max()), 1e-6)
    arr = (c0 * (1 - t) + c1 * t).astype(np.uint8)
    img = Image.fromarray(np.broadcast_to(arr, (sh, sw, 3)).copy())
    d = ImageDraw.Draw(img)
    for _ in range(int(rng.integers(3, 25))):
        x, y = int(rng.integers(0, sw)), int(rng.integers(0, sh))
        r = int(rng.integers(2, max(3, min(sw, sh) // 3)))
        col = tuple(int(v) for v in rng.integers(0, 256, 3))
        if rng.random() < 0.5:
            d.ellipse([x - r, y - r, x + r, y + r], fill=col)
        elif rng.random() < 0.5:
            d.rectangle([x - r, y - r // 2, x + r, y + r // 2], fill=col)
        else:
            d.line([x, y, int(rng.integers(0, sw)), int(rng.integers(0, sh))], fill=col,
                   width=int(rng.integers(1, 3)))
    img = img.filter(ImageFilter.GaussianBlur(float(rng.uniform(0, 0.8))))
    return img.resize((w, h), Image.BILINEAR)


def photograph(rng, img, strength=1.0):
    """Makes a flat picture look photographed: tilt, perspective, surface, light, blur, noise."""
    if max(img.size) > 1200:  # a phone photo ends up below the page's 1080 anyway
        k = 1200 / max(img.size)
        img = img.resize((int(img.width * k), int(img.height * k)), Image.BILINEAR)
    w, h = img.size
    # The surface around it grows with each side (with a floor of a quarter of the longer one):
    # a margin of the longer side on all four would leave a strip a few pixels high in the frame.
    share = rng.uniform(0.05, 0.35) * strength
    floor = max(w, h) / 4
    px, py = int(share * max(w, floor)), int(share * max(h, floor))
    size = (w + 2 * px, h + 2 * py)
    surface = busy_background(rng, size) if rng.random() < 0.5 else \
        Image.new("RGB", size, tuple(int(v) for v in rng.integers(40, 230, 3)))
    # Each corner moves by a share of its own side: a share of the longer side would fold a thin
    # strip (a barcode, one line of text) into a sliver or turn it edge-on.
    jx, jy = w * 0.08 * strength, h * 0.08 * strength
    corners = [(0, 0), (w, 0), (w, h), (0, h)]
    dst = [(x + px + rng.uniform(-jx, jx), y + py + rng.uniform(-jy, jy)) for x, y in corners]
    angle = math.radians(rng.normal(0, 6 * strength))
    cx, cy = surface.width / 2, surface.height / 2
    dst = [(cx + (x - cx) * math.cos(angle) - (y - cy) * math.sin(angle),
            cy + (x - cx) * math.sin(angle) + (y - cy) * math.cos(angle)) for x, y in dst]
    coeffs = perspective_coeffs(corners, dst)
    warped = img.transform(surface.size, Image.PERSPECTIVE, coeffs, Image.BILINEAR)
    mask = Image.new("L", img.size, 255).transform(surface.size, Image.PERSPECTIVE, coeffs, Image.BILINEAR)
    surface.paste(warped, (0, 0), mask)
    arr = np.asarray(surface, dtype=np.float32)
    sh, sw = arr.shape[:2]
    gx = np.linspace(-1, 1, sw, dtype=np.float32)[None, :] * np.float32(rng.normal(0, 0.3))
    gy = np.linspace(-1, 1, sh, dtype=np.float32)[:, None] * np.float32(rng.normal(0, 0.3))
    arr *= (1 + 0.4 * (gx + gy))[..., None] * np.float32(rng.uniform(0.7, 1.15))
    arr += rng.standard_normal(arr.shape, dtype=np.float32) * rng.uniform(0, 10)
    if rng.random() < 0.4:  # glare: a soft bright spot of a lamp or window on glossy paper or a screen
        yy, xx = np.mgrid[0:sh, 0:sw].astype(np.float32)
        gx, gy, r = rng.uniform(0, sw), rng.uniform(0, sh), max(sw, sh) * rng.uniform(0.06, 0.3)
        spot = np.exp(-((xx - gx) ** 2 + (yy - gy) ** 2) / (2 * r * r)) * np.float32(255 * rng.uniform(0.2, 0.7))
        arr += spot[..., None]
    out = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8))
    return out.filter(ImageFilter.GaussianBlur(float(rng.uniform(0, 1.6 * strength))))


def jpeg_artefacts(rng, img, low=20):
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=int(rng.integers(low, 96)))
    buf.seek(0)
    return Image.open(buf).convert("RGB")


def add_noise(rng, img, sigma):
    arr = np.asarray(img, dtype=np.float32) + rng.standard_normal((img.height, img.width, 3), dtype=np.float32) * sigma
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8))
