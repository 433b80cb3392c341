// The Wayland session that session.sh set up, seen from a test: the clipboard through
// wl-clipboard, the compositor's windows through sway's IPC, pictures through grim, and the
// stand-in region chooser's mode and runs.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { outDir } from '../lib/app.mjs';

const state = process.env.VEXTRAL_WL_STATE;

export function exec(cmd, args, { input, env, timeout = 10000 } = {}) {
  return new Promise((resolve) => {
    const child = execFile(cmd, args, { timeout, env }, (err, stdout, stderr) =>
      resolve({ code: err ? (err.code ?? err.signal) : 0, stdout, stderr }),
    );
    if (input !== undefined) child.stdin.end(input);
  });
}

// The clipboard's text, or null when it holds none.
export async function clipboardText() {
  const { code, stdout } = await exec('wl-paste', ['--no-newline', '--type', 'text/plain;charset=utf-8']);
  return code === 0 ? stdout : null;
}

// wl-copy leaves a child serving the text that holds inherited pipes open: only its stdin is one.
export function setClipboard(text) {
  return new Promise((resolve, reject) => {
    const child = spawn('wl-copy', ['--type', 'text/plain;charset=utf-8'], { stdio: ['pipe', 'ignore', 'ignore'] });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`wl-copy exited with ${code}`))));
    child.stdin.end(text);
  });
}

// Every window the compositor shows: [{pid, title, app_id, visible}] (scratchpad windows count as
// not visible).
export async function compositorWindows() {
  const { code, stdout, stderr } = await exec('swaymsg', ['-r', '-t', 'get_tree']);
  if (code !== 0) throw new Error(`swaymsg: ${stderr}`);
  const found = [];
  const walk = (node) => {
    if (node.pid) found.push({ pid: node.pid, title: node.name, app_id: node.app_id, visible: node.visible });
    for (const child of [...(node.nodes || []), ...(node.floating_nodes || [])]) walk(child);
  };
  walk(JSON.parse(stdout));
  return found;
}

// WebDriver's own blank window (titled after the application) floats where the host's windows
// do; pictures of those move it below them first.
export async function moveDriverWindowAway() {
  await exec('swaymsg', ['[title="^Vextral Desktop$"] move absolute position 960 720']);
}

// The stand-in region chooser: "drag" answers the fixed region, "cancel" exits non-zero.
export function setChooser(mode) {
  fs.writeFileSync(path.join(state, 'slurp-mode'), mode);
}

export function chooserRuns() {
  try {
    return fs.readFileSync(path.join(state, 'slurp-runs'), 'utf8').split('\n').filter(Boolean).length;
  } catch {
    return 0;
  }
}

// A picture of the whole output, as the user sees it.
export async function screenshot(name) {
  fs.mkdirSync(outDir, { recursive: true });
  const file = path.join(outDir, name);
  const { code, stderr } = await exec('grim', [file]);
  if (code !== 0) throw new Error(`grim: ${stderr}`);
  return file;
}
