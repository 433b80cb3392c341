// Worker side of scaleImage (scaleImage.js): decodes, turns upright, down-scales and encodes one
// picture at a time away from the page's thread, where a 12-megapixel photo would hold input for
// half a second or more.
// Message in: {id, dataUrl, quality, width, height} (a Base64 data URL of a raster picture).
// Message out: {id, dataUrl} (null: keep the picture as it came), or {id, error, unsupported}.
import { base64ToBytes, bytesToBase64 } from './bytes.js';
import { dataUrlHeader, drawUpright, takeJpegOrientation } from './image.js';

const JPEG_PREFIX = 'data:image/jpeg;base64,';

async function scale({ dataUrl, quality, width, height }) {
  const head = dataUrlHeader(dataUrl);
  const bytes = base64ToBytes(dataUrl.slice(head.comma + 1));
  const isJpeg = head.mime === 'image/jpeg';
  // The tag is overwritten with 1, so that the decoder does not turn the picture a second time.
  const orientation = isJpeg ? takeJpegOrientation(bytes) : 1;
  const bitmap = await createImageBitmap(new Blob([bytes], { type: head.mime }));
  const canvas = new OffscreenCanvas(1, 1);
  try {
    drawUpright(canvas, bitmap, bitmap.width, bitmap.height, orientation, width, height);
  } finally {
    bitmap.close();
  }
  const jpeg = await canvas.convertToBlob({ type: 'image/jpeg', quality });
  canvas.width = 0;
  canvas.height = 0;
  // A JPEG that is already small enough is kept, unless it had to be turned upright.
  const encodedLength = JPEG_PREFIX.length + 4 * Math.ceil(jpeg.size / 3);
  if (isJpeg && orientation === 1 && encodedLength > dataUrl.length) return null;
  return JPEG_PREFIX + bytesToBase64(new Uint8Array(await jpeg.arrayBuffer()));
}

self.onmessage = async ({ data }) => {
  if (typeof OffscreenCanvas === 'undefined' || typeof createImageBitmap === 'undefined') {
    self.postMessage({ id: data.id, error: 'no OffscreenCanvas in workers', unsupported: true });
    return;
  }
  try {
    self.postMessage({ id: data.id, dataUrl: await scale(data) });
  } catch (err) {
    self.postMessage({ id: data.id, error: String((err && err.message) || err) });
  }
};
