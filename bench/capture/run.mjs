// The capture path as a user meets it, and the application's memory, measured in one run:
//   node bench/capture/run.mjs HOST OCR WATCH        (inside an X session: bench/capture/run.sh)
//
// Whole path: `HOST --capture` is started (the second process that asks the running copy), the
// screenshot tool only copies a picture file, the quick window's page recognises it offline with
// the product's default languages and copies the text; the stopwatch stops when the X clipboard
// changes owner (WATCH, an event-driven watcher). Stages come from the host's "mark" lines and the
// page's "quick marks" line in the log. The engine alone runs on the same pictures in the same
// run: one-shot (`OCR -l ... -d -`) and warm (`OCR --serve`, the time of one answer).
//
// Second start: a plain start while the copy runs, through the launcher and (reference) the host
// started directly, alternately.
//
// First capture: the first one after a visible start (main's and quick's pages loaded), and the
// first one after a hidden start, which also starts the web process and loads the quick page
// while the tool runs; both against the median of the later ones.
//
// Memory: the host and everything it started (web, network and engine processes) with the pages
// each start loads ("pages at start" in the log), started visible, with the settings window opened
// from the main window (the three windows loaded), started hidden, and after
// the warm engines have been idle long enough to end: PSS, USS and the group's own figure, which
// no other process on the machine moves, per process and per kind (docs/memory.md tells how to
// read each).
//
// Pictures: the engine's UI panels fixture (light and dark panels, buttons), the upload service's
// paragraph fixture and the engine's Chinese article fixture.
// Environment: BENCH_CAPTURES (captures per picture, default 7), BENCH_IDLE_SECONDS (default 8),
// BENCH_SETTLE_SECONDS (after the pages have loaded, before memory is read and the first capture;
// default 10: the hidden windows' pages finish their start-up seconds after loading),
// BENCH_REPORT (a file that receives the report too), BENCH_ONLY=memory (the memory alone, see
// memoryPhases) or BENCH_ONLY=first-hidden / first-visible (the first capture after a hidden or a
// visible start alone, see firstCapturePhase); with BENCH_REFERENCE, another build's bin folder, measured alternately in the
// same run, BENCH_ROUNDS times.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { descendants, pssKiB, ussKiB } from '../lib/processes.mjs';
import { groupFootprint } from '../lib/footprint.mjs';
import { freshProfile } from '../lib/profile.mjs';
import { clickSettings } from '../lib/settings_window.mjs';
import { median } from '../lib/stats.mjs';

const [host, ocr, watcherBin] = process.argv.slice(2);
if (!host || !ocr || !watcherBin) {
  console.error('usage: node bench/capture/run.mjs HOST OCR WATCH');
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const CAPTURES = Number(process.env.BENCH_CAPTURES || 7);
const IDLE_SECONDS = Number(process.env.BENCH_IDLE_SECONDS || 8);
const SETTLE_SECONDS = Number(process.env.BENCH_SETTLE_SECONDS || 10);
const LANGUAGES = 'zh-Hans,zh-Hant,en-US';
const KINDS = ['ui', 'paragraph', 'chinese'];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-bench-capture-'));

// ---- processes and memory ---------------------------------------------------------------------

// The memory of the process and its descendants in MiB: PSS by program name and in total, USS in
// total, and the group's own figure (bench/lib/footprint.mjs: each page shared out among the
// group's processes only) per process and per kind. PSS shares a library page with every process
// on the machine that maps it, so it moves with what else runs; USS leaves out every page the
// group shares, even between its own processes; the own figure moves with neither (docs/memory.md).
function memory(pid) {
  const byName = {};
  let total = 0;
  let unique = 0;
  const pids = [pid, ...descendants(pid)];
  for (const p of pids) {
    let name;
    try {
      name = fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim();
    } catch {
      continue; // ended meanwhile
    }
    const kib = pssKiB(p);
    byName[name] = Number(((byName[name] || 0) + kib / 1024).toFixed(1));
    total += kib / 1024;
    unique += ussKiB(p) / 1024;
  }
  const group = groupFootprint(pids);
  const own = group && {
    total: group.total,
    byName: group.byProcess.reduce((acc, p) => ({ ...acc, [p.name]: Number(((acc[p.name] || 0) + p.own).toFixed(1)) }), {}),
    byKind: group.byKind,
    byProcess: Object.fromEntries(group.byProcess.map((p) => [`${p.name} ${p.pid}`, p.byKind])),
  };
  return { total: Number(total.toFixed(1)), byName, uss: Number(unique.toFixed(1)), own };
}

function profile(settings) {
  const prof = freshProfile(work, settings);
  prof.env.VEXTRAL_SCREENSHOT_CMD = `cp ${path.join(work, 'current.png')}`;
  prof.env.VEXTRAL_ENGINE_IDLE_SECONDS = String(IDLE_SECONDS);
  return prof;
}

const readLog = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '');

