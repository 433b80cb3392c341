// The quick window's image classifier: guesses what a picture holds before it is recognised.
// The model is a TensorFlow.js graph model shipped with the pages; its input `img` is a batch of
// 224 x 224 RGB pictures scaled to -1..1 and its output `dense` the softmax over CLASSIFIER_LABELS.
import * as tf from '@tensorflow/tfjs';

export const MODEL_URL = '/models/image-classifier/model.json';
export const CLASSIFIER_LABELS = ['barcode', 'idcardbg', 'idcardfg', 'latex', 'qrcode', 'table', 'text'];
export const INPUT_SIZE = 224;

const loaded = new Map();

// Loads the model behind `url` once; later calls share the first load. A failed load is
// forgotten so that the next call tries again. `options` go to tf.loadGraphModel (fetchFunc...).
export function loadClassifier(url = MODEL_URL, options = undefined) {
  if (!loaded.has(url)) {
    const loading = tf.loadGraphModel(url, options).catch((err) => {
      loaded.delete(url);
      throw err;
    });
    loaded.set(url, loading);
  }
  return loaded.get(url);
}

// The square box around an h x w picture, centred on it, as [y1, x1, y2, x2] normalised by h and w.
// The longer side is kept whole; the box reaches past the shorter side, which crop-and-resize
// fills with 0 (mid grey after normalisation), so nothing of the picture is cut off.
export function squareBox(h, w) {
  if (w > h) {
    const top = Math.ceil((h - w) / 2);
    return [top / h, 0, (top + w) / h, 1];
  }
  const left = Math.ceil((w - h) / 2);
  return [0, left / w, 1, (left + h) / w];
}

// The box seen a second time, ZOOM times closer around the same centre: a small or photographed
// subject fills more of the frame there, and averaging both views misses fewer pictures than either.
export const ZOOM = 1.15;
export function zoomedBox([y1, x1, y2, x2], zoom = ZOOM) {
  const cy = (y1 + y2) / 2;
  const cx = (x1 + x2) / 2;
  const hy = (y2 - y1) / (2 * zoom);
  const hx = (x2 - x1) / (2 * zoom);
  return [cy - hy, cx - hx, cy + hy, cx + hx];
}

// Pixels [h, w, 3] (0..255) -> the model input [2, 224, 224, 3]: the whole picture and the closer
// view, v / 127.5 - 1, each box cropped and resized bilinearly with 0 outside the picture. Bilinear
// weights sum to one, so resizing the raw values with 127.5 outside and normalising afterwards gives
// the same numbers while touching 224 x 224 values instead of every pixel of a full screenshot.
export function toModelInput(pixels) {
  return tf.tidy(() => {
    const [h, w] = pixels.shape;
    const box = squareBox(h, w);
    const boxes = [box, zoomedBox(box)];
    const resized = tf.image.cropAndResize(pixels.expandDims(0), boxes, [0, 0], [INPUT_SIZE, INPUT_SIZE], 'bilinear', 127.5);
    return resized.div(127.5).sub(1);
  });
}

// Scores in label order -> [{label, score}] by descending score; equal scores keep label order.
export function rankLabels(scores) {
  return CLASSIFIER_LABELS.map((label, i) => ({ label, score: scores[i] })).sort((a, b) => b.score - a.score);
}

// Classifies pixels [h, w, 3]; resolves with all labels ranked as rankLabels gives them.
export async function classifyPixels(model, pixels) {
  const input = toModelInput(pixels);
  try {
    // One batch of both views; their softmax rows averaged.
    const output = tf.tidy(() => model.execute({ img: input }, 'dense').mean(0));
    try {
      return rankLabels(Array.from(await output.data()));
    } finally {
      output.dispose();
    }
  } finally {
    input.dispose();
  }
}

// Classifies a loaded image element (or canvas, ImageData) of the page.
export async function classifyImage(model, image) {
  const pixels = tf.browser.fromPixels(image, 3);
  try {
    return await classifyPixels(model, pixels);
  } finally {
    pixels.dispose();
  }
}

// Kept beside the classifier for its callers; it lives in a module without TensorFlow.js so that
// the quick window does not load the library for it.
export { imageClassOf } from '../pages/quick/imageClasses.js';
