// The text page in the real main window, measured against references taken in the same run:
// 1. a 20-page PDF (typeset pages in six fonts and six "scanned" picture pages) recognised offline:
//    the time from "Begin Convert" until every tile is done, against the engine run alone on the
//    same down-scaled pages one after another (before and after the page's run), with the same
//    CPU binding (run.sh binds the whole run); the page's longest stall while it renders and
//    recognises; every page's text compared with the engine's own;
// 2. fifty 12-megapixel photographs added at once: the web processes' memory (PSS) with an empty
//    list, at its peak and after the down-scaling, against the empty list plus the down-scaled data,
//    the time to add them and the page's longest stall.
// Usage (through run.sh): node text_page.mjs FIXTURE_DIR
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { App, binary, freshProfile } from '../../e2e/lib/app.mjs';
import { sleep, waitFor } from '../../e2e/lib/webdriver.mjs';

const fixtures = path.resolve(process.argv[2] || 'build/bench-text');
const pdfFile = process.env.BENCH_PDF ? path.resolve(process.env.BENCH_PDF) : path.join(fixtures, 'pdf20.pdf');
const pdfPages = Number(execFileSync('pdfinfo', [pdfFile], { encoding: 'utf8' }).match(/^Pages:\s+(\d+)/m)[1]);
const LANG = 'zh-Hans,zh-Hant,en-US';
const engine = path.join(path.dirname(binary), 'ocr');

const PAGE = `
  const find = (vm) => (vm.$options.name === 'TextPage' ? vm : vm.$children.map(find).find(Boolean));
  const page = find(document.querySelector('#root').__vue__);`;
const STATE = `${PAGE}
  return { count: page.imagesList.length, loading: page.pdfLoading, main: page.mainButtonState,
           solved: page.imagesList.filter((i) => i.status === 'solved').length,
           failed: page.imagesList.filter((i) => i.status === 'solved' && !i.isSuccess).length,
           lag: window.__lag.max };`;
// The longest time the page's main thread left a 20 ms timer waiting, from the last reset on.
const LAG_MONITOR = `
  if (!window.__lag) {
    window.__lag = { max: 0, last: performance.now() };
    setInterval(() => {
      const now = performance.now();
      window.__lag.max = Math.max(window.__lag.max, now - window.__lag.last - 20);
      window.__lag.last = now;
    }, 20);
  }
  window.__lag.max = 0;`;
const DIALOGS = `(message, original) =>
  message.cmd === 'dialog|open' ? Promise.resolve(window.__benchOpen) : original(message)`;

function descendants(pid) {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry), ...descendants(Number(entry)));
    } catch {
      // ended meanwhile
    }
  }
  return out;
}

// PSS of the web content processes under the driver, in MiB.
function webMemoryMiB(driverPid) {
  let kib = 0;
  for (const pid of descendants(driverPid)) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces')) continue;
      kib += Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
    } catch {
      // ended meanwhile
    }
  }
  return kib / 1024;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round = (value, digits = 0) => Number(value.toFixed(digits));

async function openPage(settings) {
  const app = await App.launch({ profile: freshProfile({ settings: { locale: 'en', ...settings } }) });
  await app.pageLoaded('main');
  await waitFor(() => app.run('main', `${PAGE} return Boolean(page && page.itemHandler);`), { what: 'text page' });
  await app.wrapBridge('main', DIALOGS);
  return app;
}

async function until(app, check, what, timeout = 900000) {
  return waitFor(
    async () => {
      const state = await app.run('main', STATE);
      return check(state) ? state : null;
    },
    { timeout, interval: 100, what },
  );
}

// One engine run as the host makes it: the data URL on standard input, one OpenMP thread. Async,
// so that this process keeps reading the driver's output meanwhile.
function runEngine(dataUrl) {
  return new Promise((resolve, reject) => {
    const child = spawn(engine, ['-l', LANG, '-d', '-'], { env: { ...process.env, OMP_THREAD_LIMIT: '1' } });
    const out = [];
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.resume();
    child.once('error', reject);
    child.once('exit', (code) => (code === 0 ? resolve(Buffer.concat(out).toString('utf8')) : reject(new Error(`ocr exited ${code}`))));
    child.stdin.end(dataUrl);
  });
}

// The engine alone, one page after another.
async function engineAlone(dataUrls) {
  const times = [];
  const texts = [];
  for (const dataUrl of dataUrls) {
    const start = performance.now();
    const out = await runEngine(dataUrl);
    times.push(performance.now() - start);
    texts.push(JSON.parse(out).lines.map((l) => l.text).join('\n'));
  }
  return { total: times.reduce((a, b) => a + b, 0), times, texts };
}

