// A host that starts hidden (autostart), without WebDriver or --automation: no page is loaded and
// no web process runs until one is needed, the saved shortcuts work all the same, and the first
// capture loads the quick page while the tool runs and hands it the picture once it is there.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, beforeEach, describe, test } from 'node:test';
import { binary, freshProfile, runHost, screenshot } from '../lib/app.mjs';
import { descendantPids, waitFor } from '../lib/webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PICTURE = path.join(root, 'tests/engine/fixtures/panels.png');

// Records the picture it was given (its data URL's start) and each run, and answers one line.
function standInEngine(dir) {
  const file = path.join(dir, 'engine');
  fs.writeFileSync(
    file,
    `#!/bin/sh\necho run >> '${dir}/engine-runs'\nfor last; do :; done\n` +
      `if [ "$last" = - ]; then head -c 40 > '${dir}/engine-picture'; else printf %.40s "$last" > '${dir}/engine-picture'; fi\n` +
      `echo '{"lines":[{"text":"held picture","confidence":1,"boundingBox":[[1,1],[80,12]]}],"size":[100,20]}'\n`,
    { mode: 0o755 },
  );
  return file;
}

function hiddenProfile(settings = {}) {
  const profile = freshProfile({
    settings: {
      should_offline: true,
      should_pop_window: false,
      locale: 'en',
      ...settings,
    },
  });
  // As a desktop session starts it: the suite's switch hides a fault of views loading late.
  delete profile.env.WEBKIT_DISABLE_COMPOSITING_MODE;
  profile.env.XDG_RUNTIME_DIR = path.join(profile.dir, 'run');
  fs.mkdirSync(profile.env.XDG_RUNTIME_DIR, { mode: 0o700 });
  profile.env.VEXTRAL_SCREENSHOT_CMD = `cp ${PICTURE}`;
  profile.env.VEXTRAL_OCR_PATH = standInEngine(profile.dir);
  const log = path.join(profile.env.XDG_STATE_HOME, 'com.quorv.vextralmac', 'VextralDesktop.log');
  profile.read = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');
  return profile;
}

// The names of every process below `pid`.
function descendantNames(pid) {
  const names = [];
  for (const child of descendantPids(pid)) {
    try {
      names.push(fs.readFileSync(`/proc/${child}/comm`, 'utf8').trim());
    } catch {
      // ended meanwhile
    }
  }
  return names;
}
// The kernel keeps 15 characters of a name: WebKitWebProces, WebKitNetworkPr.
const webProcesses = (pid) => descendantNames(pid).filter((n) => /^WebKit(WebProc|NetworkP)/.test(n));

// The quick page's marks of its last run, once it has copied a result.
async function quickRun(host, profile, from = 0) {
  return waitFor(
    () => {
      assert.equal(host.exitCode, null, 'the host ended');
      const runs = [
        ...profile
          .read()
          .slice(from)
          .matchAll(/quick marks \[(.*)\]$/gm),
      ];
      return runs.length ? JSON.parse(runs.at(-1)[1]) : null;
    },
    { timeout: 90000, interval: 200, what: "the quick window's run" },
  ).catch((err) => {
    throw new Error(`${err.message}\n${profile.read()}`);
  });
}

const xdotoolOut = (...args) =>
  new Promise((resolve) => execFile('xdotool', args, { timeout: 10000 }, (err, stdout) => resolve(err ? '' : stdout)));
const xdotool = (...args) => new Promise((resolve) => execFile('xdotool', args, { timeout: 10000 }, (err) => resolve(!err)));

