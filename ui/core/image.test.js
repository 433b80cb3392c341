import { describe, it, expect } from 'vitest';
import { takeJpegOrientation, drawPlan, outputSize, compressImage, dataUrlToBlob } from './image.js';

// JPEG start: SOI, a JFIF APP0 segment, then an APP1 Exif segment whose first directory
// holds a Make entry and the orientation entry.
function jpegWithOrientation(orientation, little = true) {
  const u16 = (v) => (little ? [v & 0xff, v >> 8] : [v >> 8, v & 0xff]);
  const u32 = (v) =>
    little ? [v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >>> 24] : [v >>> 24, (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff];
  const tiff = [
    ...(little ? [0x49, 0x49] : [0x4d, 0x4d]),
    ...u16(42),
    ...u32(8),
    ...u16(2),
    ...u16(0x010f),
    ...u16(2),
    ...u32(4),
    0x41,
    0x42,
    0x43,
    0,
    ...u16(274),
    ...u16(3),
    ...u32(1),
    ...u16(orientation),
    0,
    0,
    ...u32(0),
  ];
  const exif = [0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff];
  const app0 = [0xff, 0xe0, 0, 16, 0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0];
  const app1 = [0xff, 0xe1, (exif.length + 2) >> 8, (exif.length + 2) & 0xff, ...exif];
  return new Uint8Array([0xff, 0xd8, ...app0, ...app1, 0xff, 0xda, 0, 2]);
}

describe('EXIF orientation', () => {
  it.each([
    [6, true],
    [8, false],
    [3, true],
  ])('reads orientation %i (little-endian %s) and resets it to 1', (orientation, little) => {
    const bytes = jpegWithOrientation(orientation, little);
    expect(takeJpegOrientation(bytes)).toBe(orientation);
    expect(takeJpegOrientation(bytes)).toBe(1);
  });

  it.each([
    ['not a JPEG', new Uint8Array([0x89, 0x50, 0x4e, 0x47])],
    ['a truncated Exif segment', jpegWithOrientation(6).slice(0, 40)],
    ['no APP1 before the scan', new Uint8Array([0xff, 0xd8, 0xff, 0xda, 0, 2])],
  ])('counts %s as orientation 1', (_, bytes) => {
    expect(takeJpegOrientation(bytes)).toBe(1);
  });
});

describe('output size', () => {
  it.each([
    [4000, 3000, 1, { width: 1440, height: 1080 }, { width: 1440, height: 1080 }],
    [800, 3000, 1, { width: 800, height: 3000 }, { width: 800, height: 3000 }],
    [1080, 12000, 1, { width: 891, height: 9900 }, { width: 891, height: 9900 }],
    [1080, 1080, 1, { width: 1080, height: 1080 }, { width: 1080, height: 1080 }],
    // stored landscape with orientation 6: drawn turned, the canvas is upright (portrait)
    [4000, 3000, 6, { width: 1440, height: 1080 }, { width: 1080, height: 1440 }],
    [3, 1, 1, { width: 3, height: 1 }, { width: 3, height: 1 }],
  ])('%ix%i orientation %i', (W, H, orientation, size, canvas) => {
    const plan = drawPlan(W, H, orientation);
    expect(plan.size).toEqual(size);
    expect(plan.canvasSize).toEqual(canvas);
  });

  it('swaps a non-square target for quarter turns and floors float noise exactly', () => {
    expect(outputSize(3000, 2000, { width: 1500, height: 1000 })).toEqual({ width: 1500, height: 1000 });
    expect(outputSize(3000, 2000, { quarter: true, width: 1500, height: 1000 })).toEqual({ width: 2250, height: 1500 });
    // 2149 * (1080 / 1228) is 1890 but computes as 1889.9999999999998
    expect(outputSize(2149, 1228)).toEqual({ width: 1890, height: 1080 });
    expect(outputSize(1085, 1081)).toEqual({ width: 1083, height: 1080 });
  });

  it('orients mirrored and turned variants', () => {
    expect(drawPlan(10, 20, 5).transform).toMatchObject({ turns: 1, flipY: true, quarter: true });
    expect(drawPlan(10, 20, 7).transform).toMatchObject({ turns: 1, flipX: true });
    expect(drawPlan(10, 20, 8).transform).toMatchObject({ turns: 3, quarter: true });
    expect(drawPlan(10, 20, 2).transform).toMatchObject({ turns: 0, flipX: true, quarter: false });
  });
});

describe('compressImage input checks', () => {
  it.each([
    ['not a data url', 'The first argument must be a File or Blob object.'],
    ['data:text/plain;base64,aGVsbG8=', 'The first argument must be an image File or Blob object.'],
  ])('%s', async (input, message) => {
    await expect(compressImage(input)).rejects.toThrow(message);
  });

  it('decodes plain and Base64 data URLs to blobs of their type', () => {
    expect(dataUrlToBlob('data:image/svg+xml,%3Csvg%2F%3E')).toMatchObject({ type: 'image/svg+xml', size: 6 });
    expect(dataUrlToBlob('data:image/png;base64,AAEC')).toMatchObject({ type: 'image/png', size: 3 });
  });
});
