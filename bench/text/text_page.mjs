// The text page in the real main window, measured against references taken in the same run:
// 1. a 20-page PDF (typeset pages in six fonts and six "scanned" picture pages) recognised offline:
//    the time from "Begin Convert" until every tile is done, against the engine run alone the way
//    the host runs it (one warm engine, the same languages and options) on the very pictures the
//    page sent, one after another (before and after the page's run), with the same CPU binding
//    (run.sh binds the whole run); the page's longest stall while it renders and recognises; every
//    page's text compared with the engine's own and with what the page says;
// 2. fifty 12-megapixel photographs added at once: the web processes' memory (PSS) with an empty
//    list, at its peak and after the down-scaling, against the empty list plus the down-scaled data,
//    the time to add them and the page's longest stall;
// 3. (only with BENCH_ONLY=board) the board's own CPU while every tile shows as being recognised;
// 4. (resolution.mjs, only with BENCH_ONLY=resolution) the engine's character error rate on the
//    PDF at 72 dpi, at the size photos are down-scaled to and at 200 dpi, as the page renders it.
// Usage (through run.sh): node text_page.mjs FIXTURE_DIR
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { App, binary, freshProfile } from '../../e2e/lib/app.mjs';
import { sleep, waitFor } from '../../e2e/lib/webdriver.mjs';
import { descendants, pssKiB } from '../lib/processes.mjs';
import { benchPdfText, characterErrorRate, engineAlone } from './engine.mjs';
import { resolutionBenchmark } from './resolution.mjs';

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
// The dialog answers with the bench's files; every engine call is timed on the page's own clock and
// keeps what it sent, to hand the reference the same pictures.
const BRIDGE = `(message, original) => {
  if (message.cmd === 'dialog|open') return Promise.resolve(window.__benchOpen);
  if (message.cmd !== 'local_ocr') return original(message);
  const mark = { start: performance.now(), end: 0, lang: message.args.lang, dataurl: message.args.dataurl };
  (window.__engineCalls = window.__engineCalls || []).push(mark);
  const settle = () => (mark.end = performance.now());
  const reply = original(message);
  reply.then(settle, settle);
  return reply;
}`;

// PSS of the web content processes under the driver, in MiB.
function webMemoryMiB(driverPid) {
  let kib = 0;
  for (const pid of descendants(driverPid)) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces')) continue;
      kib += pssKiB(pid);
    } catch {
      // ended meanwhile
    }
  }
  return kib / 1024;
}

// CPU seconds used so far by each kind of process of this run (the bench's own session): the
// engines are counted through the host's reaped children.
const TICK = 100;
function cpuByKind() {
  const kinds = {};
  const add = (kind, ticks) => (kinds[kind] = (kinds[kind] || 0) + ticks / TICK);
  for (const pid of descendants(process.ppid)) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ').map(Number);
      const [utime, stime, cutime, cstime] = [f[11], f[12], f[13], f[14]];
      const kind = /^WebKitWebProces/.test(comm) ? 'web' : /^WebKitNetwork/.test(comm) ? 'network'
        : /^vextral/.test(comm) ? 'host' : /^ocr$/.test(comm) ? 'engines' : /^Xvfb/.test(comm) ? 'X server'
        : /^node/.test(comm) ? 'bench' : /^WebKitWebDriver/.test(comm) ? 'driver' : 'other';
      add(kind, utime + stime);
      if (kind === 'host') add('engines', cutime + cstime);
    } catch {
      // ended meanwhile
    }
  }
  return kinds;
}
function cpuSince(before) {
  const now = cpuByKind();
  return Object.fromEntries(Object.keys(now).map((k) => [k, round(now[k] - (before[k] || 0), 1)]));
}

// The most engines seen running at once, sampled every 500 ms until stop() is called.
function engineSampler() {
  let most = 0;
  const samples = [];
  const timer = setInterval(() => {
    let running = 0;
    for (const pid of descendants(process.ppid)) {
      try {
        if (fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'ocr') running += 1;
      } catch {
        // ended meanwhile
      }
    }
    most = Math.max(most, running);
    samples.push(running);
  }, 500);
  return () => {
    clearInterval(timer);
    const busy = samples.filter((n) => n > 0);
    return { most, meanWhileBusy: round(busy.reduce((a, b) => a + b, 0) / Math.max(1, busy.length), 2) };
  };
}

// A picture of the virtual screen in the fixture folder, to look at after the run.
function shot(name) {
  execFileSync('import', ['-window', 'root', path.join(fixtures, name)]);
}

const round = (value, digits = 0) => Number(value.toFixed(digits));

// Whether the page sent the engine exactly the pictures the reference reads (every byte, in any
// order) with the bench's languages, and their sizes. Unlike pictures would make the ratio
// compare unlike work: the run says so loudly but keeps its figures.
function samePictures(pages, sent) {
  const digest = (text) => crypto.createHash('sha256').update(text).digest('hex');
  const ours = pages.map(digest).sort();
  const theirs = sent.map((s) => digest(s.dataurl)).sort();
  const languages = [...new Set(sent.map((s) => s.lang))].join(' | ');
  const identical = ours.join() === theirs.join() && languages === LANG;
  if (!identical) console.error(`[bench] WARNING: the page sent ${sent.length} other pictures or languages (${languages}) than the reference reads`);
  return { identical, languages, bytes: pages.map((p) => p.length) };
}

