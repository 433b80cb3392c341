// Down-scaling of pictures to JPEG before recognition, with EXIF orientation applied.
import { base64ToBytes, blobToBytes, bytesToBase64 } from './bytes.js';

export const TARGET_SIDE = 1080;
export const MAX_SIDE = 9900;
// A board tile shows its picture within 150 x 150 CSS pixels: twice that covers a HiDPI screen.
export const THUMB_SIDE = 300;

export function dataUrlToBlob(dataUrl) {
  const text = String(dataUrl);
  const comma = text.indexOf(',');
  if (!text.startsWith('data:') || comma < 0) return null;
  const header = text.slice(5, comma);
  const mime = header.split(';')[0] || 'text/plain';
  const body = text.slice(comma + 1);
  const bytes = /;base64$/i.test(header) ? base64ToBytes(body) : new TextEncoder().encode(decodeURIComponent(body));
  return new Blob([bytes], { type: mime });
}

// Finds the EXIF orientation of JPEG bytes and overwrites it with 1 in place, so the
// decoder does not turn the picture a second time. Anything unreadable counts as 1.
export function takeJpegOrientation(bytes) {
  try {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (view.getUint8(0) !== 0xff || view.getUint8(1) !== 0xd8) return 1;
    let offset = 2;
    while (offset + 4 <= view.byteLength) {
      if (view.getUint8(offset) !== 0xff) return 1;
      const marker = view.getUint8(offset + 1);
      const length = view.getUint16(offset + 2);
      if (marker === 0xe1) return exifOrientation(view, offset + 4);
      if (marker === 0xda) return 1;
      offset += 2 + length;
    }
  } catch {
    // out-of-range reads of a damaged file
  }
  return 1;
}

function exifOrientation(view, start) {
  const tag = String.fromCharCode(...[0, 1, 2, 3].map((i) => view.getUint8(start + i)));
  if (tag !== 'Exif') return 1;
  const tiff = start + 6;
  const order = view.getUint16(tiff);
  if (order !== 0x4949 && order !== 0x4d4d) return 1;
  const little = order === 0x4949;
  if (view.getUint16(tiff + 2, little) !== 42) return 1;
  const ifd = view.getUint32(tiff + 4, little);
  if (ifd < 8) return 1;
  const count = view.getUint16(tiff + ifd, little);
  for (let i = 0; i < count; i++) {
    const entry = tiff + ifd + 2 + i * 12;
    if (view.getUint16(entry, little) === 274) {
      const value = view.getUint16(entry + 8, little);
      view.setUint16(entry + 8, 1, little);
      return value;
    }
  }
  return 1;
}

// Drawing transform of each orientation: rotation in quarter turns clockwise, then mirrors
// applied before the rotation.
export function orientationTransform(orientation) {
  const table = {
    2: { turns: 0, flipX: true },
    3: { turns: 2 },
    4: { turns: 0, flipY: true },
    5: { turns: 1, flipY: true },
    6: { turns: 1 },
    7: { turns: 1, flipX: true },
    8: { turns: 3 },
  };
  const t = table[orientation] || { turns: 0 };
  return { turns: t.turns, flipX: Boolean(t.flipX), flipY: Boolean(t.flipY), quarter: t.turns % 2 === 1 };
}

// A side whose decimals end in twelve 0s or 9s is float noise: settle it before flooring.
function floorSide(value) {
  const decimals = String(value).split('.')[1] || '';
  const settled = /(0{12}|9{12})\d?$/.test(decimals) ? Number(value.toFixed(11)) : value;
  return Math.floor(settled);
}

// Output size for a W x H picture: cover the target (shorter side becomes the target side),
// never enlarge, and cap at the maximum. quarter swaps target and maximum for 90-degree turns.
export function outputSize(W, H, { quarter = false, width = TARGET_SIDE, height = TARGET_SIDE } = {}) {
  let targetW = width;
  let targetH = height;
  let maxW = MAX_SIDE;
  let maxH = MAX_SIDE;
  if (quarter) {
    [targetW, targetH] = [targetH, targetW];
    [maxW, maxH] = [maxH, maxW];
  }
  let outW = W;
  let outH = H;
  if (W >= targetW && H >= targetH) {
    if (targetW / W > targetH / H) {
      outW = targetW;
      outH = H * (targetW / W);
    } else {
      outW = W * (targetH / H);
      outH = targetH;
    }
  }
  const over = Math.max(outW / maxW, outH / maxH);
  if (over > 1) {
    outW /= over;
    outH /= over;
  }
  return { width: floorSide(outW), height: floorSide(outH) };
}

