// Skewed codes: the reader scans rows (and, turned, columns), so a barcode or a PDF417 lying at
// 10-40 degrees in a photograph is crossed by no scan line from end to end and goes unread. These
// helpers find the angle at which the picture's strongest edges lie and turn a copy straight.
// Written by hand: the reader needs the same pixels in the page and in node (tests, benchmark),
// and no canvas exists in node.

const BINS = 90; // one bin per degree; edges repeat every quarter turn for the reader's purpose
const SAMPLE_SIDE = 800; // the angles are measured on a copy at most this large: fine bars stay bars
const TENSOR_RADIUS = 3; // each pixel's edge direction is measured over its 7 x 7 neighbourhood

// RGBA -> {grey: Float32Array (Rec. 601 weights), width, height, mean}: made once per picture and
// shared by the measurements and copies below.
export function greyPicture({ data, width, height }) {
  const grey = new Float32Array(width * height);
  let sum = 0;
  for (let i = 0; i < grey.length; i++) {
    grey[i] = 0.299 * data[i * 4] + 0.587 * data[i * 4 + 1] + 0.114 * data[i * 4 + 2];
    sum += grey[i];
  }
  return { grey, width, height, mean: grey.length ? sum / grey.length : 255 };
}

// The picture shrunk step times each way, each pixel the mean of its step x step block (a mean, not
// every step-th pixel: that would turn fine bars into a pattern of its own).
function greySample({ grey: full, width, height }, step) {
  const w = Math.floor(width / step);
  const h = Math.floor(height / step);
  const grey = new Float32Array(w * h);
  for (let y = 0; y < h * step; y++) {
    const row = Math.floor(y / step) * w;
    for (let x = 0; x < w * step; x++) grey[row + Math.floor(x / step)] += full[y * width + x];
  }
  const area = step * step;
  for (let i = 0; i < grey.length; i++) grey[i] /= area;
  return { grey, w, h };
}

// Sobel gradients of a grey sample -> {gx, gy} (zero on the border).
function gradients(grey, w, h) {
  const gx = new Float32Array(w * h);
  const gy = new Float32Array(w * h);
  for (let y = 1; y < h - 1; y++) {
    for (let x = 1; x < w - 1; x++) {
      const at = y * w + x;
      gx[at] = grey[at - w + 1] + 2 * grey[at + 1] + grey[at + w + 1] - grey[at - w - 1] - 2 * grey[at - 1] - grey[at + w - 1];
      gy[at] = grey[at + w - 1] + 2 * grey[at + w] + grey[at + w + 1] - grey[at - w - 1] - 2 * grey[at - w] - grey[at - w + 1];
    }
  }
  return { gx, gy };
}

// Sum over a (2r+1)-square window about each pixel (clipped at the border), rows then columns.
function boxSum(values, w, h, r) {
  const rows = new Float64Array(w * h);
  for (let y = 0; y < h; y++) {
    let sum = 0;
    for (let x = -r; x < w; x++) {
      if (x + r < w) sum += values[y * w + x + r];
      if (x - r - 1 >= 0) sum -= values[y * w + x - r - 1];
      if (x >= 0) rows[y * w + x] = sum;
    }
  }
  const out = new Float64Array(w * h);
  for (let x = 0; x < w; x++) {
    let sum = 0;
    for (let y = -r; y < h; y++) {
      if (y + r < h) sum += rows[(y + r) * w + x];
      if (y - r - 1 >= 0) sum -= rows[(y - r - 1) * w + x];
      if (y >= 0) out[y * w + x] = sum;
    }
  }
  return out;
}

