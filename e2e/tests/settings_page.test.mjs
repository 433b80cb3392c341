// The settings page in the real application: the saved capture shortcut is registered at start,
// and a shortcut recorded with real key presses in the settings window is registered and stored.
// Also the permissions window a start without any screenshot route opens, with WebDriver and as a
// user starts the application.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { App, binary, freshProfile, mappedWindow, screenshot } from '../lib/app.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';
import { moveDriverWindowAside, screenPoint, xdotool } from '../lib/pointer.mjs';

const SAVED = 'Control + Alt + 1';
const KEYS = { Control: '\uE009', Shift: '\uE008' };

// WebDriver key actions: the keys go down in order, then come up in reverse.
async function pressKeys(session, keys) {
  const down = keys.map((value) => ({ type: 'keyDown', value }));
  const up = [...keys].reverse().map((value) => ({ type: 'keyUp', value }));
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }] });
  await session.cmd('DELETE', '/actions');
}

// Scrolls a section to its end and lets the view repaint before a picture is taken.
async function scrollToEnd(app, section) {
  await waitFor(
    () => app.run('settings', `const el = document.querySelector(arguments[0]); el.scrollTop = 10000; return el.scrollTop > 0;`, [`[data-section="${section}"]`]),
    { what: `${section} scrolled` },
  );
  await sleep(300);
}

const click = (app, selector) =>
  app.run('settings', 'document.querySelector(arguments[0]).click(); return true;', [selector]);

