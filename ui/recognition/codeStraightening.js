// Skewed codes: the reader scans rows (and, turned, columns), so a barcode or a PDF417 lying at
// 10-40 degrees in a photograph is crossed by no scan line from end to end and goes unread. These
// helpers find the angle at which the picture's strongest edges lie and turn a copy straight.
// Written by hand: the reader needs the same pixels in the page and in node (tests, benchmark),
// and no canvas exists in node.

const BINS = 90; // one bin per degree; edges repeat every quarter turn for the reader's purpose
const SAMPLE_SIDE = 480; // the angle is measured on a copy at most this large: enough for bars

// RGBA -> grey (Rec. 601 weights), every step-th pixel of every step-th row.
function greySample({ data, width, height }, step) {
  const w = Math.floor(width / step);
  const h = Math.floor(height / step);
  const grey = new Float32Array(w * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = (y * step * width + x * step) * 4;
      grey[y * w + x] = 0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2];
    }
  }
  return { grey, w, h };
}

// -> the skew in degrees, in [-45, 45), of the picture's strongest edges: a histogram of gradient
// directions folded onto a quarter turn, weighted by the squared gradient so that the sharp edges
// of bars and modules outweigh surfaces, shading and noise.
export function dominantSkew(pixels) {
  const step = Math.max(1, Math.ceil(Math.max(pixels.width, pixels.height) / SAMPLE_SIDE));
  const { grey, w, h } = greySample(pixels, step);
  const histogram = new Float64Array(BINS);
  for (let y = 1; y < h - 1; y++) {
    for (let x = 1; x < w - 1; x++) {
      const at = y * w + x;
      // Sobel
      const gx =
        grey[at - w + 1] + 2 * grey[at + 1] + grey[at + w + 1] - grey[at - w - 1] - 2 * grey[at - 1] - grey[at + w - 1];
      const gy =
        grey[at + w - 1] + 2 * grey[at + w] + grey[at + w + 1] - grey[at - w - 1] - 2 * grey[at - w] - grey[at - w + 1];
      const strength = gx * gx + gy * gy;
      if (strength < 1) continue;
      let degrees = (Math.atan2(gy, gx) * 180) / Math.PI;
      degrees = ((degrees % 90) + 90) % 90;
      histogram[Math.floor(degrees) % BINS] += strength;
    }
  }
  // Smoothed over five degrees, round the quarter turn.
  let best = 0;
  let bestValue = -1;
  for (let bin = 0; bin < BINS; bin++) {
    let value = 0;
    for (let d = -2; d <= 2; d++) value += histogram[(bin + d + BINS) % BINS];
    if (value > bestValue) {
      bestValue = value;
      best = bin;
    }
  }
  const skew = best + 0.5;
  return skew >= 45 ? skew - 90 : skew;
}

// -> a copy of the picture turned by `degrees` (counter-clockwise, as the picture is seen), grown
// to hold all of it with the picture's mean grey around, and toSource(point) mapping a point of the
// copy back onto the picture.
export function rotatedCopy({ data, width, height }, degrees) {
  const radians = (degrees * Math.PI) / 180;
  const cos = Math.cos(radians);
  const sin = Math.sin(radians);
  const outWidth = Math.ceil(Math.abs(width * cos) + Math.abs(height * sin));
  const outHeight = Math.ceil(Math.abs(width * sin) + Math.abs(height * cos));
  const grey = new Float32Array(width * height);
  let sum = 0;
  for (let i = 0; i < grey.length; i++) {
    grey[i] = 0.299 * data[i * 4] + 0.587 * data[i * 4 + 1] + 0.114 * data[i * 4 + 2];
    sum += grey[i];
  }
  const fill = grey.length ? sum / grey.length : 255;
  const cx = width / 2;
  const cy = height / 2;
  const ox = outWidth / 2;
  const oy = outHeight / 2;
  // Source point of a copy point: turn back by the angle about the centres (y grows downwards,
  // so a counter-clockwise turn on screen is a clockwise one in these coordinates).
  const toSource = ({ x, y }) => ({
    x: cx + (x - ox) * cos - (y - oy) * sin,
    y: cy + (x - ox) * sin + (y - oy) * cos,
  });
  const out = new Uint8ClampedArray(outWidth * outHeight * 4);
  for (let y = 0; y < outHeight; y++) {
    for (let x = 0; x < outWidth; x++) {
      const sx = cx + (x + 0.5 - ox) * cos - (y + 0.5 - oy) * sin - 0.5;
      const sy = cy + (x + 0.5 - ox) * sin + (y + 0.5 - oy) * cos - 0.5;
      let value = fill;
      if (sx >= 0 && sy >= 0 && sx < width - 1 && sy < height - 1) {
        const x0 = Math.floor(sx);
        const y0 = Math.floor(sy);
        const fx = sx - x0;
        const fy = sy - y0;
        const at = y0 * width + x0;
        const top = grey[at] + (grey[at + 1] - grey[at]) * fx;
        const bottom = grey[at + width] + (grey[at + width + 1] - grey[at + width]) * fx;
        value = top + (bottom - top) * fy;
      }
      const o = (y * outWidth + x) * 4;
      out[o] = out[o + 1] = out[o + 2] = value;
      out[o + 3] = 255;
    }
  }
  return { pixels: { data: out, width: outWidth, height: outHeight }, toSource };
}
