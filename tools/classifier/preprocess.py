"""What the quick window does to a picture before the classifier sees it, in numpy.

compress(): the page's image compression (shorter side down to 1080 when both sides reach it,
JPEG of quality 0.6). to_input(): the square padding box and TensorFlow's bilinear crop-and-resize
to 224 with extrapolation value 0 after the v / 127.5 - 1 normalisation, computed exactly as
TensorFlow does so that training sees what the page feeds the model.
"""
import io
import math

import numpy as np
from PIL import Image

TARGET, LIMIT, QUALITY = 1080, 9900, 60
SIZE = 224


def compress_jpeg(img):
    """Page compression of a PIL RGB image; returns the JPEG file the page would hold."""
    w, h = img.size
    if w >= TARGET and h >= TARGET:
        ratio = max(TARGET / w, TARGET / h)
        w, h = w * ratio, h * ratio
    if w > LIMIT or h > LIMIT:
        ratio = min(LIMIT / w, LIMIT / h)
        w, h = w * ratio, h * ratio
    w, h = max(1, math.floor(w)), max(1, math.floor(h))
    if (w, h) != img.size:
        img = img.resize((w, h), Image.BILINEAR, reducing_gap=2.0)
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=QUALITY)
    return buf.getvalue()


def compress(img):
    """Page compression of a PIL RGB image; returns the decoded JPEG as a PIL image."""
    return Image.open(io.BytesIO(compress_jpeg(img))).convert("RGB")


def square_box(h, w):
    """The padding box [y1, x1, y2, x2] in coordinates normalised by the picture's height and width."""
    if w > h:
        top = math.ceil((h - w) / 2)
        return [top / h, 0.0, (top + w) / h, 1.0]
    left = math.ceil((w - h) / 2)
    return [0.0, left / w, 1.0, (left + h) / w]


def _axis(start, end, length):
    """Source positions, lower and upper indexes, weights and validity for one axis of crop-and-resize."""
    scale = (end - start) * (length - 1) / (SIZE - 1)
    pos = start * (length - 1) + np.arange(SIZE) * scale
    valid = (pos >= 0) & (pos <= length - 1)
    lo = np.clip(np.floor(pos), 0, length - 1).astype(np.int64)
    hi = np.clip(np.ceil(pos), 0, length - 1).astype(np.int64)
    return lo, hi, (pos - np.floor(pos)).astype(np.float32), valid


def to_input(pixels):
    """pixels: uint8 [h, w, 3] -> float32 [224, 224, 3] in -1..1, as the page computes it."""
    h, w = pixels.shape[:2]
    x = pixels.astype(np.float32) / 127.5 - 1
    y1, x1, y2, x2 = square_box(h, w)
    ylo, yhi, yl, yv = _axis(y1, y2, h)
    xlo, xhi, xl, xv = _axis(x1, x2, w)
    top = x[ylo][:, xlo] + (x[ylo][:, xhi] - x[ylo][:, xlo]) * xl[None, :, None]
    bottom = x[yhi][:, xlo] + (x[yhi][:, xhi] - x[yhi][:, xlo]) * xl[None, :, None]
    out = top + (bottom - top) * yl[:, None, None]
    out[~yv] = 0
    out[:, ~xv] = 0
    return out


def to_stored(pixels):
    """The model input kept as uint8 (v = (input + 1) * 127.5) to hold big data sets in memory."""
    return np.clip(np.rint((to_input(pixels) + 1) * 127.5), 0, 255).astype(np.uint8)