// The pages a build loads at start, from its log: "pages at start: main, quick" (or "none"). A
// build that does not say (an older reference) loads all three started visible, and settings and
// quick started hidden.
function pagesAtStart(logText, hidden) {
  const said = /pages at start: (.*)$/m.exec(logText);
  if (said) return said[1] === 'none' ? [] : said[1].split(', ');
  return hidden ? ['settings', 'quick'] : ['main', 'settings', 'quick'];
}

async function launch(args, prof, binary = host) {
  const child = spawn(binary, args, { env: prof.env, stdio: 'ignore' });
  const deadline = Date.now() + 120000;
  const loaded = () => {
    const text = readLog(prof.log);
    return /\] started/m.test(text) && pagesAtStart(text, args.includes('--hidden')).every((l) => text.includes(`page loaded: ${l}`));
  };
  while (!loaded()) {
    if (Date.now() > deadline || child.exitCode !== null) throw new Error(`the host did not load its pages\n${readLog(prof.log)}`);
    await sleep(20);
  }
  await sleep(SETTLE_SECONDS * 1000);
  return child;
}

// Opens the settings window as a user does (its page waits until then) and lets it settle.
async function openSettings(prof) {
  clickSettings();
  const deadline = Date.now() + 60000;
  while (!readLog(prof.log).includes('page loaded: settings')) {
    if (Date.now() > deadline) throw new Error(`the settings page did not load\n${readLog(prof.log)}`);
    await sleep(20);
  }
  await sleep(SETTLE_SECONDS * 1000);
}

async function stop(child) {
  if (child.exitCode !== null) return;
  child.kill('SIGTERM');
  await new Promise((r) => child.once('exit', r));
}

// ---- the clipboard stopwatch ------------------------------------------------------------------

const watcher = spawn(watcherBin, [], { stdio: ['pipe', 'pipe', 'inherit'] });
const changes = [];
let watcherReady;
const ready = new Promise((r) => (watcherReady = r));
readline.createInterface({ input: watcher.stdout }).on('line', (line) => {
  if (line === 'ready') return watcherReady();
  const space = line.indexOf(' ');
  changes.push({ t: Number(line.slice(0, space)), text: JSON.parse(line.slice(space + 1)) });
});

// The first change reported after the first `seen` changes.
async function clipboardAfter(seen, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const change = changes.slice(seen).find((c) => c.text !== null);
    if (change) return change;
    if (Date.now() > deadline) throw new Error('the clipboard did not change');
    await sleep(5);
  }
}

// ---- one capture ------------------------------------------------------------------------------

