// @vitest-environment node
import { describe, it, expect, beforeAll } from 'vitest';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import * as tf from '@tensorflow/tfjs';
import jpeg from 'jpeg-js';
import {
  MODEL_URL,
  CLASSIFIER_LABELS,
  loadClassifier,
  squareBox,
  zoomedBox,
  ZOOM,
  toModelInput,
  rankLabels,
  classifyPixels,
  imageClassOf,
} from './imageClassifier.js';

const uiDir = fileURLToPath(new URL('..', import.meta.url));
const fixtures = path.join(uiDir, '..', 'tools', 'classifier', 'fixtures');
const modelDir = path.join(uiDir, 'models', 'image-classifier');

// Serves the page's own files the way the webview does, and records what was asked for.
const fetched = [];
async function fetchFunc(url) {
  fetched.push(url);
  return new Response(readFileSync(path.join(uiDir, url)));
}

function decodeJpeg(file) {
  const { width, height, data } = jpeg.decode(readFileSync(file), { useTArray: true });
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0, j = 0; i < data.length; i += 4, j += 3) rgb.set(data.subarray(i, i + 3), j);
  return tf.tensor3d(rgb, [height, width, 3], 'int32');
}

let model;
beforeAll(async () => {
  await tf.setBackend('cpu');
  model = await loadClassifier(MODEL_URL, { fetchFunc });
});

describe('shipped classifier model', () => {
  it('loads once from model.json and two weight files, with input img and output dense', async () => {
    expect(await loadClassifier(MODEL_URL, { fetchFunc })).toBe(model);
    expect(fetched).toEqual([MODEL_URL, '/models/image-classifier/group1-shard1of2.bin', '/models/image-classifier/group1-shard2of2.bin']);
    expect(model.inputs.map((t) => [t.name, t.shape])).toEqual([['img', [-1, 224, 224, 3]]]);
    expect(model.outputs.map((t) => t.name)).toEqual(['dense']);
    const bytes = readdirSync(modelDir)
      .filter((f) => f.endsWith('.bin'))
      .reduce((sum, f) => sum + statSync(path.join(modelDir, f)).size, 0);
    expect(bytes).toBeLessThan(5e6);
  });

  it('gives the trained network outputs within 1e-4', () => {
    const { shape, outputs } = JSON.parse(readFileSync(path.join(fixtures, 'parity_outputs.json'), 'utf8'));
    const pixels = new Uint8Array(gunzipSync(readFileSync(path.join(fixtures, 'parity_inputs.u8.gz'))));
    const input = tf.tidy(() => tf.tensor4d(pixels, shape, 'float32').div(127.5).sub(1));
    const got = model.execute({ img: input }, 'dense').arraySync();
    expect(got).toHaveLength(outputs.length);
    got.forEach((row, i) => {
      expect(row).toHaveLength(CLASSIFIER_LABELS.length);
      row.forEach((v, j) => expect(Math.abs(v - outputs[i][j])).toBeLessThan(1e-4));
    });
  });

  // Pictures made by the training generator with other settings and seeds than the training set.
  const pictures = readdirSync(path.join(fixtures, 'pictures')).filter((f) => f.endsWith('.jpg'));
  it.each(pictures)('ranks the true label of %s first through the page preprocessing', async (file) => {
    const pixels = decodeJpeg(path.join(fixtures, 'pictures', file));
    const ranked = await classifyPixels(model, pixels);
    pixels.dispose();
    expect(ranked.map((r) => r.label).sort()).toEqual([...CLASSIFIER_LABELS].sort());
    expect(ranked[0].label).toBe(file.replace(/_\d+\.jpg$/, ''));
  });

  it('covers every label with its test pictures', () => {
    const labels = new Set(pictures.map((f) => f.replace(/_\d+\.jpg$/, '')));
    expect([...labels].sort()).toEqual([...CLASSIFIER_LABELS].sort());
  });
});

