// Adds VALUE to the output bias of LABEL in a graph model, in place:
//   node tools/classifier/add-output-bias.mjs MODEL_DIR LABEL VALUE [PARITY_JSON]
// The bias is the last weight `logits/bias` (float32, little-endian) in the shards of model.json.
// PARITY_JSON (fixtures/parity_outputs.json: softmax rows of the exported network) gets the same
// change, e^VALUE on that label and each row renormalised, so the page test keeps checking the graph
// against the network it was exported from.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));
const { CLASSIFIER_LABELS } = await import(path.join(uiDir, 'recognition/imageClassifier.js'));

const [modelDir, label, valueArg, parityFile] = process.argv.slice(2);
const index = CLASSIFIER_LABELS.indexOf(label);
const value = Number(valueArg);
if (!modelDir || index < 0 || !Number.isFinite(value))
  throw new Error(`usage: add-output-bias.mjs MODEL_DIR LABEL VALUE [PARITY_JSON]; LABEL one of ${CLASSIFIER_LABELS}`);

const manifest = JSON.parse(readFileSync(path.join(modelDir, 'model.json'), 'utf8')).weightsManifest;
const shards = manifest.flatMap((group) => group.paths);
const weights = manifest.flatMap((group) => group.weights);
// Every weight takes four bytes a value: float32 or int32 (the pooling axes), none quantised.
if (weights.some((w) => !['float32', 'int32'].includes(w.dtype) || w.quantization)) throw new Error('only unquantised 4-byte weights are handled');
let offset = 0;
for (const w of weights) {
  if (w.name === 'logits/bias') break;
  offset += 4 * w.shape.reduce((a, b) => a * b, 1);
}
const bias = weights.find((w) => w.name === 'logits/bias');
if (!bias || bias.shape[0] !== CLASSIFIER_LABELS.length) throw new Error('no logits/bias of one value per label');
offset += 4 * index;

// The weights run on across the shards in order: find the shard that holds the byte at `offset`.
for (const shard of shards) {
  const file = path.join(modelDir, shard);
  const bytes = readFileSync(file);
  if (offset >= bytes.length) {
    offset -= bytes.length;
    continue;
  }
  const before = bytes.readFloatLE(offset);
  bytes.writeFloatLE(before + value, offset);
  writeFileSync(file, bytes);
  console.log(`${label} bias ${before} -> ${bytes.readFloatLE(offset)} (${shard})`);
  break;
}

if (parityFile) {
  const parity = JSON.parse(readFileSync(parityFile, 'utf8'));
  parity.outputs = parity.outputs.map((row) => {
    const scaled = row.map((p, j) => (j === index ? p * Math.exp(value) : p));
    const sum = scaled.reduce((a, b) => a + b, 0);
    return scaled.map((p) => p / sum);
  });
  writeFileSync(parityFile, JSON.stringify(parity, null, 1) + '\n');
}
