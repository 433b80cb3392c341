// Chooses the output bias of one label of the shipped model on a validation set (never the held-out
// set it is judged on afterwards):
//   node tools/classifier/sweep-bias.mjs DATA_DIR LABEL [COUNT] [MODEL_DIR]
//   node tools/classifier/sweep-bias.mjs --only B DATA_DIR LABEL ...   (the score of B alone)
// Runs the model once per picture as the page does (both views of toModelInput) and keeps each
// view's softmax in DATA_DIR/views.json. Adding b to a logit multiplies that label's softmax by e^b
// before each view is renormalised, so every bias is scored from the kept outputs without running
// the network again. Prints overall and per-label accuracy for each b and picks the b with the best
// overall accuracy among those that keep every label at MIN_RECALL or more (the smallest change wins
// a tie); add-output-bias.mjs then writes it into the model.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));
const require = createRequire(path.join(uiDir, 'package.json'));
const tf = require('@tensorflow/tfjs');
const { CLASSIFIER_LABELS, toModelInput } = await import(path.join(uiDir, 'recognition/imageClassifier.js'));
const { readNpy, loadGraphModelFrom } = await import('./npy.mjs');

const MIN_RECALL = 0.96;
const BIASES = Array.from({ length: 81 }, (_, i) => Math.round((i * 0.05 - 1) * 100) / 100); // -1 .. 3

const args = process.argv.slice(2);
const only = args.indexOf('--only');
const onlyBias = only >= 0 ? Number(args.splice(only, 2)[1]) : null;
const [dataDir, label, limit, modelArg] = args;
const target = CLASSIFIER_LABELS.indexOf(label);
if (!dataDir || target < 0) throw new Error(`usage: sweep-bias.mjs DATA_DIR LABEL [COUNT] [MODEL_DIR]; LABEL one of ${CLASSIFIER_LABELS}`);
const modelDir = modelArg || path.join(uiDir, 'models/image-classifier');
const y = readNpy(path.join(dataDir, 'y.npy')).data;

async function collectViews(views) {
  await tf.setBackend('cpu');
  const model = await loadGraphModelFrom(tf, modelDir);
  const x = readNpy(path.join(dataDir, 'x.npy'));
  const size = x.shape[1];
  const per = size * size * 3;
  const count = Math.min(x.shape[0], Number(limit) || Infinity);
  for (let i = views.length; i < count; i++) {
    const pixels = tf.tensor3d(x.data.subarray(i * per, (i + 1) * per), [size, size, 3], 'int32');
    const input = toModelInput(pixels);
    const output = model.execute({ img: input }, 'dense');
    views.push(await output.array());
    tf.dispose([pixels, input, output]);
    if ((i + 1) % 200 === 0) console.error(`${i + 1}/${count}`);
  }
  return { modelDir, count, views };
}

const cache = path.join(dataDir, 'views.json');
let kept = existsSync(cache) ? JSON.parse(readFileSync(cache, 'utf8')) : null;
if (!kept || kept.modelDir !== modelDir || kept.count < (Number(limit) || y.length)) {
  // Outputs kept from fewer pictures of the same model are extended, not computed again.
  kept = await collectViews(kept?.modelDir === modelDir ? kept.views : []);
  writeFileSync(cache, JSON.stringify(kept));
}
const views = kept.views.slice(0, Number(limit) || undefined);

// The label the page would rank first with `bias` added to the target's logit (ties: label order).
function predicted(pictureViews, bias) {
  const mean = new Array(CLASSIFIER_LABELS.length).fill(0);
  for (const row of pictureViews) {
    const scaled = row.map((p, j) => (j === target ? p * Math.exp(bias) : p));
    const sum = scaled.reduce((a, b) => a + b, 0);
    scaled.forEach((p, j) => (mean[j] += p / sum / pictureViews.length));
  }
  return mean.indexOf(Math.max(...mean));
}

function score(bias) {
  const matrix = CLASSIFIER_LABELS.map(() => new Array(CLASSIFIER_LABELS.length).fill(0));
  views.forEach((v, i) => (matrix[y[i]][predicted(v, bias)] += 1));
  const recall = matrix.map((row, i) => row[i] / Math.max(1, row.reduce((a, b) => a + b, 0)));
  const overall = matrix.reduce((sum, row, i) => sum + row[i], 0) / views.length;
  return { bias, overall, recall, matrix };
}

if (onlyBias !== null) {
  // One value on a set that must not choose it (the held-out set): the score of that value alone.
  const s = score(onlyBias);
  console.log(`${views.length} pictures, ${label} bias ${onlyBias}: overall ${s.overall.toFixed(4)}`);
  console.log(`per label (recall): ${CLASSIFIER_LABELS.map((l, i) => `${l} ${s.recall[i].toFixed(3)}`).join(', ')}`);
  printConfusion(s.matrix);
  process.exit(0);
}
const scores = BIASES.map(score);
console.log(`${views.length} pictures; bias added to the ${label} logit`);
console.log('   bias  overall ' + CLASSIFIER_LABELS.map((l) => l.slice(0, 8).padStart(9)).join(''));
for (const s of scores) console.log(`${s.bias.toFixed(2).padStart(7)}   ${s.overall.toFixed(4)} ${s.recall.map((r) => r.toFixed(3).padStart(9)).join('')}`);
const allowed = scores.filter((s) => Math.min(...s.recall) >= MIN_RECALL);
if (!allowed.length) {
  console.log(`no bias keeps every label at ${MIN_RECALL} or more`);
  process.exit(1);
}
const best = allowed.reduce((a, b) => (b.overall > a.overall || (b.overall === a.overall && Math.abs(b.bias) < Math.abs(a.bias)) ? b : a));
console.log(`chosen bias ${best.bias}: overall ${best.overall.toFixed(4)}, lowest label ${Math.min(...best.recall).toFixed(3)}`);
printConfusion(best.matrix);

function printConfusion(matrix) {
  console.log('confusion (rows: true label, columns: predicted)');
  console.log(' '.repeat(9) + CLASSIFIER_LABELS.map((l) => l.slice(0, 8).padStart(9)).join(''));
  for (let i = 0; i < CLASSIFIER_LABELS.length; i++)
    console.log(CLASSIFIER_LABELS[i].slice(0, 8).padStart(9) + matrix[i].map((v) => String(v).padStart(9)).join(''));
}