describe('settings page', () => {
  let app;
  before(async () => {
    const profile = freshProfile({ settings: { shortcuts_capture: SAVED, locale: 'en' } });
    app = await App.launch({ profile });
    await app.pageLoaded('settings');
  });
  after(async () => {
    if (app) await app.close();
  });

  test('the saved shortcut is registered at start, before the settings window is ever shown', async () => {
    assert.equal(await app.isVisible('settings'), false);
    await waitFor(async () => (await app.invoke('main', 'shortcut|is_registered', { shortcut: SAVED })).value === true, {
      what: 'saved shortcut registered',
    });
    const unsaved = await app.invoke('main', 'shortcut|is_registered', { shortcut: 'Control + Alt + 2' });
    assert.deepEqual(unsaved, { ok: true, value: false });
  });

  test('recording Control + Shift + K with key presses registers it, releases the old one and saves it', async () => {
    await app.invoke('main', 'show_window', { label: 'settings' });
    await waitFor(() => app.isVisible('settings'), { what: 'settings shown' });
    const session = await app.in('settings');
    await session.setRect({ x: 0, y: 0 });
    await click(app, '[data-menu="quick"]');
    await click(app, '[data-recorder="capture"] .recorder-caption');
    await waitFor(() => app.run('settings', `return document.querySelector('[data-recorder="capture"]').classList.contains('logging');`), {
      what: 'recording',
    });
    await screenshot('settings_recording.png');
    await pressKeys(session, [KEYS.Control, KEYS.Shift, 'k']);

    const stored = await waitFor(
      async () => {
        const reply = await app.invoke('settings', 'store|get', { key: 'shortcuts_capture' });
        return reply.value !== SAVED ? reply.value : null;
      },
      { what: 'new shortcut stored' },
    );
    assert.equal(stored, 'Control + Shift + K');
    assert.deepEqual(await app.invoke('main', 'shortcut|is_registered', { shortcut: 'Control + Shift + K' }), { ok: true, value: true });
    assert.deepEqual(await app.invoke('main', 'shortcut|is_registered', { shortcut: SAVED }), { ok: true, value: false });
    // The page saves after it sets: the file follows the store a moment later.
    const savedShortcut = () => JSON.parse(fs.readFileSync(path.join(app.profile.dataDir, 'settings.json'), 'utf8')).shortcuts_capture;
    await waitFor(() => savedShortcut() === 'Control + Shift + K', { what: 'the new shortcut saved' });
    const caption = await app.run('settings', `return document.querySelector('[data-recorder="capture"] .recorder-caption').textContent.trim();`);
    assert.equal(caption, '⌃ + ⇧ + K');
    await screenshot('settings_quick.png');
    await scrollToEnd(app, 'quick');
    await screenshot('settings_quick_end.png');
    await click(app, '[data-menu="about"]');
    await screenshot('settings_about.png');
  });

  test('the cancel button, clicked with the real pointer, ends recording and keeps the stored shortcut', async () => {
    await moveDriverWindowAside(app);
    await (await app.in('settings')).setRect({ x: 0, y: 0 });
    await mappedWindow(app, 'settings');
    await click(app, '[data-menu="quick"]');
    const stored = (await app.invoke('settings', 'store|get', { key: 'shortcuts_capture' })).value;
    assert.ok(stored);
    const centre = (selector) =>
      app.run('settings', `const r = document.querySelector(arguments[0]).getBoundingClientRect();
        return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`, [selector]);
    const pointerClick = async (selector) => {
      const at = await screenPoint(app, 'settings', await centre(selector));
      await xdotool('mousemove', at.x, at.y, 'click', 1);
    };
    const logging = () => app.run('settings', `return document.querySelector('[data-recorder="capture"]').classList.contains('logging');`);

    await app.run('settings', `document.querySelector('[data-recorder="capture"]').scrollIntoView(); return true;`);
    await pointerClick('[data-recorder="capture"] .recorder-caption');
    await waitFor(logging, { what: 'recording' });
    // The calls the page makes from here on, and the moment the button's own click handler has run
    // (a listener on the document sees the click after it): a wrong clear would have called by then.
    await app.wrapBridge('settings', `(message, original) => {
      if (window.__e2eCalls) window.__e2eCalls.push(message.cmd);
      return original(message);
    }`);
    await app.run('settings', `window.__e2eCalls = [];
      window.__e2eButtonClicked = false;
      document.addEventListener('click', (e) => {
        if (e.target.closest('.recorder-button')) window.__e2eButtonClicked = true;
      });`);
    await pointerClick('[data-recorder="capture"] .recorder-button');
    await waitFor(() => app.run('settings', 'return window.__e2eButtonClicked;'), { what: 'cancel button clicked' });
    assert.equal(await logging(), false, 'recording cancelled');
    assert.deepEqual(await app.run('settings', 'return window.__e2eCalls;'), [], 'the cancel calls nothing');
    assert.deepEqual(await app.invoke('settings', 'store|get', { key: 'shortcuts_capture' }), { ok: true, value: stored });
    assert.deepEqual(await app.invoke('main', 'shortcut|is_registered', { shortcut: stored }), { ok: true, value: true });
    const caption = await app.run('settings', `return document.querySelector('[data-recorder="capture"] .recorder-caption').textContent.trim();`);
    assert.equal(caption, '⌃ + ⇧ + K');
  });

  test('offline mode on shows the local engine rows on Linux; the server switch shows address and port', async () => {
    await click(app, '[data-menu="general"]');
    const rows = () => app.run('settings', `return [...document.querySelectorAll('[data-section="general"] .setting-row')].map((r) => r.dataset.row);`);
    assert.deepEqual(await rows(), ['lang', 'autostart', 'offline']);
    await click(app, '[data-row="offline"] .el-switch');
    await waitFor(async () => (await rows()).length === 5, { what: 'offline rows' });
    await click(app, '[data-row="ocr_serve_local"] .el-switch');
    await waitFor(async () => (await rows()).length === 7, { what: 'server rows' });
    assert.deepEqual(await app.invoke('settings', 'store|get', { key: 'should_serve_local' }), { ok: true, value: true });
    await screenshot('settings_general.png');
    await scrollToEnd(app, 'general');
    await screenshot('settings_general_end.png');
  });
});

