// Times one classification in node with the page's module and TensorFlow.js's CPU backend:
//   node tools/classifier/time-classification.mjs [picture.jpg ...]
// Prints wall-clock and CPU milliseconds of preprocessing plus prediction for each run.
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));
const require = createRequire(path.join(uiDir, 'package.json'));
const jpeg = require('jpeg-js');
const tf = require('@tensorflow/tfjs'); // the same instance the page module imports
const { loadClassifier, classifyPixels } = await import(path.join(uiDir, 'recognition/imageClassifier.js'));

await tf.setBackend('cpu');
const fetchFunc = async (url) => new Response(readFileSync(path.join(uiDir, url)));
const model = await loadClassifier(undefined, { fetchFunc });
const pictureDir = fileURLToPath(new URL('fixtures/pictures/', import.meta.url));
const files = process.argv.slice(2).length
  ? process.argv.slice(2)
  : readdirSync(pictureDir).filter((f) => f.endsWith('.jpg')).map((f) => path.join(pictureDir, f));
const cpuMs = () => {
  const u = process.cpuUsage();
  return (u.user + u.system) / 1000;
};

for (const file of files) {
  const { width, height, data } = jpeg.decode(readFileSync(file), { useTArray: true });
  const rgba = tf.tensor3d(data, [height, width, 4], 'int32');
  const pixels = rgba.slice([0, 0, 0], [height, width, 3]);
  await classifyPixels(model, pixels); // warm-up
  const wall = performance.now();
  const cpu = cpuMs();
  const ranked = await classifyPixels(model, pixels);
  console.log(`${path.basename(file)} ${width}x${height}: ${ranked[0].label} (${ranked[0].score.toFixed(3)}), `
    + `${(performance.now() - wall).toFixed(0)} ms wall, ${(cpuMs() - cpu).toFixed(0)} ms CPU`);
  tf.dispose([rgba, pixels]);
}