async function openPage(settings) {
  const app = await App.launch({ profile: freshProfile({ settings: { locale: 'en', ...settings } }) });
  await app.pageLoaded('main');
  await waitFor(() => app.run('main', `${PAGE} return Boolean(page && page.itemHandler);`), { what: 'text page' });
  await app.wrapBridge('main', BRIDGE);
  return app;
}

async function until(app, check, what, timeout = 900000, interval = 100) {
  return waitFor(
    async () => {
      const state = await app.run('main', STATE);
      return check(state) ? state : null;
    },
    { timeout, interval, what },
  );
}

// One "Begin Convert" over every tile, timed on the page's own clock (the end is when the last
// tile is solved, however often this process asks), with the CPU each kind of process used, the
// engines seen at once, every engine call's time on the page and every page's text.
async function recognitionPass(app, shotPrefix = null) {
  await app.run('main', LAG_MONITOR);
  const cpuBefore = cpuByKind();
  const sampler = engineSampler();
  await app.run(
    'main',
    `${PAGE}
     window.__engineCalls = [];
     window.__benchDone = 0;
     window.__benchStart = performance.now();
     const stop = page.$watch(() => page.imagesList.filter((i) => i.status === 'solved').length, (n) => {
       if (n === arguments[0]) { window.__benchDone = performance.now(); stop(); }
     });
     document.querySelector('.board-main-button').click();`,
    [pdfPages],
  );
  if (shotPrefix) {
    await sleep(5000);
    shot(`${shotPrefix}-recognising.png`);
  }
  const done = await until(app, (s) => s.solved === pdfPages && s.main !== 'processing', 'recognition', 1800000, 1000);
  if (shotPrefix) shot(`${shotPrefix}-done.png`);
  const marks = await app.run('main', 'return { start: window.__benchStart, end: window.__benchDone, calls: window.__engineCalls };');
  const sent = marks.calls.map((c) => ({ lang: c.lang, dataurl: c.dataurl }));
  const texts = await app.run(
    'main',
    `${PAGE} return page.imagesList.map((i) => (Array.isArray(i.result) ? i.result.map((l) => l.words).join('\\n') : null));`,
  );
  return {
    ms: marks.end - marks.start,
    longestStallMs: round(done.lag),
    failedPages: done.failed,
    enginesAtOnce: sampler(),
    cpuSeconds: cpuSince(cpuBefore),
    engineCallMs: marks.calls.map((c) => round(c.end - c.start)),
    sent,
    texts,
  };
}

// Profiling aids (BENCH_PROFILE=spinners,images): the same recognition again with a part of the
// board not painted, to tell its repainting from the rest of the page's cost.
const PROFILE_STYLES = {
  spinners: '.board-spinner { display: none !important; }',
  images: '.tile-image { visibility: hidden !important; }',
};
const profileParts = () => (process.env.BENCH_PROFILE || '').split(',').filter((p) => PROFILE_STYLES[p]);
const PROFILE_ON = `const style = document.createElement('style');
  style.id = 'bench-profile'; style.textContent = arguments[0]; document.head.append(style);`;
const PROFILE_OFF = 'document.getElementById("bench-profile").remove();';

