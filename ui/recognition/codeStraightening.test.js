// @vitest-environment node
import { describe, expect, test } from 'vitest';
import { codeAxis, dominantSkew, greyPicture, straightCopy, turnedPicture } from './codeStraightening.js';

// RGBA pixels of a width x height picture, dark where inside(x, y) holds, smoothed like a camera's
// or a screenshot's (four samples per pixel).
function drawn(width, height, inside) {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      let dark = 0;
      for (const [dx, dy] of [
        [0.25, 0.25],
        [0.75, 0.25],
        [0.25, 0.75],
        [0.75, 0.75],
      ])
        dark += inside(x + dx, y + dy) ? 1 : 0;
      const v = 235 - (dark / 4) * 215;
      data.set([v, v, v, 255], (y * width + x) * 4);
    }
  }
  return { data, width, height };
}

// A barcode-like block of bars, `length` long and `breadth` high, centred in the picture and turned
// by `degrees` (y downwards, as on screen); bars of 3 and 6 pixels in a fixed irregular pattern.
function bars(degrees, length = 240, breadth = 60) {
  const pattern = [3, 3, 6, 3, 3, 6, 6, 3, 3, 3, 6, 3];
  const edges = [];
  for (let at = 0, i = 0; at < length; i++) {
    edges.push([at, at + pattern[i % pattern.length]]);
    at += pattern[i % pattern.length] + pattern[(i + 5) % pattern.length];
  }
  const r = (degrees * Math.PI) / 180;
  return drawn(400, 400, (x, y) => {
    const u = (x - 200) * Math.cos(r) + (y - 200) * Math.sin(r) + length / 2;
    const v = -(x - 200) * Math.sin(r) + (y - 200) * Math.cos(r);
    return Math.abs(v) < breadth / 2 && edges.some(([a, b]) => u >= a && u < b);
  });
}

describe('angles of a code in the picture', () => {
  // Within two degrees: a linear code four times as long as high still meets a scan line end to end
  // at seven.
  test.each([0, 7, -12, 25, -38, 100])('bars turned by %s degrees', (degrees) => {
    const picture = greyPicture(bars(degrees));
    const folded = ((((degrees + 45) % 90) + 90) % 90) - 45;
    expect(Math.abs(dominantSkew(picture) - folded)).toBeLessThanOrEqual(2);
    expect(Math.abs(codeAxis(picture) - folded)).toBeLessThanOrEqual(1.5);
  });

  test('no long axis without a long shape of edges', () => {
    expect(codeAxis(greyPicture(drawn(300, 300, () => false)))).toBeNull();
    // A square checkerboard: dense edges, but as long one way as the other.
    expect(
      codeAxis(
        greyPicture(
          drawn(300, 300, (x, y) => x > 50 && x < 250 && y > 50 && y < 250 && (Math.floor(x / 10) + Math.floor(y / 10)) % 2 === 0),
        ),
      ),
    ).toBeNull();
  });
});

describe('straight copies', () => {
  test('a turned copy holds the picture and maps its points back', () => {
    // One dark square at (70, 40) in a 200 x 100 picture.
    const picture = greyPicture(drawn(200, 100, (x, y) => Math.abs(x - 70) < 4 && Math.abs(y - 40) < 4));
    const { pixels, toSource } = turnedPicture(picture, 30);
    // Grown to hold the whole turned picture.
    expect(pixels.width).toBe(Math.ceil(200 * Math.cos(Math.PI / 6) + 100 * Math.sin(Math.PI / 6)));
    // The dark square's middle in the copy lies on the square's middle in the picture.
    let [n, sx, sy] = [0, 0, 0];
    for (let i = 0; i < pixels.width * pixels.height; i++) {
      if (pixels.data[i * 4] >= 128) continue;
      [n, sx, sy] = [n + 1, sx + (i % pixels.width) + 0.5, sy + Math.floor(i / pixels.width) + 0.5];
    }
    expect(n).toBeGreaterThan(30);
    const back = toSource({ x: sx / n, y: sy / n });
    expect(Math.hypot(back.x - 70, back.y - 40)).toBeLessThan(1);
    // Outside the picture: its mean grey, not black or white that would make edges.
    expect(pixels.data[0]).toBeCloseTo(picture.mean, 0);
  });

  test('a cut enlarged twice', () => {
    const picture = greyPicture(drawn(100, 100, (x) => x < 50));
    const { pixels, toSource } = straightCopy(picture, { degrees: 0, centre: { x: 50, y: 50 }, width: 20, height: 10, scale: 2 });
    expect([pixels.width, pixels.height]).toEqual([40, 20]);
    expect(toSource({ x: 0, y: 0 })).toEqual({ x: 40, y: 45 });
    // The left half of the cut is dark, the right half light.
    expect(pixels.data[(10 * 40 + 5) * 4]).toBeLessThan(60);
    expect(pixels.data[(10 * 40 + 35) * 4]).toBeGreaterThan(200);
  });
});
