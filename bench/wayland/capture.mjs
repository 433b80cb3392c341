// Time from `vextral-desktop --capture` to the recognised text on the clipboard in a real Wayland
// session (the Screenshot portal, the quick window, the offline engine, wl-copy), per capture,
// against the engine alone on the same region in the same run: the ratio is what capture,
// hand-off, the page and the copy add to recognition.
// Run by bench/wayland/run.sh inside the session of e2e/wayland/session.sh.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { App, binary, freshProfile, outDir, runHost } from '../e2e/lib/app.mjs';
import { waitFor } from '../e2e/lib/webdriver.mjs';
import { clipboardText, exec, setChooser, setClipboard } from '../e2e/wayland/session.mjs';

const RUNS = Number(process.argv[2] || 7);
const LANG = 'en-US';
const WALL_TEXT = /Alpha page says hello\.\s+Bravo keeps 2468 exact\./;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The engine as the host runs it: the data URL on standard input.
function engineAlone(dataUrl) {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn(path.join(path.dirname(binary), 'ocr'), ['-l', LANG, '-d', '-'], {
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.on('error', reject);
    child.on('exit', (code) => {
      if (code !== 0 || !WALL_TEXT.test(JSON.parse(out).lines.map((l) => l.text).join(' '))) {
        reject(new Error(`engine exited with ${code}: ${out.slice(0, 200)}`));
      } else resolve(performance.now() - started);
    });
    child.stdin.end(dataUrl);
  });
}

const settings = { locale: 'en', should_offline: true, should_copy_result: true, should_pop_window: true, ocr_text_lang: LANG };
const app = await App.launch({ profile: freshProfile({ settings }) });
const captures = [];
try {
  await app.pageLoaded('quick');
  setChooser('drag');
  for (let i = 0; i <= RUNS; i++) {
    await setClipboard(`before capture ${i}`);
    const started = performance.now();
    const second = await runHost(app.profile, ['--capture']);
    if (second.code !== 0) throw new Error(`--capture: ${second.stderr}`);
    await waitFor(async () => WALL_TEXT.test((await clipboardText()) || ''), {
      timeout: 120000,
      interval: 20,
      what: 'text on the clipboard',
    });
    // The first capture starts the portal and the engine's caches: reported, not counted.
    if (i > 0) captures.push(performance.now() - started);
    await app.invoke('main', 'window|hide', { label: 'quick' });
  }
} finally {
  await app.close();
}

// The same region as the portal hands it over, recognised by the engine alone.
const region = path.join(outDir, 'bench-region.png');
fs.mkdirSync(outDir, { recursive: true });
const grim = await exec('grim', ['-g', '0,0 900x500', region]);
if (grim.code !== 0) throw new Error(`grim: ${grim.stderr}`);
const dataUrl = `data:image/png;base64,${fs.readFileSync(region).toString('base64')}`;
const engine = [];
for (let i = 0; i < RUNS; i++) engine.push(await engineAlone(dataUrl));

const result = {
  captureMs: captures.map(Math.round),
  engineAloneMs: engine.map(Math.round),
  medianCaptureMs: Math.round(median(captures)),
  medianEngineMs: Math.round(median(engine)),
};
result.ratio = Number((result.medianCaptureMs / result.medianEngineMs).toFixed(2));
fs.writeFileSync(path.join(outDir, 'bench-capture.json'), JSON.stringify(result, null, 2));
console.log(`--capture to clipboard on Wayland, per capture (ms): ${result.captureMs.join(' ')}`);
console.log(`engine alone on the same region (ms): ${result.engineAloneMs.join(' ')}`);
console.log(`median ${result.medianCaptureMs} ms against ${result.medianEngineMs} ms: ratio ${result.ratio}`);