async function pdfBenchmark() {
  const app = await openPage({ should_offline: true, ocr_text_lang: LANG });
  const report = (name, value) => console.error(`[bench] ${name}: ${JSON.stringify(value)}`);
  try {
    await app.run('main', LAG_MONITOR);
    await app.run('main', 'window.__benchOpen = arguments[0];', [[pdfFile]]);
    const loadStart = performance.now();
    await app.run('main', 'document.querySelector(".board-select").click();');
    const loaded = await until(app, (s) => s.count === pdfPages && !s.loading, 'the PDF pages');
    const loadMs = performance.now() - loadStart;

    const pages = await app.run('main', `${PAGE} return page.imagesList.map((i) => i.dataUrl);`);
    const before = await engineAlone(engine, LANG, pages);
    report('engine alone before', before.times.map((t) => round(t)));

    const pass = await recognitionPass(app, 'pdf');
    const { texts, sent, ...shown } = pass;
    const sameAsSent = samePictures(pages, sent);
    report('pictures', sameAsSent);
    report('page', { ...shown, ms: round(pass.ms) });
    const profiled = {};
    for (const part of profileParts()) {
      await app.run('main', `${PROFILE_ON} ${PAGE} page.imagesList.forEach((i) => page.reprocess(i.hash));`, [PROFILE_STYLES[part]]);
      const { texts: _, sent: __, ...shownWithout } = await recognitionPass(app);
      await app.run('main', PROFILE_OFF);
      profiled[part] = { ...shownWithout, ms: round(shownWithout.ms) };
      report(`page without painting its ${part}`, profiled[part]);
    }

    const after = await engineAlone(engine, LANG, pages);
    report('engine alone after', after.times.map((t) => round(t)));
    const referenceMs = (before.total + after.total) / 2;
    const differing = texts.map((t, i) => (t === before.texts[i] ? null : i + 1)).filter(Boolean);
    // What each page says, against the page's text and the engine's own (the default bench PDF).
    const exact = process.env.BENCH_PDF
      ? null
      : {
          page: texts.map((t, i) => round(characterErrorRate(t, benchPdfText(i + 1)), 4)),
          engineAlone: before.texts.map((t, i) => round(characterErrorRate(t, benchPdfText(i + 1)), 4)),
        };
    return {
      pages: pdfPages,
      pdfLoadMs: round(loadMs),
      pdfLoadLongestStallMs: round(loaded.lag),
      recognitionMs: round(pass.ms),
      recognitionLongestStallMs: pass.longestStallMs,
      failedPages: pass.failedPages,
      engineAloneMs: [round(before.total), round(after.total)],
      ratio: round(pass.ms / referenceMs, 3),
      // Other work on the machine stretches wall times; CPU seconds tell the page's own cost:
      // everything of the run while recognising against the engine alone.
      engineAloneCpuSeconds: [round(before.cpuSeconds, 1), round(after.cpuSeconds, 1)],
      cpuRatio: round(
        Object.entries(pass.cpuSeconds).reduce((a, [kind, v]) => a + (kind === 'bench' ? 0 : v), 0) /
          ((before.cpuSeconds + after.cpuSeconds) / 2),
        3,
      ),
      enginesAtOnce: pass.enginesAtOnce,
      cpuSecondsWhileRecognising: pass.cpuSeconds,
      engineCallMsOnPage: pass.engineCallMs,
      engineAloneMsPerPage: before.times.map((t, i) => round((t + after.times[i]) / 2)),
      pagesWhoseTextDiffers: differing,
      picturesSent: sameAsSent,
      ...(exact ? { characterErrorRatePerPage: exact } : {}),
      ...Object.fromEntries(
        Object.entries(profiled).map(([part, run]) => [`without${part[0].toUpperCase()}${part.slice(1)}`, { ...run, ratio: round(run.ms / referenceMs, 3) }]),
      ),
    };
  } finally {
    await app.close();
  }
}

// The board's own cost while it shows a recognition: the PDF's pages all marked as being
// recognised (no engine runs), against the same board at rest, as CPU seconds of the web process
// over the same wall time. What the page draws for a waiting board is paid by the engines.
const BOARD_SECONDS = Number(process.env.BENCH_BOARD_SECONDS || 20);
async function boardBenchmark() {
  const app = await openPage({ should_offline: true, ocr_text_lang: LANG });
  try {
    await app.run('main', LAG_MONITOR);
    await app.run('main', 'window.__benchOpen = arguments[0];', [[pdfFile]]);
    await app.run('main', 'document.querySelector(".board-select").click();');
    await until(app, (s) => s.count === pdfPages && !s.loading, 'the PDF pages', 300000);
    const mark = (status) =>
      app.run('main', `${PAGE} page.imagesList.forEach((i) => page.updateItem(i.hash, { status: arguments[0] }));`, [status]);
    const webSeconds = async () => {
      await sleep(2000);
      const before = cpuByKind();
      await sleep(BOARD_SECONDS * 1000);
      return cpuSince(before).web || 0;
    };
    const atRest = await webSeconds();
    await mark('processing');
    const spinning = await webSeconds();
    shot('board-spinning.png');
    const profiled = {};
    for (const part of profileParts()) {
      await app.run('main', PROFILE_ON, [PROFILE_STYLES[part]]);
      profiled[`webCpuSecondsWithout${part[0].toUpperCase()}${part.slice(1)}`] = await webSeconds();
      await app.run('main', PROFILE_OFF);
    }
    await mark('pending');
    return {
      seconds: BOARD_SECONDS,
      webCpuSecondsAtRest: atRest,
      webCpuSecondsWhileProcessing: spinning,
      webCpuShareWhileProcessing: round(spinning / BOARD_SECONDS, 3),
      ...profiled,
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
    await sleep(10000);
    shot('photos-adding.png');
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
if (which.includes('board')) results.board = await boardBenchmark();
if (which.includes('pdf')) results.pdf = await pdfBenchmark();
if (which.includes('photos')) results.photos = await photoBenchmark();
if (which.includes('resolution') && !process.env.BENCH_PDF) results.resolution = await resolutionBenchmark({ fixtures, engine, languages: LANG, pdfFile, pages: pdfPages });
console.log(JSON.stringify(results, null, 2));
if (results.pdf) console.log(`PDF: page ${results.pdf.recognitionMs} ms vs engine alone ${results.pdf.engineAloneMs.join('/')} ms: ratio ${results.pdf.ratio} (bar 1.15)`);
if (results.photos) {
  console.log(`photos: web memory ${results.photos.webMemoryEmptyMiB} MiB empty + ${results.photos.downScaledDataMiB} MiB data -> ${results.photos.webMemoryAfterMiB} MiB after (bar: under 2x)`);
}