describe('page preprocessing', () => {
  it.each([
    // h, w, box: the longer side whole, the shorter side padded equally (the extra row or column at the end)
    [100, 300, [-1, 0, 2, 1]],
    [300, 100, [0, -1, 1, 2]],
    [50, 50, [0, 0, 1, 1]],
    [2, 5, [-0.5, 0, 2, 1]],
    [5, 2, [0, -0.5, 1, 2]],
  ])('square box of %i x %i', (h, w, box) => {
    squareBox(h, w).forEach((v, i) => expect(v).toBeCloseTo(box[i], 12));
  });

  it.each([
    [
      [0, 0, 1, 1],
      [0.5 - 0.5 / ZOOM, 0.5 - 0.5 / ZOOM, 0.5 + 0.5 / ZOOM, 0.5 + 0.5 / ZOOM],
    ],
    [
      [-1, 0, 2, 1],
      [0.5 - 1.5 / ZOOM, 0.5 - 0.5 / ZOOM, 0.5 + 1.5 / ZOOM, 0.5 + 0.5 / ZOOM],
    ],
  ])('closer view of box %j keeps its centre', (box, zoomed) => {
    zoomedBox(box).forEach((v, i) => expect(v).toBeCloseTo(zoomed[i], 12));
  });

  // 2 rows x 8 columns of white: the box is 8 rows high, so the picture is the middle quarter of the
  // first view and ZOOM times more of the second.
  it.each([
    [0, 224 / 4],
    [1, (224 / 4) * ZOOM],
  ])('view %i of a wide picture: mid grey above and below, white across', (view, whiteRows) => {
    const input = toModelInput(tf.fill([2, 8, 3], 255, 'int32'));
    expect(input.shape).toEqual([2, 224, 224, 3]);
    const column = input.slice([view, 0, 100, 0], [1, 224, 1, 1]).dataSync();
    expect(column[0]).toBe(0);
    expect(column[223]).toBe(0);
    expect(column[112]).toBeCloseTo(1, 6);
    const white = Array.from(column).filter((v) => Math.abs(v - 1) < 1e-6).length;
    expect(white).toBeGreaterThan(whiteRows - 4);
    expect(white).toBeLessThan(whiteRows + 4);
    const row = input.slice([view, 112, 0, 0], [1, 1, 224, 3]).dataSync();
    expect(Array.from(row).every((v) => Math.abs(v - 1) < 1e-6)).toBe(true);
  });

  it('keeps the whole picture in the first view', () => {
    // A black picture with a white border column on each side: both borders are in view 0.
    const pixels = tf.tidy(() =>
      tf.zeros([8, 38, 3], 'int32').pad(
        [
          [0, 0],
          [1, 1],
          [0, 0],
        ],
        255,
      ),
    );
    const input = toModelInput(pixels);
    const row = input.slice([0, 112, 0, 0], [1, 1, 224, 1]).dataSync();
    expect(row[0]).toBeCloseTo(1, 6);
    expect(row[223]).toBeCloseTo(1, 6);
    // the closer view leaves the borders out
    const closer = input.slice([1, 112, 0, 0], [1, 1, 224, 1]).dataSync();
    expect(closer[0]).toBeCloseTo(-1, 6);
    expect(closer[223]).toBeCloseTo(-1, 6);
  });

  it('normalises 0..255 to -1..1', () => {
    const input = toModelInput(tf.tensor3d([0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0], [2, 2, 3], 'int32'));
    expect(input.min().dataSync()[0]).toBeCloseTo(-1, 6);
    expect(input.max().dataSync()[0]).toBeCloseTo(1, 6);
    expect(input.slice([0, 0, 0, 0], [1, 1, 1, 1]).dataSync()[0]).toBeCloseTo(-1, 6);
  });
});

describe('ranking and page class', () => {
  it('sorts by descending score and keeps label order on ties', () => {
    const ranked = rankLabels([0.1, 0.2, 0.2, 0.0, 0.4, 0.1, 0.0]);
    expect(ranked.map((r) => r.label)).toEqual(['qrcode', 'idcardbg', 'idcardfg', 'barcode', 'table', 'latex', 'text']);
    expect(ranked[0].score).toBe(0.4);
  });

  it.each([
    [[{ label: 'idcardfg', score: 0.9 }], 'text'],
    [[{ label: 'idcardbg', score: 0.9 }], 'text'],
    [
      [
        { label: 'qrcode', score: 0.2 },
        { label: 'text', score: 0.1 },
      ],
      'qrcode',
    ],
    [[], 'text'],
    [null, 'text'],
  ])('ranking %j is class %s', (ranked, cls) => {
    expect(imageClassOf(ranked)).toBe(cls);
  });
});
