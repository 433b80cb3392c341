// What the pages weigh in the web process: the application started visible, this build against
// a reference build in the same run, alternately, ROUNDS times. Each start gets a fresh profile,
// waits until the pages it loads at start have loaded (the host names them: "pages at start: main,
// quick") and settled, and reads the group's own figure (bench/lib/footprint.mjs: needs root) and
// PSS per process and the web process's heap (`visible`); then it opens the settings window from
// the main window's sidebar, as a user does, and reads them again once its page has loaded and
// settled (`threeWindows`: main, quick and settings loaded).
//
//   BENCH_SCRIPT=weight.mjs bench/pages/run.sh HOST [REFERENCE_HOST]
// Environment: BENCH_ROUNDS (default 3), BENCH_SETTLE_SECONDS (default 10), BENCH_REPORT (a file
// that receives the report too).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { descendants, pssKiB } from '../lib/processes.mjs';
import { groupFootprint } from '../lib/footprint.mjs';
import { freshProfile } from '../lib/profile.mjs';
import { clickSettings } from '../lib/settings_window.mjs';
import { median } from '../lib/stats.mjs';

// run.sh hands the first binary over as VEXTRAL_BINARY.
const host = process.env.VEXTRAL_BINARY;
const [reference] = process.argv.slice(2);
const ROUNDS = Number(process.env.BENCH_ROUNDS || 3);
const SETTLE_SECONDS = Number(process.env.BENCH_SETTLE_SECONDS || 10);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-bench-weight-'));

const profile = () => freshProfile(work, { should_offline: true, locale: 'en' });

const readLog = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '');

// The pages a start loads, as the host logs them; an older build that does not say loads all three.
function pagesAtStart(logText) {
  const said = /pages at start: (.*)$/m.exec(logText);
  if (said) return said[1] === 'none' ? [] : said[1].split(', ');
  return ['main', 'settings', 'quick'];
}

// The group's own figure in total and per process, the web process's heap and PSS, in MiB.
function weighGroup(pid) {
  const pids = [pid, ...descendants(pid)];
  const group = groupFootprint(pids);
  if (!group) throw new Error('the own figure needs root (page frame numbers)');
  const web = group.byProcess.find((p) => /WebKitWeb/.test(p.name)) || { own: 0, byKind: {} };
  const net = group.byProcess.find((p) => /WebKitNetwork/.test(p.name)) || { own: 0 };
  const hostOwn = group.byProcess.filter((p) => p !== web && p !== net).reduce((a, p) => a + p.own, 0);
  return {
    total: group.total,
    host: Number(hostOwn.toFixed(1)),
    network: net.own,
    web: web.own,
    webHeap: web.byKind.heap || 0,
    pss: Number((pids.reduce((a, p) => a + pssKiB(p), 0) / 1024).toFixed(1)),
  };
}

// One visible start, weighed with its pages at start and again with settings opened.
async function weigh(binary) {
  const prof = profile();
  const child = spawn(binary, [], { env: prof.env, stdio: 'ignore' });
  const waitFor = async (what, ready) => {
    const deadline = Date.now() + 120000;
    while (!ready(readLog(prof.log))) {
      if (Date.now() > deadline || child.exitCode !== null) throw new Error(`${what}\n${readLog(prof.log)}`);
      await sleep(50);
    }
    await sleep(SETTLE_SECONDS * 1000);
  };
  try {
    await waitFor(
      'the host did not load its pages',
      (text) => /\] started/m.test(text) && pagesAtStart(text).every((l) => text.includes(`page loaded: ${l}`)),
    );
    const visible = weighGroup(child.pid);
    clickSettings();
    await waitFor('the settings page did not load', (text) => text.includes('page loaded: settings'));
    return { visible, threeWindows: weighGroup(child.pid) };
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
  }
}

const builds = { build: host, ...(reference ? { reference } : {}) };
const samples = Object.fromEntries(Object.keys(builds).map((b) => [b, []]));
for (let round = 0; round < ROUNDS; round++) {
  for (const [name, binary] of Object.entries(builds)) samples[name].push(await weigh(binary));
}

// Medians of each figure per step, and every sample, so that one odd start shows.
const STEPS = ['visible', 'threeWindows'];
const summarise = (list) =>
  Object.fromEntries(
    STEPS.map((step) => [
      step,
      Object.fromEntries(Object.keys(list[0][step]).map((k) => [k, Number(median(list.map((s) => s[step][k])).toFixed(1))])),
    ]),
  );
const report = { loadAverage: os.loadavg().map((x) => Number(x.toFixed(2))), rounds: ROUNDS, median: {}, samples };
for (const [name, list] of Object.entries(samples)) report.median[name] = summarise(list);
if (reference) {
  const { build, reference: ref } = report.median;
  report.change = Object.fromEntries(
    STEPS.map((step) => [
      step,
      Object.fromEntries(Object.keys(build[step]).map((k) => [k, Number((build[step][k] - ref[step][k]).toFixed(1))])),
    ]),
  );
}
const text = JSON.stringify(report, null, 2);
console.log(text);
if (process.env.BENCH_REPORT) fs.writeFileSync(process.env.BENCH_REPORT, `${text}\n`);
fs.rmSync(work, { recursive: true, force: true });
