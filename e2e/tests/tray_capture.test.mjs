// Tray, global shortcuts, screen capture and the control socket, end to end: the real host with a
// stand-in capture tool (VEXTRAL_SCREENSHOT_CMD), its tray menu read and clicked over D-Bus, a
// shortcut pressed with xdotool, and `vextral-desktop --capture` from a second copy.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { App, freshProfile, runHost, screenshot } from '../lib/app.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';

const run = (cmd, args) =>
  new Promise((resolve) => {
    execFile(cmd, args, { timeout: 10000 }, (err, stdout) => resolve(err ? null : stdout));
  });

const ITEM = '/org/ayatana/NotificationItem/vextral_desktop';
const gdbus = (dest, objectPath, method, ...args) =>
  run('gdbus', ['call', '--session', '--timeout', '3', '--dest', dest, '--object-path', objectPath, '--method', method,
    '--', ...args]);

// The bus name of the host's tray: the one connection that serves our indicator's menu.
async function trayBusName() {
  const names = (await run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
    '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.ListNames'])) || '';
  // Asked all at once with a short bound: a peer that never answers must not use up the wait.
  const candidates = names.match(/:1\.\d+/g) || [];
  const answers = await Promise.all(
    candidates.map((name) => gdbus(name, `${ITEM}/Menu`, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '@as []')),
  );
  return candidates.find((_, i) => answers[i]) || null;
}

// [{id, label}] of the tray menu's items (separators have no label).
async function trayMenu(bus) {
  const layout = await gdbus(bus, `${ITEM}/Menu`, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '@as []');
  return [...layout.matchAll(/<\((\d+), \{([^}]*)\}/g)].map(([, id, props]) => ({
    id: Number(id),
    label: (props.match(/'label': <'([^']*)'>/) || [])[1] || null,
  }));
}

async function trayIconName(bus) {
  const out = await gdbus(bus, ITEM, 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'IconName');
  // The indicator names its icons by their files in the host's private icon folder.
  return path.basename(out.match(/'([^']*)'/)[1], '.png');
}

// The stand-in capture tool: does what the file "mode" says and counts its runs. In "hold" it
// stays open until the test creates the file "release" (at most 60 s), then takes the picture.
function standInTool(dir) {
  const script = path.join(dir, 'capture-tool.sh');
  fs.writeFileSync(
    script,
    `f="$1"; d='${dir}'
echo run >> "$d/runs"
case "$(cat "$d/mode")" in
  picture) import -window root "$f" ;;
  hold) i=0; while [ ! -e "$d/release" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i + 1)); done
        import -window root "$f" ;;
  cancel) exit 0 ;;
  fail) echo 'cannot grab the screen' >&2; exit 2 ;;
  killed) kill -9 $$ ;;
esac
`,
  );
  return script;
}

