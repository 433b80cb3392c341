// Start time and memory of the host against a bare WebKitGTK window, measured in the same run.
//   node bench/shell/run.mjs HOST BARE [rounds]     (inside an X session, e.g. xvfb-run)
// Start: process start until the main window's page has loaded (host: its log line "page loaded:
// main"; bare: its "loaded" line). Memory: proportional set size (PSS) of the process and all its
// children (web and network processes) 3 s after that, with the host's three permanent windows
// built. Prints both medians and their ratios; goals: at most 1.5 for each.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { descendants as children, pssKiB } from '../lib/processes.mjs';

const [host, bare, roundsArg] = process.argv.slice(2);
if (!host || !bare) {
  console.error('usage: node bench/shell/run.mjs HOST BARE [rounds]');
  process.exit(2);
}
const rounds = Number(roundsArg || 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function measure(command, args, env, loaded) {
  const started = process.hrtime.bigint();
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let stdout = '';
  child.stdout.on('data', (d) => (stdout += d));
  const deadline = Date.now() + 60000;
  while (!loaded(stdout)) {
    if (Date.now() > deadline) throw new Error(`${command} did not load`);
    await sleep(5);
  }
  const startMs = Number(process.hrtime.bigint() - started) / 1e6;
  await sleep(3000);
  const pids = [child.pid, ...children(child.pid)];
  const memoryMiB = pids.reduce((sum, p) => sum + pssKiB(p), 0) / 1024;
  child.kill('SIGTERM');
  await new Promise((r) => child.once('exit', r));
  return { startMs, memoryMiB };
}

function freshEnv() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-bench-'));
  const env = { ...process.env };
  for (const v of ['DATA', 'CONFIG', 'STATE', 'CACHE']) env[`XDG_${v}_HOME`] = path.join(dir, v.toLowerCase());
  return env;
}

function hostLoaded(env) {
  const log = path.join(env.XDG_STATE_HOME, 'com.quorv.vextralmac', 'VextralDesktop.log');
  return () => fs.existsSync(log) && fs.readFileSync(log, 'utf8').includes('page loaded: main');
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { host: [], bare: [] };
// Alternate the two so that both see the same machine load.
for (let i = 0; i < rounds; i++) {
  const env = freshEnv();
  results.host.push(await measure(host, [], env, hostLoaded(env)));
  results.bare.push(await measure(bare, [], freshEnv(), (out) => out.includes('loaded')));
}
const summary = {};
for (const key of ['startMs', 'memoryMiB']) {
  const h = median(results.host.map((r) => r[key]));
  const b = median(results.bare.map((r) => r[key]));
  summary[key] = { host: Number(h.toFixed(1)), bare: Number(b.toFixed(1)), ratio: Number((h / b).toFixed(2)) };
}
console.log(JSON.stringify(summary, null, 2));