async function pdfBenchmark() {
  const app = await openPage({ should_offline: true, ocr_text_lang: LANG });
  try {
    await app.run('main', LAG_MONITOR);
    await app.run('main', 'window.__benchOpen = arguments[0];', [[pdfFile]]);
    const loadStart = performance.now();
    await app.run('main', 'document.querySelector(".board-select").click();');
    const loaded = await until(app, (s) => s.count === pdfPages && !s.loading, 'the PDF pages');
    const loadMs = performance.now() - loadStart;

    const pages = await app.run('main', `${PAGE} return page.imagesList.map((i) => i.dataUrl);`);
    const before = await engineAlone(pages);

    await app.run('main', LAG_MONITOR);
    const start = performance.now();
    await app.run('main', 'document.querySelector(".board-main-button").click();');
    const done = await until(app, (s) => s.solved === pdfPages && s.main !== 'processing', 'recognition');
    const appMs = performance.now() - start;
    const appTexts = await app.run('main', `${PAGE} return page.imagesList.map((i) => i.result.map((l) => l.words).join('\\n'));`);

    const after = await engineAlone(pages);
    const referenceMs = (before.total + after.total) / 2;
    const differing = appTexts.map((t, i) => (t === before.texts[i] ? null : i + 1)).filter(Boolean);
    return {
      pages: pdfPages,
      pdfLoadMs: round(loadMs),
      pdfLoadLongestStallMs: round(loaded.lag),
      recognitionMs: round(appMs),
      recognitionLongestStallMs: round(done.lag),
      failedPages: done.failed,
      engineAloneMs: [round(before.total), round(after.total)],
      engineMsPerPage: { min: round(Math.min(...before.times)), median: round(median(before.times)), max: round(Math.max(...before.times)) },
      ratio: round(appMs / referenceMs, 3),
      pagesWhoseTextDiffers: differing,
    };
  } finally {
    await app.close();
  }
}

async function photoBenchmark() {
  const photos = fs
    .readdirSync(path.join(fixtures, 'photos'))
    .filter((f) => /^photo_\d+\.jpg$/.test(f))
    .sort()
    .map((f) => path.join(fixtures, 'photos', f));
  const app = await openPage({ should_offline: true });
  const driverPid = app.driver.proc.pid;
  try {
    await sleep(5000);
    const emptyMiB = webMemoryMiB(driverPid);
    await app.run('main', LAG_MONITOR);
    await app.run('main', 'window.__benchOpen = arguments[0];', [photos]);
    let peakMiB = emptyMiB;
    const sampler = setInterval(() => (peakMiB = Math.max(peakMiB, webMemoryMiB(driverPid))), 250);
    const start = performance.now();
    await app.run('main', 'document.querySelector(".board-select").click();');
    const added = await until(app, (s) => s.count === photos.length, 'fifty photos', 600000);
    const addMs = performance.now() - start;
    clearInterval(sampler);
    const sizes = await app.run('main', `${PAGE} return page.imagesList.map((i) => i.dataUrl.length);`);
    const dataMiB = sizes.reduce((a, b) => a + b, 0) / 1048576;
    await sleep(15000);
    const afterMiB = webMemoryMiB(driverPid);
    return {
      photos: photos.length,
      photoBytes: fs.statSync(photos[0]).size,
      addMs: round(addMs),
      addMsPerPhoto: round(addMs / photos.length),
      longestStallMs: round(added.lag),
      webMemoryEmptyMiB: round(emptyMiB, 1),
      downScaledDataMiB: round(dataMiB, 1),
      webMemoryPeakMiB: round(peakMiB, 1),
      webMemoryAfterMiB: round(afterMiB, 1),
      afterOverEmptyPlusData: round(afterMiB / (emptyMiB + dataMiB), 2),
    };
  } finally {
    await app.close();
  }
}

const which = process.env.BENCH_ONLY || 'pdf,photos';
const results = {};
if (which.includes('pdf')) results.pdf = await pdfBenchmark();
if (which.includes('photos')) results.photos = await photoBenchmark();
console.log(JSON.stringify(results, null, 2));
if (results.pdf) console.log(`PDF: page ${results.pdf.recognitionMs} ms vs engine alone ${results.pdf.engineAloneMs.join('/')} ms: ratio ${results.pdf.ratio} (bar 1.15)`);
if (results.photos) {
  console.log(`photos: web memory ${results.photos.webMemoryEmptyMiB} MiB empty + ${results.photos.downScaledDataMiB} MiB data -> ${results.photos.webMemoryAfterMiB} MiB after (bar: under 2x)`);
}