describe('tray, shortcuts and capture', () => {
  let app;
  let bus;
  let dir;
  const setMode = (mode) => {
    fs.rmSync(path.join(dir, 'release'), { force: true });
    fs.writeFileSync(path.join(dir, 'mode'), mode);
  };
  const release = () => fs.writeFileSync(path.join(dir, 'release'), '');
  const runs = () => {
    try {
      return fs.readFileSync(path.join(dir, 'runs'), 'utf8').split('\n').filter(Boolean).length;
    } catch {
      return 0;
    }
  };
  const tmpFiles = () => {
    try {
      return fs.readdirSync(path.join(app.profile.dataDir, 'tmp'));
    } catch {
      return [];
    }
  };
  // How many animation threads have ended, from the host's log.
  const animationsOver = () => {
    const log = fs.readFileSync(path.join(app.profile.env.XDG_STATE_HOME, 'com.quorv.vextralmac', 'VextralDesktop.log'), 'utf8');
    return (log.match(/\] tray animation over$/gm) || []).length;
  };
  const capturing = async () => (await app.invoke('main', 'g_read', { key: 'capturing' })).value;
  const idle = () => waitFor(async () => (await capturing()) === 'false', { what: 'capture over' });
  // Captures started from a second copy with --capture.
  const captureFromOutside = () => runHost(app.profile, ['--capture']);
  const errorBoxes = async () => ((await run('xdotool', ['search', '--name', '^Error$'])) || '').split('\n').filter(Boolean);

  before(async () => {
    const profile = freshProfile({ settings: { locale: 'auto' } });
    dir = profile.dir;
    profile.env.XDG_RUNTIME_DIR = path.join(dir, 'run');
    fs.mkdirSync(profile.env.XDG_RUNTIME_DIR, { mode: 0o700 });
    profile.env.VEXTRAL_SCREENSHOT_CMD = `sh ${standInTool(dir)}`;
    setMode('picture');
    // A capture file left by an earlier run is removed at start.
    fs.mkdirSync(path.join(profile.dataDir, 'tmp'), { recursive: true });
    fs.writeFileSync(path.join(profile.dataDir, 'tmp', '0b7f2a5e-3c1d-4e8f-9a6b-5d4c3b2a1f0e.png'), 'x');
    app = await App.launch({ profile });
    bus = await waitFor(trayBusName, { timeout: 60000, what: 'tray menu on the bus' });
    await app.pageLoaded('quick');
  });
  after(async () => {
    if (app) await app.close();
  });

  test('leftover capture files are gone after start', () => {
    assert.deepEqual(tmpFiles(), []);
  });

  test('the tray menu has its six items and a separator, retitled for zh, fr and en', async () => {
    const expected = {
      zh: ['屏幕截图', '选择文件', '显示快捷窗口', '显示主窗口', '设置', null, '退出'],
      fr: ['屏幕截图', '选择文件', '显示快捷窗口', '显示主窗口', '设置', null, '退出'],
      en: ['Screenshot', 'Select file', 'Show quick window', 'Show main window', 'Settings', null, 'Quit'],
    };
    for (const [locale, labels] of Object.entries(expected)) {
      assert.deepEqual(await app.invoke('settings', 'update_tray_locale', { locale }), { ok: true, value: null });
      const menu = await trayMenu(bus);
      assert.deepEqual(menu.map((i) => i.label), labels, locale);
    }
  });

  test('set_tray_icon true twice then false once: animates, then the normal icon', async () => {
    for (let i = 0; i < 2; i++) {
      assert.deepEqual(await app.invoke('quick', 'set_tray_icon', { isProcessing: true }), { ok: true, value: null });
    }
    const seen = new Set();
    await waitFor(async () => {
      // The first frame follows the start by up to one frame time.
      const name = await trayIconName(bus);
      if (name !== 'tray_icon' || seen.size > 0) seen.add(name);
      return seen.size >= 4;
    }, { what: 'several busy frames', interval: 20 });
    for (const name of seen) assert.match(name, /^tray_busy_\d\d$/);
    const endedBefore = animationsOver();
    await app.invoke('quick', 'set_tray_icon', { isProcessing: false });
    // The animation thread logs its end after handing its last icon to the main loop; a bridge
    // call that runs on the main loop after that has every icon change before it applied.
    await waitFor(() => animationsOver() === endedBefore + 1, { what: 'the animation thread ended' });
    assert.deepEqual(await app.invoke('settings', 'update_tray_locale', { locale: 'en' }), { ok: true, value: null });
    assert.equal(await trayIconName(bus), 'tray_icon', 'no animation left running');
    assert.equal((await app.invoke('main', 'g_read', { key: 'processing' })).value, 'false');
  });

  test('--capture from a second copy: a real PNG reaches the quick window, no file is left', async () => {
    await app.recordEvents('quick');
    setMode('picture');
    const before = runs();
    const second = await captureFromOutside();
    assert.equal(second.code, 0, second.stderr);
    const events = await waitFor(async () => {
      const e = await app.events('quick');
      return e.length ? e : null;
    }, { what: 'screenshot event' });
    assert.equal(events.length, 1);
    assert.equal(events[0].name, 'vextral://screenshot');
    assert.match(events[0].payload.data_url, /^data:image\/png;base64,iVBORw0KGgo/);
    await idle();
    assert.equal(runs(), before + 1);
    assert.deepEqual(tmpFiles(), []);
  });

  test('the tray menu item "capture" starts a capture; cancelling shows and emits nothing', async () => {
    await app.recordEvents('quick');
    setMode('cancel');
    const before = runs();
    const capture = (await trayMenu(bus)).find((i) => i.label === 'Screenshot');
    await gdbus(bus, `${ITEM}/Menu`, 'com.canonical.dbusmenu.Event', String(capture.id), 'clicked', '<0>', '0');
    await waitFor(() => runs() === before + 1, { what: 'tool started from the tray' });
    await idle();
    // A capture that does deliver comes after anything the cancelled one could have sent.
    setMode('picture');
    await captureFromOutside();
    const events = await waitFor(async () => {
      const e = await app.events('quick');
      return e.length ? e : null;
    }, { what: 'the next capture delivered' });
    await idle();
    assert.equal(runs(), before + 2);
    assert.equal(events.length, 1, 'only the second capture reached the quick window');
    assert.deepEqual(await errorBoxes(), []);
  });

  test('a failing or killed tool shows the "Error" box and frees the next capture', async () => {
    for (const mode of ['fail', 'killed']) {
      setMode(mode);
      await captureFromOutside();
      const boxes = await waitFor(async () => {
        const b = await errorBoxes();
        return b.length ? b : null;
      }, { what: `error box (${mode})` });
      await idle();
      if (mode === 'fail') await screenshot('capture-failed.png');
      // No window manager: focus the box directly, then press its default button.
      for (const id of boxes) await run('xdotool', ['windowfocus', id, 'sleep', '0.2', 'key', 'Return']);
      await waitFor(async () => (await errorBoxes()).length === 0, { what: 'error box closed' });
    }
    // The killed tool's file is removed at the next start, not now.
    setMode('cancel');
    const before = runs();
    await captureFromOutside();
    await waitFor(() => runs() === before + 1, { what: 'next capture' });
    await idle();
  });

  test('two triggers while the tool is open start one tool', async () => {
    setMode('hold');
    const before = runs();
    const [a, b] = await Promise.all([captureFromOutside(), captureFromOutside()]);
    assert.equal(a.code, 0);
    assert.equal(b.code, 0);
    await waitFor(() => runs() === before + 1, { what: 'tool started' });
    // Both requests were answered while the tool is still open; a third one now also starts none.
    assert.equal(await capturing(), 'true');
    assert.equal((await captureFromOutside()).code, 0);
    release();
    await idle();
    assert.equal(runs(), before + 1);
  });

  test('a shortcut fired with xdotool captures; the same text twice is rejected', async () => {
    assert.deepEqual(await app.invoke('settings', 'set_capture_shortcut', { shortcut: 'Control + Alt + K' }), {
      ok: true,
      value: 'set capture shortcut success',
    });
    assert.deepEqual(await app.invoke('settings', 'set_capture_shortcut', { shortcut: 'Control + Alt + K' }), {
      ok: false,
      error: 'shortcut "Control + Alt + K" is already registered',
    });
    assert.deepEqual(await app.invoke('settings', 'shortcut|is_registered', { shortcut: 'Control+Alt+K' }), {
      ok: true,
      value: true,
    });
    setMode('picture');
    await app.recordEvents('quick');
    const before = runs();
    await run('xdotool', ['key', 'ctrl+alt+k']);
    await waitFor(() => runs() === before + 1, { what: 'capture from the shortcut' });
    await waitFor(async () => (await app.events('quick')).length === 1, { what: 'screenshot event' });
    await idle();
    assert.deepEqual(await app.invoke('settings', 'shortcut|unregister', { shortcut: 'Control + Alt + K' }), {
      ok: true,
      value: null,
    });
  });

  test('the toggle shortcut shows the hidden quick window and hides it again; a released one does nothing', async () => {
    const reply = await app.invoke('settings', 'set_toggle_window_visible_shortcut', {
      label: 'quick',
      shortcut: 'Super + Shift + Q',
    });
    assert.deepEqual(reply, { ok: true, value: 'set window visible shortcut success' });
    await app.invoke('main', 'window|hide', { label: 'quick' });
    // The capture shortcut released by the test before: pressed first, with a tool that would stay
    // open; the toggle pressed after it is handled after it, so by then a capture would be running.
    setMode('hold');
    const before = runs();
    await run('xdotool', ['key', 'ctrl+alt+k']);
    await run('xdotool', ['key', 'super+shift+q']);
    await waitFor(() => app.isVisible('quick'), { what: 'quick shown' });
    assert.equal(await capturing(), 'false', 'the released capture key started nothing');
    assert.equal(runs(), before);
    release();
    await run('xdotool', ['key', 'super+shift+q']);
    await waitFor(async () => !(await app.isVisible('quick')), { what: 'quick hidden' });
  });

  test('--show from a second copy shows the main window', async () => {
    await app.invoke('main', 'window|hide', { label: 'main' });
    const second = await runHost(app.profile, ['--show']);
    assert.equal(second.code, 0, second.stderr);
    await waitFor(() => app.isVisible('main'), { what: 'main shown' });
  });
});