// -> the skew in degrees, in [-45, 45), of the picture's strongest edges: a histogram of edge
// directions folded onto a quarter turn, weighted by edge strength. The direction at each pixel
// comes from the gradients of its neighbourhood (the structure tensor), not from its own
// gradient: the stair steps of a slanted edge drawn without smoothing point at 0 and 45 degrees
// one by one, and only together at the edge's own angle.
export function dominantSkew(picture) {
  const step = Math.max(1, Math.ceil(Math.max(picture.width, picture.height) / SAMPLE_SIDE));
  const { grey, w, h } = greySample(picture, step);
  const { gx, gy } = gradients(grey, w, h);
  const xx = boxSum(
    gx.map((v) => v * v),
    w,
    h,
    TENSOR_RADIUS,
  );
  const yy = boxSum(
    gy.map((v) => v * v),
    w,
    h,
    TENSOR_RADIUS,
  );
  const xy = boxSum(
    gx.map((v, i) => v * gy[i]),
    w,
    h,
    TENSOR_RADIUS,
  );
  const histogram = new Float64Array(BINS);
  const angleSums = new Float64Array(BINS); // for the weighted mean angle about the peak
  for (let i = 0; i < w * h; i++) {
    const strength = xx[i] + yy[i];
    if (strength < 1) continue;
    // The tensor's main direction: half the angle of (xx - yy, 2 xy).
    let degrees = (Math.atan2(2 * xy[i], xx[i] - yy[i]) * 90) / Math.PI;
    degrees = ((degrees % 90) + 90) % 90;
    histogram[Math.floor(degrees) % BINS] += strength;
    angleSums[Math.floor(degrees) % BINS] += strength * degrees;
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
  // The mean angle of the five bins about the peak (bins across 0 taken a quarter turn round).
  let weight = 0;
  let sum = 0;
  for (let d = -2; d <= 2; d++) {
    const bin = (best + d + BINS) % BINS;
    const turn = best + d < 0 ? -90 : best + d >= BINS ? 90 : 0;
    weight += histogram[bin];
    sum += angleSums[bin] + turn * histogram[bin];
  }
  const skew = (((weight ? sum / weight : best + 0.5) % 90) + 90) % 90;
  return skew >= 45 ? skew - 90 : skew;
}

const TILE = 8; // sample pixels per side of the tiles in which strong edges are counted
const STRONG_EDGE = 160 * 160; // squared Sobel response of a sharp dark-light edge, not of shading
const ELONGATED = 2; // ratio of the spread along and across that makes a cloud of edges a long code

// -> the angle in degrees, in [-45, 45), of the long axis of the picture's densest edges (the tiles
// holding at least half as many strong edges as the densest one), or null when they do not form
// an elongated shape. A barcode or PDF417 is read along that axis: photographed at a slant, its
// bars lean away from the perpendicular of its axis, so the skew of the edges alone misses it.
export function codeAxis(picture) {
  const step = Math.max(1, Math.ceil(Math.max(picture.width, picture.height) / SAMPLE_SIDE));
  const { grey, w, h } = greySample(picture, step);
  const tilesX = Math.ceil(w / TILE);
  const { gx, gy } = gradients(grey, w, h);
  const strong = new Uint8Array(w * h);
  const tileCount = new Uint32Array(tilesX * Math.ceil(h / TILE));
  for (let y = 1; y < h - 1; y++) {
    for (let x = 1; x < w - 1; x++) {
      const at = y * w + x;
      if (gx[at] * gx[at] + gy[at] * gy[at] < STRONG_EDGE) continue;
      strong[at] = 1;
      tileCount[Math.floor(y / TILE) * tilesX + Math.floor(x / TILE)] += 1;
    }
  }
  const densest = Math.max(0, ...tileCount);
  if (!densest) return null;
  // Mean and covariance of the strong edge points in the dense tiles.
  let n = 0;
  let sx = 0;
  let sy = 0;
  let sxx = 0;
  let syy = 0;
  let sxy = 0;
  for (let y = 1; y < h - 1; y++) {
    for (let x = 1; x < w - 1; x++) {
      if (!strong[y * w + x] || 2 * tileCount[Math.floor(y / TILE) * tilesX + Math.floor(x / TILE)] < densest) continue;
      n += 1;
      sx += x;
      sy += y;
      sxx += x * x;
      syy += y * y;
      sxy += x * y;
    }
  }
  const vx = sxx / n - (sx / n) ** 2;
  const vy = syy / n - (sy / n) ** 2;
  const cxy = sxy / n - (sx / n) * (sy / n);
  const spread = Math.sqrt(((vx - vy) / 2) ** 2 + cxy * cxy);
  const along = (vx + vy) / 2 + spread;
  const across = (vx + vy) / 2 - spread;
  if (along < ELONGATED * ELONGATED * Math.max(across, 1e-9)) return null;
  const degrees = (0.5 * Math.atan2(2 * cxy, vx - vy) * 180) / Math.PI;
  return ((((degrees + 45) % 90) + 90) % 90) - 45;
}

// -> a straight copy of part of the picture: the rectangle of `width` x `height` picture pixels about
// `centre`, turned by `degrees` (counter-clockwise, as the picture is seen) and enlarged `scale`
// times, in grey, with the picture's mean grey where it reaches past the picture; and
// toSource(point) mapping a point of the copy back onto the picture.
export function straightCopy({ grey, width, height, mean }, { degrees, centre, width: cutWidth, height: cutHeight, scale = 1 }) {
  const radians = (degrees * Math.PI) / 180;
  const cos = Math.cos(radians);
  const sin = Math.sin(radians);
  const outWidth = Math.max(1, Math.round(cutWidth * scale));
  const outHeight = Math.max(1, Math.round(cutHeight * scale));
  // Picture point of a copy point: back to picture pixels about the cut's centre, then turned back
  // (y grows downwards, so a counter-clockwise turn on screen is a clockwise one here).
  const toSource = ({ x, y }) => {
    const dx = x / scale - cutWidth / 2;
    const dy = y / scale - cutHeight / 2;
    return { x: centre.x + dx * cos - dy * sin, y: centre.y + dx * sin + dy * cos };
  };
  const out = new Uint8ClampedArray(outWidth * outHeight * 4);
  // Stepping along a row of the copy moves the picture point by (cos, sin) / scale.
  const stepX = cos / scale;
  const stepY = sin / scale;
  for (let y = 0; y < outHeight; y++) {
    const start = toSource({ x: 0.5, y: y + 0.5 });
    let sx = start.x - 0.5;
    let sy = start.y - 0.5;
    for (let x = 0, o = y * outWidth * 4; x < outWidth; x++, o += 4, sx += stepX, sy += stepY) {
      let value = mean;
      if (sx >= 0 && sy >= 0 && sx < width - 1 && sy < height - 1) {
        const x0 = sx | 0;
        const y0 = sy | 0;
        const fx = sx - x0;
        const fy = sy - y0;
        const at = y0 * width + x0;
        const top = grey[at] + (grey[at + 1] - grey[at]) * fx;
        const bottom = grey[at + width] + (grey[at + width + 1] - grey[at + width]) * fx;
        value = top + (bottom - top) * fy;
      }
      out[o] = out[o + 1] = out[o + 2] = value;
      out[o + 3] = 255;
    }
  }
  return { pixels: { data: out, width: outWidth, height: outHeight }, toSource };
}

// The whole picture (greyPicture) turned by `degrees`, grown to hold all of it.
export function turnedPicture(picture, degrees) {
  const radians = (degrees * Math.PI) / 180;
  const cos = Math.abs(Math.cos(radians));
  const sin = Math.abs(Math.sin(radians));
  return straightCopy(picture, {
    degrees,
    centre: { x: picture.width / 2, y: picture.height / 2 },
    width: Math.ceil(picture.width * cos + picture.height * sin),
    height: Math.ceil(picture.width * sin + picture.height * cos),
  });
}

const CANDIDATE_MARGIN = 0.25; // of the code's size, on each side: its quiet zone and a misplaced corner
const SMALL_CODE = 480; // pixels along its longer side: a cut of a smaller code is enlarged twice

// In a picture of greyPicture, a code the reader found but could not decode (its position given with a checksum or format
// error): a straight copy of it with some margin, enlarged when small, in which its rows run
// along the picture's rows.
export function candidateCopy(picture, { topLeft, topRight, bottomRight, bottomLeft }) {
  const centre = {
    x: (topLeft.x + topRight.x + bottomRight.x + bottomLeft.x) / 4,
    y: (topLeft.y + topRight.y + bottomRight.y + bottomLeft.y) / 4,
  };
  const degrees =
    (Math.atan2(topRight.y - topLeft.y + bottomRight.y - bottomLeft.y, topRight.x - topLeft.x + bottomRight.x - bottomLeft.x) *
      180) /
    Math.PI;
  const radians = (degrees * Math.PI) / 180;
  // Extent of the corners along the code's own axes.
  const along = (p) => (p.x - centre.x) * Math.cos(radians) + (p.y - centre.y) * Math.sin(radians);
  const across = (p) => -(p.x - centre.x) * Math.sin(radians) + (p.y - centre.y) * Math.cos(radians);
  const corners = [topLeft, topRight, bottomRight, bottomLeft];
  const length = 2 * Math.max(...corners.map((p) => Math.abs(along(p))));
  const breadth = 2 * Math.max(...corners.map((p) => Math.abs(across(p))));
  const margin = CANDIDATE_MARGIN * Math.max(length, breadth) + 16;
  return straightCopy(picture, {
    degrees,
    centre,
    width: length + 2 * margin,
    height: breadth + 2 * margin,
    scale: Math.max(length, breadth) < SMALL_CODE ? 2 : 1,
  });
}
