// compressImage (image.js) with the decoding and encoding in a worker: the page keeps answering
// input while photos are read. Pictures a worker cannot take (SVG, text data URLs, a webview
// without OffscreenCanvas in workers) and pictures its decoder refuses go through compressImage
// on the page, so that the result is the same either way.
import { compressImage, dataUrlHeader, TARGET_SIDE } from './image.js';

// The worker is ended after this long without work: its heap holds the last full-size pictures.
const IDLE_MS = 5000;
const RASTER = /^image\/(jpeg|png|gif|bmp|webp|x-icon|vnd\.microsoft\.icon)$/;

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
    if (data.error === undefined) job.resolve(data.dataUrl);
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

function inWorker(message) {
  clearTimeout(idleTimer);
  if (!worker) worker = startWorker();
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    worker.postMessage({ id, ...message });
  });
}

function workerTakes(text) {
  if (workerBroken || typeof Worker === 'undefined') return false;
  const head = dataUrlHeader(text);
  return Boolean(head && head.base64 && RASTER.test(head.mime));
}

// Same contract as compressImage: a JPEG data URL of the picture, upright, shorter side at most
// width/height, or the data URL itself when it is a JPEG already small enough.
export async function scaleImage(dataUrl, quality = 0.6, width = TARGET_SIDE, height = TARGET_SIDE) {
  const text = String(dataUrl);
  if (!workerTakes(text)) return compressImage(text, quality, width, height);
  try {
    const scaled = await inWorker({ dataUrl: text, quality, width, height });
    return scaled ?? dataUrl;
  } catch (err) {
    if (err.unsupported) workerBroken = true;
    // The page's decoder has the last word on a picture the worker could not read.
    return compressImage(text, quality, width, height);
  }
}