describe('permissions window', () => {
  let app;
  before(async () => {
    // A Wayland session without a screenshot portal on its bus: the start opens the guide.
    const profile = freshProfile({ settings: { locale: 'en' } });
    profile.env.XDG_SESSION_TYPE = 'wayland';
    delete profile.env.VEXTRAL_SCREENSHOT_CMD;
    app = await App.launch({ profile });
    await app.refreshWindows(['main', 'settings', 'quick', 'permissions']);
  });
  after(async () => {
    if (app) await app.close();
  });

  test('shows the three-step guide, cycling through the steps', async () => {
    assert.equal(await app.pageLoaded('permissions'), '/permissions');
    const step = () => app.run('permissions', `return document.querySelector('.guide').dataset.step;`);
    const seen = new Set();
    await waitFor(async () => seen.add(await step()).size === 3, { timeout: 8000, interval: 200, what: 'all three steps' });
    const button = await app.run('permissions', `return document.querySelector('.push-button').textContent.trim();`);
    assert.equal(button, 'Open Help');
    // Away from WebDriver's own blank window at the top-left corner.
    await (await app.in('permissions')).setRect({ x: 820, y: 0 });
    for (const n of ['0', '1', '2']) {
      await waitFor(async () => (await step()) === n, { what: `step ${n}` });
      await screenshot(`permissions_${n}.png`);
    }
  });
});

describe('permissions window of a start without WebDriver', () => {
  let host;
  after(() => {
    if (host && host.exitCode === null) host.kill('SIGKILL');
  });

  // Without automation the permanent windows share one web process; a view added to it after
  // their pages had loaded stayed blank.
  test('the guide loads in its window, the main window stays hidden', async () => {
    const profile = freshProfile({ settings: { locale: 'en' } });
    profile.env.XDG_SESSION_TYPE = 'wayland';
    delete profile.env.VEXTRAL_SCREENSHOT_CMD;
    profile.env.XDG_RUNTIME_DIR = path.join(profile.dir, 'run');
    fs.mkdirSync(profile.env.XDG_RUNTIME_DIR, { mode: 0o700 });
    const log = path.join(profile.env.XDG_STATE_HOME, 'com.quorv.vextralmac', 'VextralDesktop.log');
    const read = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');
    host = spawn(binary, [], { env: profile.env, stdio: 'ignore' });
    await waitFor(
      () => {
        assert.equal(host.exitCode, null, 'the host ended');
        return /page loaded: permissions$/m.test(read());
      },
      { timeout: 60000, interval: 200, what: 'the guide loaded' },
    ).catch((err) => {
      throw new Error(`${err.message}\n${read()}`);
    });
    const shown = await waitFor(
      async () => {
        const ids = (await xdotool('search', '--onlyvisible', '--name', '.*').catch(() => '')).split(/\s+/).filter(Boolean);
        const names = await Promise.all(ids.map((id) => xdotool('getwindowname', id).then((n) => n.trim())));
        return names.includes('Screen recording permission required') ? names : null;
      },
      { timeout: 20000, interval: 200, what: 'the guide titled' },
    );
    // The first window is either the guide or main, decided by one answer.
    assert.ok(!shown.includes('Tessaly'), `main window hidden: ${shown}`);
    // Drawn, not blank: the window's pixels vary (a blank view is one flat colour).
    const id = (await xdotool('search', '--onlyvisible', '--name', '^Screen recording permission required$')).trim().split(/\s+/)[0];
    const spread = () =>
      new Promise((resolve) => {
        execFile('sh', ['-c', `import -window ${id} png:- | convert png:- -format '%[fx:standard_deviation]' info:`], (err, out) =>
          resolve(err ? 0 : Number(out)),
        );
      });
    await waitFor(async () => (await spread()) > 0.02, { timeout: 20000, interval: 500, what: 'the guide drawn' });
    await screenshot('permissions_without_webdriver.png');
  });
});