describe('capture on a hidden start', () => {
  const hosts = [];
  // Each test's host alone on the session bus, so that the tray found there is its own.
  const endHosts = () =>
    Promise.all(
      hosts.splice(0).map((host) => (host.exitCode !== null ? null : new Promise((r) => host.once('exit', r).kill('SIGKILL')))),
    );
  beforeEach(endHosts);
  after(endHosts);

  test('--hidden --capture: the screenshot is recognised and copied though the page was not there yet', async () => {
    const profile = hiddenProfile();
    const host = spawn(binary, ['--hidden', '--capture'], {
      env: profile.env,
      stdio: 'ignore',
    });
    hosts.push(host);
    const marks = await quickRun(host, profile);
    assert.ok(profile.read().includes('mark picture-sent'), 'the host sent the screenshot');
    assert.ok(marks.recognised && marks.copied, JSON.stringify(marks));
    const sent = fs.readFileSync(PICTURE).toString('base64').slice(0, 18);
    assert.equal(fs.readFileSync(path.join(profile.dir, 'engine-picture'), 'utf8'), `data:image/png;base64,${sent}`);
    // The page was asked for before the tool ran, not after the picture was there.
    const opened = /mark page-opened-quick (\d+)$/m.exec(profile.read());
    const toolEnded = /mark tool-ended (\d+)$/m.exec(profile.read());
    assert.ok(opened && toolEnded && Number(opened[1]) <= Number(toolEnded[1]), profile.read());
    // The host started the engine on the picture when the tool ended; the page's call joined
    // that run instead of starting another.
    const early = /mark early-engine-start (\d+)$/m.exec(profile.read());
    const pageCall = /mark engine-start (\d+)$/m.exec(profile.read());
    assert.ok(early && pageCall && Number(early[1]) <= Number(pageCall[1]), profile.read());
    assert.equal(fs.readFileSync(path.join(profile.dir, 'engine-runs'), 'utf8'), 'run\n');
  });

  test('no web process until needed: the saved shortcut captures, the quick page alone loads, --show loads main', async () => {
    const profile = hiddenProfile({
      shortcuts_capture: 'Control + Alt + 1',
      shortcuts_toggle_quick: 'Alt + Q',
    });
    const host = spawn(binary, ['--hidden'], {
      env: profile.env,
      stdio: 'ignore',
    });
    hosts.push(host);
    // The host itself registers the saved shortcuts; no page is there to do it.
    await waitFor(
      () => /shortcut <Control><Alt>1 registered/.test(profile.read()) && /shortcut <Alt>q registered/.test(profile.read()),
      { timeout: 30000, what: 'saved shortcuts registered' },
    ).catch((err) => {
      throw new Error(`${err.message}\n${profile.read()}`);
    });
    assert.match(profile.read(), /pages at start: none$/m);
    // Idle for a while: still nothing loaded.
    await new Promise((r) => setTimeout(r, 3000));
    assert.deepEqual(webProcesses(host.pid), []);
    assert.doesNotMatch(profile.read(), /page (opened|loaded):/);
    await screenshot('hidden_start_idle.png');

    // The saved capture shortcut, pressed on the X server.
    assert.ok(await xdotool('key', 'ctrl+alt+1'), 'xdotool');
    const marks = await quickRun(host, profile);
    assert.ok(marks.recognised && marks.copied, JSON.stringify(marks));
    assert.match(profile.read(), /shortcut <Control><Alt>1 pressed/);
    assert.ok(webProcesses(host.pid).includes('WebKitWebProces'), descendantNames(host.pid).join(', '));
    assert.match(profile.read(), /page loaded: quick$/m);
    assert.doesNotMatch(profile.read(), /page (opened|loaded): (main|settings)$/m);

    // A second copy asks for the main window: its page loads when it is shown.
    const shown = await runHost(profile, ['--show']);
    assert.equal(shown.code, 0, shown.stderr);
    await waitFor(() => /page loaded: main$/m.test(profile.read()), {
      timeout: 30000,
      what: "main's page",
    });
    assert.doesNotMatch(profile.read(), /page (opened|loaded): settings$/m);
    await new Promise((r) => setTimeout(r, 1500));
    await screenshot('hidden_start_shown.png');
  });

  // A page loading in the shared web process after another one has loaded there, asked for by
  // that page (main's Settings link); WebDriver's views hide a WebKit fault that left such a
  // window blank.
  test("main shown first, then settings from main's link: both pages load", async () => {
    const profile = hiddenProfile();
    const host = spawn(binary, ['--hidden'], {
      env: profile.env,
      stdio: 'ignore',
    });
    hosts.push(host);
    await waitFor(() => /\] started hidden$/m.test(profile.read()), {
      what: 'host started',
    });
    const shown = await runHost(profile, ['--show']);
    assert.equal(shown.code, 0, shown.stderr);
    await waitFor(() => /page loaded: main$/m.test(profile.read()), {
      timeout: 30000,
      what: "main's page",
    });
    await new Promise((r) => setTimeout(r, 2000)); // the page's start-up
    // The sidebar's Settings link, at the bottom left of the window (of its default size).
    const id = (await xdotoolOut('search', '--onlyvisible', '--name', '^Tessaly$')).trim().split(/\s+/)[0];
    const geometry = await xdotoolOut('getwindowgeometry', '--shell', id);
    const at = Object.fromEntries(
      geometry
        .trim()
        .split('\n')
        .map((l) => l.split('=')),
    );
    assert.ok(await xdotool('mousemove', String(Number(at.X) + 61), String(Number(at.Y) + 660), 'click', '1'));
    await waitFor(() => /page loaded: settings$/m.test(profile.read()), {
      timeout: 30000,
      what: "settings' page",
    }).catch((err) => {
      throw new Error(`${err.message}\n${profile.read()}`);
    });
    await new Promise((r) => setTimeout(r, 1500));
    await screenshot('hidden_start_settings.png');
  });
});
