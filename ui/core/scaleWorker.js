// Worker side of scaleImage.js: decodes, turns upright, down-scales and encodes pictures one at a
// time away from the page's thread, where a 12-megapixel photo would hold input for half a second
// or more.
// Messages in, each with an `id`:
// - {kind: 'scale', dataUrl, quality, width, height}: a Base64 data URL of a raster picture
//   -> {id, dataUrl} (null: keep the picture as it came);
// - {kind: 'thumbnail', dataUrl, side, quality} -> {id, dataUrl} of a tile's picture;
// - {kind: 'encode', bitmap, quality, side}: a rendered page (transferred) -> {id, dataUrl, thumbUrl}.
// A failure answers {id, error, unsupported}.
import { base64ToBytes, bytesToBase64 } from './bytes.js';
import { dataUrlHeader, drawUpright, fitInside, takeJpegOrientation } from './image.js';

const JPEG_PREFIX = 'data:image/jpeg;base64,';

async function jpegOf(canvas, quality) {
  const jpeg = await canvas.convertToBlob({ type: 'image/jpeg', quality });
  canvas.width = 0;
  canvas.height = 0;
  return { size: jpeg.size, dataUrl: JPEG_PREFIX + bytesToBase64(new Uint8Array(await jpeg.arrayBuffer())) };
}

// Draws `picture` (W x H) within side x side on a white ground.
async function thumbnailOf(picture, W, H, side, quality) {
  const size = fitInside(W, H, side);
  const canvas = new OffscreenCanvas(size.width, size.height);
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, size.width, size.height);
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(picture, 0, 0, size.width, size.height);
  return (await jpegOf(canvas, quality)).dataUrl;
}

async function decode(dataUrl) {
  const head = dataUrlHeader(dataUrl);
  const bytes = base64ToBytes(dataUrl.slice(head.comma + 1));
  const isJpeg = head.mime === 'image/jpeg';
  // The tag is overwritten with 1, so that the decoder does not turn the picture a second time.
  const orientation = isJpeg ? takeJpegOrientation(bytes) : 1;
  const bitmap = await createImageBitmap(new Blob([bytes], { type: head.mime }));
  return { bitmap, isJpeg, orientation };
}

async function scale({ dataUrl, quality, width, height }) {
  const { bitmap, isJpeg, orientation } = await decode(dataUrl);
  const canvas = new OffscreenCanvas(1, 1);
  try {
    drawUpright(canvas, bitmap, bitmap.width, bitmap.height, orientation, width, height);
  } finally {
    bitmap.close();
  }
  const jpeg = await jpegOf(canvas, quality);
  // A JPEG that is already small enough is kept, unless it had to be turned upright.
  const encodedLength = JPEG_PREFIX.length + 4 * Math.ceil(jpeg.size / 3);
  if (isJpeg && orientation === 1 && encodedLength > dataUrl.length) return { dataUrl: null };
  return { dataUrl: jpeg.dataUrl };
}

// Stored pictures are upright already: a thumbnail draws them as they are.
async function thumbnail({ dataUrl, side, quality }) {
  const { bitmap } = await decode(dataUrl);
  try {
    return { dataUrl: await thumbnailOf(bitmap, bitmap.width, bitmap.height, side, quality) };
  } finally {
    bitmap.close();
  }
}

async function encode({ bitmap, quality, side }) {
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    canvas.getContext('2d').drawImage(bitmap, 0, 0);
    const thumbUrl = await thumbnailOf(bitmap, bitmap.width, bitmap.height, side, quality);
    return { dataUrl: (await jpegOf(canvas, quality)).dataUrl, thumbUrl };
  } finally {
    bitmap.close();
  }
}

const JOBS = { scale, thumbnail, encode };

self.onmessage = async ({ data }) => {
  if (typeof OffscreenCanvas === 'undefined' || typeof createImageBitmap === 'undefined') {
    self.postMessage({ id: data.id, error: 'no OffscreenCanvas in workers', unsupported: true });
    return;
  }
  try {
    self.postMessage({ id: data.id, ...(await JOBS[data.kind](data)) });
  } catch (err) {
    self.postMessage({ id: data.id, error: String((err && err.message) || err) });
  }
};