const STAGES = [
  ['trigger', 't0', 'capture-request'], // the second process reaches the running copy
  ['quick page load', 'page-opened-quick', 'page-loaded-quick'], // a page not loaded at start
  // A page loaded for the capture, from the page's own start-up marks: its script runs, its
  // language is there and the application mounts, the window's route is created (it listens for
  // pictures), its first render, and the settings the run needs.
  ['page script', 'page-opened-quick', 'script'],
  ['page language', 'script', 'language'],
  ['page route', 'language', 'listening'],
  ['page render', 'listening', 'page-mounted'],
  ['page settings', 'intake', 'received'],
  ['tool', 'capture-request', 'tool-ended'],
  ['hand-off', 'tool-ended', 'picture-sent'], // the picture read and sent to the page
  // Until a starting page can hold the picture; on a loaded page, the page's answer to the host.
  ['picture waits', 'picture-sent', 'picture-delivered'],
  ['to page', 'picture-sent', 'received'],
  ['prepare', 'received', 'prepared'],
  ['to engine', 'prepared', 'engine-start'], // window shown, the call reaches the host
  ['engine', 'engine-start', 'engine-end'],
  ['back', 'engine-end', 'recognised'],
  ['copy', 'recognised', 'copied'],
  ['clipboard', 'copied', 'clipboard'],
];

function marksSince(logText, t0) {
  const marks = {};
  for (const m of logText.matchAll(/mark (\S+) (\d+)$/gm)) {
    if (Number(m[2]) >= t0 && !(m[1] in marks)) marks[m[1]] = Number(m[2]);
  }
  for (const m of logText.matchAll(/quick marks \[(.*)\]$/gm)) {
    const page = JSON.parse(m[1]);
    if (page.received >= t0) {
      for (const [k, v] of Object.entries(page)) if (!(k in marks)) marks[k] = v;
      break;
    }
  }
  return marks;
}

async function capture(prof, picture, binary = host) {
  fs.copyFileSync(picture, path.join(work, 'current.png'));
  // The watcher takes the clipboard and reports that change itself; the next one is the copy.
  const before = changes.length;
  watcher.stdin.write('clear\n');
  await clipboardAfter(before, 10000);
  const seen = changes.length;
  const t0 = Date.now();
  const second = spawn(binary, ['--capture'], { env: prof.env, stdio: 'ignore' });
  const change = await clipboardAfter(seen);
  await new Promise((r) => (second.exitCode !== null ? r() : second.once('exit', r)));
  await sleep(200); // the page's marks line follows the copy
  const marks = { t0, ...marksSince(readLog(prof.log), t0), clipboard: change.t };
  const stages = {};
  for (const [name, from, to] of STAGES) {
    if (marks[from] !== undefined && marks[to] !== undefined) stages[name] = marks[to] - marks[from];
  }
  return { whole: change.t - t0, stages, text: change.text, marks };
}

// ---- the second process alone -----------------------------------------------------------------

// A plain start while the copy runs: the process only finds the copy and leaves. Through the
// launcher, and for reference the host started directly, which is what `--capture` cost before
// the launcher (it loads GTK and WebKitGTK before it looks for the copy).
async function secondStart(binary, prof) {
  const start = process.hrtime.bigint();
  const child = spawn(binary, [], { env: prof.env, stdio: 'ignore' });
  const code = await new Promise((r) => child.once('exit', r));
  if (code !== 0) throw new Error(`${binary} as a second copy exited with ${code}`);
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// ---- the engine alone -------------------------------------------------------------------------

const dataUrl = (file) => `data:image/png;base64,${fs.readFileSync(file).toString('base64')}`;

function oneShot(url) {
  const start = process.hrtime.bigint();
  let out;
  try {
    out = execFileSync(ocr, ['-l', LANGUAGES, '-d', '-'], { input: url, env: { ...process.env, OMP_THREAD_LIMIT: '1' } }).toString();
  } catch (err) {
    out = `status ${err.status}: ${err.stdout}`;
  }
  return { ms: Number(process.hrtime.bigint() - start) / 1e6, out };
}

// A serving engine; ask(url) resolves {ms, out, status} for one picture.
function servingEngine() {
  const child = spawn(ocr, ['--serve', '-l', LANGUAGES], { env: { ...process.env, OMP_THREAD_LIMIT: '1' }, stdio: ['pipe', 'pipe', 'ignore'] });
  let buffer = Buffer.alloc(0);
  let waiting = null;
  child.stdout.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    const newline = buffer.indexOf(10);
    if (newline < 0 || !waiting) return;
    const header = JSON.parse(buffer.subarray(0, newline).toString());
    if (buffer.length < newline + 1 + header.size) return;
    const out = buffer.subarray(newline + 1, newline + 1 + header.size).toString();
    buffer = buffer.subarray(newline + 1 + header.size);
    const done = waiting;
    waiting = null;
    done({ out, status: header.status });
  });
  return {
    ask(url) {
      const start = process.hrtime.bigint();
      const body = Buffer.from(url);
      const answer = new Promise((r) => (waiting = r));
      child.stdin.write(`${JSON.stringify({ languages: LANGUAGES, options: {}, size: body.length })}\n`);
      child.stdin.write(body);
      return answer.then((a) => ({ ...a, ms: Number(process.hrtime.bigint() - start) / 1e6 }));
    },
    end: () => child.stdin.end(),
  };
}

