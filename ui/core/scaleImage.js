// compressImage (image.js) with the decoding and encoding in a worker (scaleWorker.js): the page
// keeps answering input while photos are read and PDF pages are encoded. Pictures a worker cannot
// take (SVG, text data URLs, a webview without OffscreenCanvas in workers) and pictures its decoder
// refuses go through compressImage on the page, so that the result is the same either way.
import { compressImage, dataUrlHeader, TARGET_SIDE, THUMB_SIDE } from './image.js';

// The worker is ended after this long without work: its heap holds the last full-size pictures.
const IDLE_MS = 5000;
const RASTER = /^image\/(jpeg|png|gif|bmp|webp|x-icon|vnd\.microsoft\.icon)$/;
const THUMB_QUALITY = 0.7;

let worker = null;
let workerBroken = false;
let nextId = 1;
let idleTimer = null;
const pending = new Map();

function endWorker() {
  if (worker) worker.terminate();
  worker = null;
  for (const { reject } of pending.values()) reject(Object.assign(new Error('worker ended'), { unsupported: true }));
  pending.clear();
}

function startWorker() {
  const made = new Worker(new URL('./scaleWorker.js', import.meta.url), { type: 'module' });
  made.onmessage = ({ data }) => {
    const job = pending.get(data.id);
    if (!job) return;
    pending.delete(data.id);
    if (data.error === undefined) job.resolve(data);
    else job.reject(Object.assign(new Error(data.error), { unsupported: Boolean(data.unsupported) }));
    if (pending.size === 0) idleTimer = setTimeout(endWorker, IDLE_MS);
  };
  // A worker that cannot load or dies fails every waiting job over to the page.
  made.onerror = (event) => {
    console.error('scale worker err', event && event.message);
    workerBroken = true;
    endWorker();
  };
  return made;
}

function inWorker(message, transfer = []) {
  clearTimeout(idleTimer);
  if (!worker) worker = startWorker();
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    try {
      worker.postMessage({ id, ...message }, transfer);
    } catch (err) {
      // A message the webview cannot pass on (DataCloneError).
      pending.delete(id);
      reject(err);
    }
  });
}

const workerUsable = () => !workerBroken && typeof Worker !== 'undefined';

function workerTakes(text) {
  if (!workerUsable()) return false;
  const head = dataUrlHeader(text);
  return Boolean(head && head.base64 && RASTER.test(head.mime));
}

// Same contract as compressImage: a JPEG data URL of the picture, upright, shorter side at most
// width/height, or the data URL itself when it is a JPEG already small enough.
export async function scaleImage(dataUrl, quality = 0.6, width = TARGET_SIDE, height = TARGET_SIDE) {
  const text = String(dataUrl);
  if (!workerTakes(text)) return compressImage(text, quality, width, height);
  try {
    const scaled = await inWorker({ kind: 'scale', dataUrl: text, quality, width, height });
    return scaled.dataUrl ?? dataUrl;
  } catch (err) {
    if (err.unsupported) workerBroken = true;
    // The page's decoder has the last word on a picture the worker could not read.
    return compressImage(text, quality, width, height);
  }
}

// A small JPEG of a stored (upright) picture for its tile, at most THUMB_SIDE pixels a side; null
// where the worker cannot make one (SVG, no worker): the tile then shows the picture itself.
// A tile painted from the full picture costs a software-rendered down-scale on every repaint.
export async function thumbnailImage(dataUrl) {
  const text = String(dataUrl);
  if (!workerTakes(text)) return null;
  try {
    return (await inWorker({ kind: 'thumbnail', dataUrl: text, side: THUMB_SIDE, quality: THUMB_QUALITY })).dataUrl;
  } catch (err) {
    if (err.unsupported) workerBroken = true;
    return null;
  }
}

// {dataUrl, thumbUrl} of a rendered canvas: the canvas is copied into a bitmap and the worker
// encodes the JPEG and the tile's thumbnail, so that the page's thread only renders. Without a
// usable worker the canvas is encoded here and the thumbnail is left out.
export async function encodeCanvas(canvas, quality) {
  if (workerUsable() && typeof createImageBitmap === 'function') {
    try {
      const bitmap = await createImageBitmap(canvas);
      const { dataUrl, thumbUrl } = await inWorker({ kind: 'encode', bitmap, quality, side: THUMB_SIDE }, [bitmap]);
      return { dataUrl, thumbUrl };
    } catch (err) {
      if (err.unsupported) workerBroken = true;
      console.error('page encode in worker err', err);
    }
  }
  return { dataUrl: canvas.toDataURL('image/jpeg', quality), thumbUrl: null };
}
