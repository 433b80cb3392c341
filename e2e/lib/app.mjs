// Starting the real host under WebDriver with a fresh per-user profile, and talking to its pages.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { childPids, descendantPids, Driver, waitFor } from './webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const binary =
  process.env.VEXTRAL_BINARY || path.join(root, 'build/debug/bin/vextral-desktop');
export const outDir = process.env.VEXTRAL_E2E_OUT || path.join(root, 'build/e2e-out');

// The version the build was configured with: the build tree's cache beside the binary, else the
// project's own default (an installed host has no build tree).
export function buildVersion() {
  const cache = path.join(path.dirname(binary), '..', 'CMakeCache.txt');
  if (fs.existsSync(cache)) {
    const found = /^VEXTRAL_VERSION:STRING=(.*)$/m.exec(fs.readFileSync(cache, 'utf8'));
    if (found) return found[1];
  }
  return /project\(vextral VERSION ([^ )]+)/.exec(fs.readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8'))[1];
}

// Profile folders made by this test file, removed when its process ends (a test may start a
// host on the same profile again, so not when one app closes).
const profiles = [];
process.on('exit', () => {
  for (const dir of profiles) fs.rmSync(dir, { recursive: true, force: true });
});

// Fresh XDG folders; `settings` (an object) is written as settings.json beforehand.
export function freshProfile({ settings } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-e2e-'));
  profiles.push(dir);
  const env = {
    ...process.env,
    XDG_DATA_HOME: path.join(dir, 'data'),
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_STATE_HOME: path.join(dir, 'state'),
    XDG_CACHE_HOME: path.join(dir, 'cache'),
  };
  const dataDir = path.join(env.XDG_DATA_HOME, 'com.quorv.vextralmac');
  if (settings) {
    fs.mkdirSync(dataDir, { recursive: true });
    fs.writeFileSync(path.join(dataDir, 'settings.json'), JSON.stringify(settings));
  }
  return { dir, env, dataDir };
}

// Page side of a bridge call, run inside a window: resolves {ok, value} or {ok: false, error}.
const INVOKE = `
  const [cmd, args, done] = arguments;
  window.webkit.messageHandlers.invoke.postMessage({ cmd, args }).then(
    (value) => done({ ok: true, value: value === undefined ? null : value }),
    (err) => done({ ok: false, error: err instanceof Error ? err.message : String(err) }));`;

// The end of the host's own log, for a start that failed: what the host did before it went away.
function hostLogTail(profile, lines = 30) {
  try {
    const log = fs.readFileSync(path.join(profile.env.XDG_STATE_HOME, 'com.quorv.vextralmac', 'VextralDesktop.log'), 'utf8');
    return `\nhost log:\n${log.trimEnd().split('\n').slice(-lines).join('\n')}`;
  } catch {
    return '\nhost log: none';
  }
}

export class App {
  // `host`: the program the driver starts (a wrapper script that sets up the host's own
  // environment, for one); the host binary by default.
  // A page loads only when first needed: started visible the host loads main's and quick's,
  // started hidden none. `pages` names the ones the test wants loaded before it starts (settings'
  // is opened for it by an event sent to it); by default all three started visible, none hidden.
  static async launch({ args = [], profile = freshProfile(), host = binary, pages } = {}) {
    const driver = await Driver.start(profile.env);
    try {
      const session = await driver.newSession(host, ['--automation', ...args]);
      const app = new App(driver, session, profile);
      await session.setScriptTimeout(90000);
      const hidden = args.includes('--hidden');
      await app.refreshWindows(hidden ? [] : ['main', 'quick']);
      const wanted = pages ?? (hidden ? [] : ['main', 'settings', 'quick']);
      for (const label of wanted) if (!app.windows[label]) await app.openPage(label);
      await app.refreshWindows(wanted);
      return app;
    } catch (err) {
      // Whether the host still ran tells a slow start from a host that went away.
      const hosts = driver.proc.exitCode === null ? childPids(driver.proc.pid).length : 0;
      await driver.stop();
      throw new Error(`${err.message}\nhost processes still running: ${hosts}\n${driver.stderr()}${hostLogTail(profile)}`);
    }
  }

  constructor(driver, session, profile) {
    this.driver = driver;
    this.session = session;
    this.profile = profile;
    this.windows = {};  // label -> handle
    this.current = null;
  }

  // Maps window handles to labels (asking each page which window it is); waits until the
  // `expected` labels are there. Handles without the bridge (WebDriver's own blank view) are skipped.
  async refreshWindows(expected = []) {
    return waitFor(
      async () => {
        const map = {};
        for (const handle of await this.session.handles()) {
          await this.session.switchTo(handle);
          this.current = handle;
          const label = await this.session.execute(
            `return window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.invoke
               ? 'bridge' : null;`,
          );
          if (!label) continue;
          const reply = await this.session.executeAsync(INVOKE, ['window|current', {}]);
          if (reply.ok) map[reply.value.label] = handle;
        }
        this.windows = map;
        return expected.every((l) => map[l]) ? map : null;
      },
      { timeout: 20000, what: `windows ${expected.join(', ')}` },
    );
  }

  // Has the host load the page of a window that waits for it, through an event sent to that window
  // from a loaded one; the window stays as it is.
  async openPage(label) {
    const from = Object.keys(this.windows)[0];
    if (!from) throw new Error(`no loaded page to open ${label} from`);
    const reply = await this.invoke(from, 'event|emit_to', { label, event: 'e2e://open', payload: null });
    if (!reply.ok) throw new Error(reply.error);
    await this.refreshWindows([label]);
  }

  async in(label) {
    const handle = this.windows[label];
    if (!handle) throw new Error(`no window ${label}`);
    if (this.current !== handle) {
      await this.session.switchTo(handle);
      this.current = handle;
    }
    return this.session;
  }

  async invoke(label, cmd, args = {}) {
    return (await this.in(label)).executeAsync(INVOKE, [cmd, args]);
  }

  async run(label, script, args = []) {
    return (await this.in(label)).execute(script, args);
  }

  // Puts `wrapper`, the source of a function (message, original) => reply, in front of the page's
  // bridge, once per page. The handler's script object is held on the window: WebKit drops an
  // unreferenced one at garbage collection and hands out a fresh one without the replacement.
  async wrapBridge(label, wrapper) {
    return this.run(
      label,
      `if (window.__e2eHandler) return;
       const handler = window.webkit.messageHandlers.invoke;
       window.__e2eHandler = handler;
       const original = handler.postMessage.bind(handler);
       const wrap = ${wrapper};
       handler.postMessage = (message) => wrap(message, original);`,
    );
  }

  // Waits until the window's page has loaded its document and mounted the page application.
  async pageLoaded(label) {
    return waitFor(
      () =>
        this.run(
          label,
          `return document.readyState === 'complete' && document.body.childElementCount > 0
             ? location.pathname + location.search : null;`,
        ),
      { what: `page of ${label}` },
    );
  }

  async isVisible(label) {
    const reply = await this.invoke(this.windows.main ? 'main' : 'quick', 'window|is_visible', { label });
    if (!reply.ok) throw new Error(reply.error);
    return reply.value;
  }

  // Records every host event a window's page receives in window.__e2eEvents.
  async recordEvents(label) {
    await this.run(
      label,
      `if (!window.__e2eEvents) {
         window.__e2eEvents = [];
         const original = window.__vextralEvent;
         window.__vextralEvent = function (name, payload) {
           window.__e2eEvents.push({ name, payload });
           if (typeof original === 'function') return original.apply(this, arguments);
         };
       }
       window.__e2eEvents.length = 0;`,
    );
  }

  async events(label) {
    return this.run(label, 'return window.__e2eEvents || [];');
  }

  // True while the host the driver started (or any process below it) still runs.
  hostRunning() {
    return hostPids(this).length > 0;
  }

  async close() {
    try {
      await this.session.delete();
    } catch {
      // The session may already be gone with its browser; the driver is stopped anyway.
    } finally {
      await this.driver.stop();
    }
  }
}

// Runs the host directly (not under WebDriver) with the profile; resolves {code, stderr}.
export function runHost(profile, args = [], timeout = 20000) {
  return new Promise((resolve) => {
    execFile(binary, args, { env: profile.env, timeout }, (err, _stdout, stderr) => {
      resolve({ code: err ? (err.code ?? err.signal) : 0, stderr });
    });
  });
}

// Runs the host's command line; resolves {code, stdout, stderr}. `input` goes to standard input.
export function runCli(args, { env = process.env, input } = {}) {
  return new Promise((resolve) => {
    const child = execFile(binary, args, { env, timeout: 120000, encoding: 'utf8' }, (err, stdout, stderr) => {
      resolve({ code: err ? (err.code ?? err.signal) : 0, stdout, stderr });
    });
    if (input !== undefined) child.stdin.end(input);
  });
}

// Takes a picture of the whole virtual screen.
export function screenshot(name) {
  fs.mkdirSync(outDir, { recursive: true });
  const file = path.join(outDir, name);
  return new Promise((resolve, reject) => {
    execFile('import', ['-window', 'root', file], (err) => (err ? reject(err) : resolve(file)));
  });
}

const xdotoolOut = (args) =>
  new Promise((resolve) => {
    execFile('xdotool', args, { timeout: 10000 }, (err, stdout) => resolve(err ? '' : stdout));
  });

// Every process below the driver: the host it started and whatever that started.
const hostPids = (app) => descendantPids(app.driver.proc.pid);

// Waits until the X server shows the window of `label` (a host window mapped and viewable) where
// WebDriver says it is, and returns WebDriver's rectangle with the X id and the frame (which adds
// the title bar and the client-side margins around it). Clicks at a place in a window must wait
// for this: a window asked to show or move gets there some frames later.
export async function mappedWindow(app, label, { timeout = 10000 } = {}) {
  const MARGIN = 80; // frame beyond the rectangle: shadows and title bar
  return waitFor(
    async () => {
      const rect = await (await app.in(label)).rect();
      const pids = new Set(hostPids(app));
      let best = null;
      for (const id of (await xdotoolOut(['search', '--onlyvisible', '--name', '.*'])).split(/\s+/).filter(Boolean)) {
        if (!pids.has(Number((await xdotoolOut(['getwindowpid', id])).trim()))) continue;
        const shell = await xdotoolOut(['getwindowgeometry', '--shell', id]);
        const g = Object.fromEntries(shell.split('\n').filter(Boolean).map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
        const frame = { x: g.X, y: g.Y, width: g.WIDTH, height: g.HEIGHT };
        const encloses =
          frame.x <= rect.x && frame.y <= rect.y &&
          frame.x + frame.width >= rect.x + rect.width && frame.y + frame.height >= rect.y + rect.height &&
          rect.x - frame.x <= MARGIN && rect.y - frame.y <= MARGIN &&
          frame.width - rect.width <= 2 * MARGIN && frame.height - rect.height <= 2 * MARGIN;
        if (encloses && (!best || frame.width * frame.height < best.frame.width * best.frame.height)) {
          best = { id, frame };
        }
      }
      return best ? { ...rect, ...best } : null;
    },
    { timeout, interval: 200, what: `window ${label} mapped on the screen` },
  );
}

// Clicks the close button of a window's title bar (top-right corner of its rectangle), once the
// window is mapped.
export async function clickCloseButton(app, label) {
  const rect = await mappedWindow(app, label);
  const x = Math.round(rect.x + rect.width - 24);
  const y = Math.round(rect.y + 22);
  await new Promise((resolve, reject) => {
    execFile('xdotool', ['mousemove', String(x), String(y), 'click', '1'], (err) =>
      err ? reject(err) : resolve(),
    );
  });
}