// ---- the run ----------------------------------------------------------------------------------

await ready;
const pictures = {
  paragraph: path.join(repo, 'tests/server/fixtures/paragraph.png'),
  chinese: path.join(repo, 'tests/engine/fixtures/chinese_article.png'),
  ui: path.join(repo, 'tests/engine/fixtures/panels.png'),
};

const settings = { should_offline: true, locale: 'en' };

// The report on standard output, and into the file BENCH_REPORT names: the session bus's
// accessibility daemon, started on demand by the web process, writes to the same output.
function publish(report) {
  const text = JSON.stringify(report, null, 2);
  console.log(text);
  if (process.env.BENCH_REPORT) fs.writeFileSync(process.env.BENCH_REPORT, `${text}\n`);
}

// ---- memory alone -----------------------------------------------------------------------------

// The memory of one host binary through a day's states: started visible, with the settings
// window opened too (the three windows loaded), with its warm engine after one capture of each
// picture, after the engines went idle; then started hidden, and after one capture from the hidden
// start once the engines went idle again.
async function memoryPhases(binary) {
  const out = {};
  let prof = profile(settings);
  let app = await launch([], prof, binary);
  out.visible = memory(app.pid);
  await openSettings(prof);
  out.threeWindows = memory(app.pid);
  for (const kind of KINDS) await capture(prof, pictures[kind], binary);
  out.withWarmEngine = memory(app.pid);
  await sleep((IDLE_SECONDS + 4) * 1000);
  out.afterIdle = memory(app.pid);
  await stop(app);
  prof = profile(settings);
  app = await launch(['--hidden'], prof, binary);
  out.hidden = memory(app.pid);
  await capture(prof, pictures.ui, binary);
  await sleep((IDLE_SECONDS + 4) * 1000);
  out.hiddenAfterIdle = memory(app.pid);
  await stop(app);
  return out;
}

// BENCH_ONLY=memory: the memory phases alone, of this build and, when BENCH_REFERENCE names
// another build's bin folder (main's, say), of that one in the same run, alternately.
if (process.env.BENCH_ONLY === 'memory') {
  const reference = process.env.BENCH_REFERENCE && path.join(process.env.BENCH_REFERENCE, path.basename(host));
  const rounds = Number(process.env.BENCH_ROUNDS || 1);
  const runs = { build: [], reference: [] };
  for (let i = 0; i < rounds; i++) {
    if (reference) runs.reference.push(await memoryPhases(reference));
    runs.build.push(await memoryPhases(host));
  }
  watcher.stdin.end();
  const brief = (phases) =>
    Object.fromEntries(Object.entries(phases).map(([k, m]) => [k, { pss: m.total, uss: m.uss, own: m.own && m.own.total }]));
  const report = {
    loadAverage: os.loadavg().map((x) => Number(x.toFixed(2))),
    summary: { build: runs.build.map(brief), reference: runs.reference.map(brief) },
    build: runs.build,
    reference: runs.reference,
  };
  publish(report);
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(0);
}
// BENCH_ONLY=first-hidden or first-visible: the first capture after a hidden (or visible) start
// against the later captures of the same start (the UI picture), stage by stage; with
// BENCH_REFERENCE (another build's bin folder) that build too, alternately, BENCH_ROUNDS times.
async function firstCapturePhase(binary, args) {
  const prof = profile(settings);
  const started = await launch(args, prof, binary);
  const firstRun = await capture(prof, pictures.ui, binary);
  const later = [];
  for (let i = 0; i < CAPTURES; i++) later.push(await capture(prof, pictures.ui, binary));
  await stop(started);
  const laterMs = median(later.map((r) => r.whole));
  // Every mark of the first capture in the order reached, in ms after the trigger.
  const timeline = Object.fromEntries(
    Object.entries(firstRun.marks)
      .sort((a, b) => a[1] - b[1])
      .map(([k, v]) => [k, v - firstRun.marks.t0]),
  );
  const texts = new Set([firstRun, ...later].map((r) => r.text));
  return {
    firstMs: firstRun.whole,
    laterMs,
    ratio: Number((firstRun.whole / laterMs).toFixed(2)),
    perCapture: later.map((r) => r.whole),
    sameText: texts.size === 1,
    stagesMs: firstRun.stages,
    timeline,
  };
}

