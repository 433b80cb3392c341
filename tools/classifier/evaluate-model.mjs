// Held-out accuracy of the model the pages ship (ui/models/image-classifier/), run by TensorFlow.js
// as the page runs it (both views of classifyPixels), on a data set of generate.py. Compares a retrained model against the
// committed one on the same pictures, without its PyTorch weights:
//   node tools/classifier/evaluate-model.mjs DATA_DIR [MODEL_DIR] [COUNT]
// COUNT: only the first pictures (a generation still running fills x.npy from the front).
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));
const require = createRequire(path.join(uiDir, 'package.json'));
const tf = require('@tensorflow/tfjs');
const { CLASSIFIER_LABELS, classifyPixels } = await import(path.join(uiDir, 'recognition/imageClassifier.js'));
const { readNpy, loadGraphModelFrom } = await import('./npy.mjs');

const [dataDir, modelArg, limit] = process.argv.slice(2);
const modelDir = modelArg || path.join(uiDir, 'models/image-classifier');
if (!dataDir) throw new Error('usage: node tools/classifier/evaluate-model.mjs DATA_DIR [MODEL_DIR]');
await tf.setBackend('cpu');
const model = await loadGraphModelFrom(tf, modelDir);
const x = readNpy(path.join(dataDir, 'x.npy'));
const y = readNpy(path.join(dataDir, 'y.npy')).data;
const size = x.shape[1];
const count = Math.min(x.shape[0], Number(limit) || Infinity);
const per = size * size * 3;
const labels = CLASSIFIER_LABELS.length;
const matrix = Array.from({ length: labels }, () => new Array(labels).fill(0));
for (let i = 0; i < count; i++) {
  const pixels = tf.tensor3d(x.data.subarray(i * per, (i + 1) * per), [size, size, 3], 'int32');
  const ranked = await classifyPixels(model, pixels);
  pixels.dispose();
  matrix[y[i]][CLASSIFIER_LABELS.indexOf(ranked[0].label)] += 1;
}
const right = matrix.reduce((sum, row, i) => sum + row[i], 0);
console.log(`accuracy ${(right / count).toFixed(4)} on ${count} pictures`);
console.log(`per label (recall): ${CLASSIFIER_LABELS.map((label, i) => `${label} ${(matrix[i][i] / Math.max(1, matrix[i].reduce((a, b) => a + b, 0))).toFixed(3)}`).join(', ')}`);
console.log('confusion (rows: true label, columns: predicted)');
console.log(' '.repeat(9) + CLASSIFIER_LABELS.map((l) => l.slice(0, 8).padStart(9)).join(''));
for (let i = 0; i < labels; i++) console.log(CLASSIFIER_LABELS[i].slice(0, 8).padStart(9) + matrix[i].map((v) => String(v).padStart(9)).join(''));
