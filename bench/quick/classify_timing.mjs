// Time of one image classification inside the real quick window (the page's own classify step:
// decode the picture, crop and resize it, run the model), median of a few runs per picture, with
// the same pictures classified by the same page module in node on TensorFlow.js's CPU backend as
// the reference of this machine. Run it through run.sh (virtual display and session bus):
//   bench/quick/run.sh [BINARY] [RUNS]
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { App, freshProfile } from '../../e2e/lib/app.mjs';
import { waitFor } from '../../e2e/lib/webdriver.mjs';

const root = fileURLToPath(new URL('../../', import.meta.url));
const runs = Number(process.argv[2] || process.env.RUNS || 7);
const pictures = ['text_1.jpg', 'qrcode_1.jpg', 'table_1.jpg', 'idcardbg_2.jpg'].map((name) =>
  path.join(root, 'tools/classifier/fixtures/pictures', name),
);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Page side: one warm-up, then `runs` timed calls of the page's classify on the data URL.
const TIME_IN_PAGE = `
  const [dataUrl, runs, done] = arguments;
  const vm = document.querySelector('.quick-page').__vue__;
  (async () => {
    const first = await vm.classify(dataUrl);
    const times = [];
    for (let i = 0; i < runs; i++) {
      const start = performance.now();
      await vm.classify(dataUrl);
      times.push(performance.now() - start);
    }
    return { label: first[0].label, times };
  })().then(done, (err) => done({ error: String(err) }));`;

async function timeInWebview() {
  // Classification is off by default and the page then never loads the model: switch it on.
  const app = await App.launch({ profile: freshProfile({ settings: { should_parse_img_class: true } }) });
  try {
    await app.pageLoaded('quick');
    await waitFor(() => app.run('quick', 'const el = document.querySelector(".quick-page"); return Boolean(el && el.__vue__.model);'), {
      timeout: 60000,
      what: 'classifier loaded',
    });
    const session = await app.in('quick');
    const out = {};
    for (const file of pictures) {
      const dataUrl = `data:image/jpeg;base64,${readFileSync(file).toString('base64')}`;
      const result = await session.executeAsync(TIME_IN_PAGE, [dataUrl, runs]);
      if (result.error) throw new Error(`${path.basename(file)}: ${result.error}`);
      out[file] = result;
    }
    return out;
  } finally {
    await app.close();
  }
}

// Reference: the page module in node, CPU backend, on the decoded pixels.
async function timeInNode() {
  const require = createRequire(path.join(root, 'ui/package.json'));
  const jpeg = require('jpeg-js');
  const tf = require('@tensorflow/tfjs');
  const { loadClassifier, classifyPixels } = await import(path.join(root, 'ui/recognition/imageClassifier.js'));
  await tf.setBackend('cpu');
  const model = await loadClassifier(undefined, { fetchFunc: async (url) => new Response(readFileSync(path.join(root, 'ui', url))) });
  const out = {};
  for (const file of pictures) {
    const { width, height, data } = jpeg.decode(readFileSync(file), { useTArray: true });
    const pixels = tf.tidy(() => tf.tensor3d(data, [height, width, 4], 'int32').slice([0, 0, 0], [height, width, 3]));
    await classifyPixels(model, pixels);
    const times = [];
    for (let i = 0; i < runs; i++) {
      const start = performance.now();
      await classifyPixels(model, pixels);
      times.push(performance.now() - start);
    }
    pixels.dispose();
    out[file] = times;
  }
  return out;
}

const webview = await timeInWebview();
const reference = await timeInNode();
console.log(`classification, median of ${runs} runs after one warm-up (ms)`);
console.log('picture              label      webview   node-cpu   webview/node');
for (const file of pictures) {
  const page = median(webview[file].times);
  const node = median(reference[file]);
  console.log(
    `${path.basename(file).padEnd(20)} ${webview[file].label.padEnd(10)} ${page.toFixed(1).padStart(8)} ${node.toFixed(1).padStart(10)} ${(page / node).toFixed(2).padStart(14)}`,
  );
}