const firstModes = { 'first-hidden': ['--hidden'], 'first-visible': [] };
if (process.env.BENCH_ONLY in firstModes) {
  const args = firstModes[process.env.BENCH_ONLY];
  const reference = process.env.BENCH_REFERENCE && path.join(process.env.BENCH_REFERENCE, path.basename(host));
  const rounds = Number(process.env.BENCH_ROUNDS || 1);
  const runs = { build: [], reference: [] };
  for (let i = 0; i < rounds; i++) {
    if (reference) runs.reference.push(await firstCapturePhase(reference, args));
    runs.build.push(await firstCapturePhase(host, args));
  }
  watcher.stdin.end();
  const summary = (list) =>
    list.length && {
      firstMs: median(list.map((r) => r.firstMs)),
      laterMs: median(list.map((r) => r.laterMs)),
      ratio: median(list.map((r) => r.ratio)),
      sameText: list.every((r) => r.sameText),
    };
  publish({
    loadAverage: os.loadavg().map((x) => Number(x.toFixed(2))),
    summary: { build: summary(runs.build), reference: summary(runs.reference) },
    build: runs.build,
    reference: runs.reference,
  });
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(0);
}

const visible = profile(settings);
let app = await launch([], visible);
const memoryVisible = memory(app.pid);
await openSettings(visible);
const memoryThree = memory(app.pid);

// The engine alone runs between the captures, on the same picture and at the same moment, so that
// a machine whose load changes during the run weighs on both sides of each ratio alike.
const whole = Object.fromEntries(KINDS.map((k) => [k, []]));
const alone = {};
const first = await capture(visible, pictures.ui);
const directHost = path.join(path.dirname(host), 'vextral-desktop-host');
const second = { launcher: [], host: [] };
for (let i = 0; i < CAPTURES; i++) {
  second.launcher.push(await secondStart(host, visible));
  if (fs.existsSync(directHost)) second.host.push(await secondStart(directHost, visible));
}
const serving = servingEngine();
let sameDocuments = true;
let memoryWarm = null;
for (const kind of KINDS) {
  const url = dataUrl(pictures[kind]);
  const once = [];
  const warm = [];
  await serving.ask(url); // its first picture of this kind
  for (let i = 0; i < CAPTURES; i++) {
    whole[kind].push(await capture(visible, pictures[kind]));
    warm.push(await serving.ask(url));
    once.push(oneShot(url));
  }
  if (!memoryWarm) memoryWarm = memory(app.pid);
  const documents = new Set([...once, ...warm].map((r) => r.out));
  if (documents.size !== 1) sameDocuments = false;
  alone[kind] = { oneShot: median(once.map((r) => r.ms)), warm: median(warm.map((r) => r.ms)), documents: documents.size };
}
serving.end();
await sleep((IDLE_SECONDS + 4) * 1000);
const memoryIdle = memory(app.pid);
await stop(app);

// The first capture of a hidden start also starts the web process and loads the quick page.
const hidden = profile(settings);
app = await launch(['--hidden'], hidden);
const memoryHidden = memory(app.pid);
const firstHidden = await capture(hidden, pictures.ui);
await stop(app);
watcher.stdin.end();