// The size of a W x H picture shown within side x side: never enlarged, at least a pixel a side.
export function fitInside(W, H, side) {
  const scale = Math.min(1, side / Math.max(W, H, 1));
  return { width: Math.max(1, Math.round(W * scale)), height: Math.max(1, Math.round(H * scale)) };
}

// What compressImage draws: the picture at `size`, turned by `transform`, on a canvas of
// `canvasSize` (the upright output).
export function drawPlan(W, H, orientation, width = TARGET_SIDE, height = TARGET_SIDE) {
  const transform = orientationTransform(orientation);
  const size = outputSize(W, H, { quarter: transform.quarter, width, height });
  const canvasSize = transform.quarter ? { width: size.height, height: size.width } : { ...size };
  return { transform, size, canvasSize };
}

// Decodes from a data URL: the pages' security policy allows data: images but not blob: ones.
function decode(dataUrl) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('Failed to load the image.'));
    img.src = dataUrl;
  });
}

function supported() {
  if (typeof document === 'undefined' || typeof Image === 'undefined') {
    return false;
  }
  const canvas = document.createElement('canvas');
  return typeof canvas.getContext === 'function' && typeof canvas.toDataURL === 'function';
}

async function readBytes(blob) {
  try {
    return await blobToBytes(blob);
  } catch {
    throw new Error('Failed to read the image with FileReader.');
  }
}

// The JPEG markers up to the EXIF block lie at the start of the file (an APP1 block is at most
// 64 KiB): this many Base64 characters hold them.
const HEAD_CHARS = 262144;

// {mime, base64, comma} of a data URL's header, or null for other text.
export function dataUrlHeader(text) {
  const comma = text.indexOf(',');
  if (!text.startsWith('data:') || comma < 0) return null;
  const header = text.slice(5, comma);
  return { mime: header.split(';')[0] || 'text/plain', base64: /;base64$/i.test(header), comma };
}

// Sizes `canvas` (a page canvas or an OffscreenCanvas) and draws `picture`, decoded at W x H,
// upright and down-scaled onto a white ground.
export function drawUpright(canvas, picture, W, H, orientation, width = TARGET_SIDE, height = TARGET_SIDE) {
  const { transform, size, canvasSize } = drawPlan(W, H, orientation, width, height);
  canvas.width = canvasSize.width;
  canvas.height = canvasSize.height;
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.translate(canvas.width / 2, canvas.height / 2);
  ctx.rotate((transform.turns * Math.PI) / 2);
  ctx.scale(transform.flipX ? -1 : 1, transform.flipY ? -1 : 1);
  ctx.drawImage(picture, -size.width / 2, -size.height / 2, size.width, size.height);
}

// Returns a JPEG data URL of the picture, upright, shorter side at most width/height.
export async function compressImage(dataUrl, quality = 0.6, width = TARGET_SIDE, height = TARGET_SIDE) {
  const text = String(dataUrl);
  const head = dataUrlHeader(text);
  if (!head) throw new Error('The first argument must be a File or Blob object.');
  if (!/^image\//.test(head.mime)) throw new Error('The first argument must be an image File or Blob object.');
  if (!supported()) throw new Error('The current browser does not support image compression.');

  const isJpeg = head.mime === 'image/jpeg';
  let orientation = 1;
  let source = text;
  if (isJpeg) {
    // A photo's data URL runs to millions of characters: the orientation is read from its start,
    // and only a turned picture is decoded whole to clear its tag before it is drawn.
    const start = head.base64 ? base64ToBytes(text.slice(head.comma + 1, head.comma + 1 + HEAD_CHARS)) : null;
    orientation = takeJpegOrientation(start || (await readBytes(dataUrlToBlob(text))));
    if (orientation !== 1) {
      const bytes = await readBytes(dataUrlToBlob(text));
      takeJpegOrientation(bytes);
      source = `data:${head.mime};base64,${bytesToBase64(bytes)}`;
    }
  }
  const img = await decode(source);
  const canvas = document.createElement('canvas');
  drawUpright(canvas, img, img.naturalWidth, img.naturalHeight, orientation, width, height);
  const encoded = canvas.toDataURL('image/jpeg', quality);

  // A JPEG that is already small enough is kept, unless it had to be turned upright.
  if (isJpeg && orientation === 1 && encoded.length > text.length) return dataUrl;
  return encoded;
}

// Decodes a data URL into an image element; fails instead of waiting when it cannot.
export function loadImage(dataUrl) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.crossOrigin = 'anonymous';
    img.onload = () => resolve({ dataUrl, img });
    img.onerror = () => reject(new Error('Failed to load the image.'));
    img.src = dataUrl;
  });
}
