// Capture on Wayland: `--capture` through the real Screenshot portal (xdg-desktop-portal-wlr,
// whose region chooser is the stand-in slurp) to the quick window, the offline engine and the
// clipboard; a cancelled region; and the grim fall-back when no portal answers.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { App, freshProfile, outDir, runHost } from '../../lib/app.mjs';
import { sleep, waitFor } from '../../lib/webdriver.mjs';
import { chooserRuns, clipboardText, compositorWindows, screenshot, setChooser, setClipboard } from '../session.mjs';

// What the wallpaper shows inside the chosen region (0,0 900x500).
const WALL_TEXT = /Alpha page says hello\.\s+Bravo keeps 2468 exact\./;
const SETTINGS = { locale: 'en', should_offline: true, should_copy_result: true, should_pop_window: true };

const QUICK_STATE = `
  const vm = (document.querySelector('.quick-page') || {}).__vue__;
  return vm ? { busy: vm.isOcrProcessing, image: vm.imgDataUrl.slice(0, 15),
                editor: document.querySelector('.ql-editor').innerText } : null;`;

const logOf = (app) =>
  fs.readFileSync(path.join(app.profile.env.XDG_STATE_HOME, 'com.quorv.vextralmac/VextralDesktop.log'), 'utf8');
// Files the host or the portal left: the host's capture folder and the portal's picture.
const leftFiles = (app) => {
  const tmp = path.join(app.profile.dataDir, 'tmp');
  const own = fs.existsSync(tmp) ? fs.readdirSync(tmp).filter((f) => f.endsWith('.png')) : [];
  return fs.existsSync('/tmp/out.png') ? [...own, '/tmp/out.png'] : own;
};
// Message boxes (the capture failure's "Error" box) are toplevels of their own.
const messageBoxes = async () =>
  (await compositorWindows()).filter((w) => w.app_id === 'vextral-desktop' && w.title === 'Error');

async function captureSettled(app, what) {
  return waitFor(
    async () => {
      const s = await app.run('quick', QUICK_STATE);
      return s && !s.busy && WALL_TEXT.test(s.editor) ? s : null;
    },
    { timeout: 90000, interval: 100, what },
  );
}

describe('capture through the portal', () => {
  let app;
  before(async () => {
    app = await App.launch({ profile: freshProfile({ settings: SETTINGS }) });
    await app.pageLoaded('quick');
  });
  after(async () => {
    if (app) await app.close();
  });

  const capturing = async () => (await app.invoke('main', 'g_read', { key: 'capturing' })).value;

  test('--capture: the portal picture reaches the quick window and its text the clipboard', async () => {
    setChooser('drag');
    await setClipboard('before the capture');
    const runs = chooserRuns();
    const started = Date.now();
    const second = await runHost(app.profile, ['--capture']);
    assert.equal(second.code, 0, second.stderr);
    const copied = await waitFor(
      async () => {
        const text = await clipboardText();
        return text && WALL_TEXT.test(text) ? text : null;
      },
      { timeout: 90000, interval: 50, what: 'recognised text on the clipboard' },
    );
    const elapsed = Date.now() - started;
    const state = await captureSettled(app, 'quick window shows the text');
    assert.equal(state.image, 'data:image/png;', 'offline, the screenshot reaches the page as the PNG it is');
    assert.equal(copied, copied.trim(), 'the automatic copy is trimmed');
    assert.equal(chooserRuns(), runs + 1, 'one region asked for');
    assert.match(logOf(app), /screenshot through the portal/);
    assert.match(logOf(app), /clipboard: Wayland session, copies go through wl-copy/);
    assert.equal(await capturing(), 'false');
    assert.deepEqual(leftFiles(app), []);
    assert.ok(await app.isVisible('quick'), 'the quick window popped up');
    fs.mkdirSync(outDir, { recursive: true });
    fs.writeFileSync(path.join(outDir, 'capture-to-clipboard.json'), JSON.stringify({ ms: elapsed }));
    console.log(`# --capture to text on the Wayland clipboard: ${elapsed} ms`);
    await screenshot('capture-portal.png');
  });

  test('a cancelled region leaves no file and shows no error box', async () => {
    await app.invoke('main', 'window|hide', { label: 'quick' });
    await app.recordEvents('quick');
    setChooser('cancel');
    const runs = chooserRuns();
    const second = await runHost(app.profile, ['--capture']);
    assert.equal(second.code, 0, second.stderr);
    await waitFor(() => chooserRuns() > runs, { what: 'region asked for' });
    await waitFor(async () => (await capturing()) === 'false', { timeout: 30000, what: 'capture over' });
    await sleep(500);
    assert.equal(chooserRuns(), runs + 1, 'the region is asked for once');
    assert.deepEqual(await app.events('quick'), []);
    assert.deepEqual(await messageBoxes(), []);
    assert.deepEqual(leftFiles(app), []);
    assert.equal(await app.isVisible('quick'), false);
  });
});

// A session bus of our own without the portals, for the host only.
function busWithoutPortals(dir) {
  const config = path.join(dir, 'bus.conf');
  fs.writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=${dir}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>`,
  );
  const daemon = spawn('dbus-daemon', ['--config-file', config, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    let out = '';
    daemon.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve({ address: out.trim(), stop: () => daemon.kill() });
    });
    daemon.on('exit', (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
}

describe('capture without a portal', () => {
  let app;
  let bus;
  before(async () => {
    const profile = freshProfile({ settings: SETTINGS });
    bus = await busWithoutPortals(profile.dir);
    profile.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
    app = await App.launch({ profile });
    await app.pageLoaded('quick');
  });
  after(async () => {
    if (app) await app.close();
    if (bus) bus.stop();
  });

  test('grim with the region chooser takes the picture', async () => {
    setChooser('drag');
    await setClipboard('before the capture');
    const runs = chooserRuns();
    const second = await runHost(app.profile, ['--capture']);
    assert.equal(second.code, 0, second.stderr);
    await captureSettled(app, 'quick window shows the text');
    assert.match(await clipboardText(), WALL_TEXT);
    assert.equal(chooserRuns(), runs + 1);
    const log = logOf(app);
    assert.doesNotMatch(log, /screenshot through the portal/);
    assert.match(log, /screenshot tool sh started/);
    assert.deepEqual(leftFiles(app), []);
  });

  test('a cancelled region leaves no file and shows no error box', async () => {
    await app.recordEvents('quick');
    setChooser('cancel');
    const runs = chooserRuns();
    await runHost(app.profile, ['--capture']);
    await waitFor(() => chooserRuns() > runs, { what: 'region asked for' });
    await waitFor(async () => (await app.invoke('main', 'g_read', { key: 'capturing' })).value === 'false', {
      what: 'capture over',
    });
    await sleep(500);
    assert.equal(chooserRuns(), runs + 1, 'the region is asked for once');
    assert.deepEqual(await app.events('quick'), []);
    assert.deepEqual(await messageBoxes(), []);
    assert.deepEqual(leftFiles(app), []);
  });
});