const report = { captures: CAPTURES, kinds: {}, firstCapture: null, memory: {}, goals: {} };
for (const kind of KINDS) {
  const runs = whole[kind];
  const stageNames = STAGES.map(([n]) => n);
  const stages = Object.fromEntries(
    stageNames.filter((n) => runs.every((r) => n in r.stages)).map((n) => [n, median(runs.map((r) => r.stages[n]))]),
  );
  const wholeMs = median(runs.map((r) => r.whole));
  report.kinds[kind] = {
    wholeMs,
    perCapture: runs.map((r) => r.whole),
    stagesMs: stages,
    engineAloneMs: { oneShot: Number(alone[kind].oneShot.toFixed(1)), warm: Number(alone[kind].warm.toFixed(1)) },
    ratioToWarmEngine: Number((wholeMs / alone[kind].warm).toFixed(2)),
    ratioToOneShotEngine: Number((wholeMs / alone[kind].oneShot).toFixed(2)),
    text: (runs[runs.length - 1].text || '').slice(0, 60),
  };
}
report.firstCapture = {
  wholeMs: first.whole,
  stagesMs: first.stages,
  ratioToLaterUi: Number((first.whole / report.kinds.ui.wholeMs).toFixed(2)),
};
report.firstCaptureHidden = {
  wholeMs: firstHidden.whole,
  stagesMs: firstHidden.stages,
  ratioToLaterUi: Number((firstHidden.whole / report.kinds.ui.wholeMs).toFixed(2)),
};
report.secondStartMs = {
  launcher: Number(median(second.launcher).toFixed(1)),
  hostDirectly: second.host.length ? Number(median(second.host).toFixed(1)) : null,
};
report.memory = { visible: memoryVisible, threeWindows: memoryThree, hidden: memoryHidden, withWarmEngine: memoryWarm, afterIdle: memoryIdle };
report.sameDocuments = sameDocuments;
const goal = (ok, detail) => ({ ok, detail });
const ownNote = (m) => (m.own ? ` (own ${m.own.total} MiB)` : '');
report.goals = {
  'whole path at most 1.15x the warm engine': goal(
    KINDS.every((k) => report.kinds[k].ratioToWarmEngine <= 1.15),
    KINDS.map((k) => `${k} ${report.kinds[k].ratioToWarmEngine}`).join(', '),
  ),
  'ui and paragraph under 1 s': goal(
    report.kinds.ui.wholeMs < 1000 && report.kinds.paragraph.wholeMs < 1000,
    `ui ${report.kinds.ui.wholeMs} ms, paragraph ${report.kinds.paragraph.wholeMs} ms`,
  ),
  'first capture within 1.5x of later ones': goal(
    report.firstCapture.ratioToLaterUi <= 1.5 && report.firstCaptureHidden.ratioToLaterUi <= 1.5,
    `started visible ${report.firstCapture.ratioToLaterUi}, started hidden ${report.firstCaptureHidden.ratioToLaterUi}`,
  ),
  // The goals are on PSS, which other programs move; the own figure beside it does not.
  'three windows loaded at most 250 MiB': goal(memoryThree.total <= 250, `${memoryThree.total} MiB${ownNote(memoryThree)}`),
  'hidden at most 180 MiB': goal(memoryHidden.total <= 180, `${memoryHidden.total} MiB${ownNote(memoryHidden)}`),
  'after idle within 20 MiB of the three windows loaded': goal(
    memoryIdle.total - memoryThree.total <= 20,
    `${memoryIdle.total} against ${memoryThree.total} MiB${memoryIdle.own && memoryThree.own ? ` (own ${memoryIdle.own.total} against ${memoryThree.own.total})` : ''}`,
  ),
  'the same documents warm and one-shot': goal(sameDocuments, KINDS.map((k) => `${k}: ${alone[k].documents}`).join(', ')),
};
publish(report);
fs.rmSync(work, { recursive: true, force: true });
process.exit(Object.values(report.goals).every((g) => g.ok) ? 0 : 1);
