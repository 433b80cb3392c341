// Copies on Wayland while none of our windows has keyboard focus (the headless compositor has no
// keyboard): the clipboard facility from every window and the quick window's copy button reach
// the clipboard through wl-copy; without wl-copy a copy fails and the page says so.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { App, freshProfile } from '../../lib/app.mjs';
import { click } from '../../lib/board.mjs';
import { sleep, waitFor } from '../../lib/webdriver.mjs';
import { clipboardText, compositorWindows, screenshot, setClipboard } from '../session.mjs';

const SETTINGS = { locale: 'en', should_offline: true };
const PERMANENT_TITLES = ['Tessaly', 'Settings', 'Vextral Desktop'];

// Puts `text` in the quick window's result editor and clicks its copy button like a user.
async function clickQuickCopy(app, text) {
  await app.run('quick', 'document.querySelector(".result-pane").__vue__.quill.setText(arguments[0]);', [text]);
  await click(app, '[data-control="copy"]', 'quick');
}
const copiedState = (app) => app.run('quick', 'return document.querySelector(".result-pane").__vue__.isCopySuccess;');
// Message boxes are toplevels of their own, without the permanent windows' titles.
const messageBoxes = async () =>
  (await compositorWindows()).filter((w) => w.app_id === 'vextral-desktop' && !PERMANENT_TITLES.includes(w.title));

describe('copies with wl-copy', () => {
  let app;
  before(async () => {
    app = await App.launch({ profile: freshProfile({ settings: SETTINGS }) });
    for (const label of ['main', 'quick', 'settings']) await app.pageLoaded(label);
  });
  after(async () => {
    if (app) await app.close();
  });

  test('the clipboard facility of every window reaches the clipboard, any text intact', async () => {
    for (const [label, text] of [
      ['main', 'from the main window'],
      ['quick', '  two lines\nwith blanks kept \n'],
      ['settings', '<b>looks like HTML</b> 中文 – ✓'],
    ]) {
      await setClipboard('something else');
      assert.deepEqual(await app.invoke(label, 'clipboard|write_text', { text }), { ok: true, value: null });
      assert.equal(await clipboardText(), text, `copy from ${label}`);
    }
  });

  test('copies asked for at once are made in order: the last one stays', async () => {
    const replies = await (await app.in('main')).executeAsync(`
      const done = arguments[0];
      const copy = (text) => window.webkit.messageHandlers.invoke.postMessage({ cmd: 'clipboard|write_text', args: { text } });
      Promise.all(['first', 'second', 'third'].map(copy)).then(done, (e) => done(String(e)));`);
    assert.deepEqual(replies, [null, null, null]);
    assert.equal(await clipboardText(), 'third');
  });

  test('the quick window copy button puts the result on the clipboard', async () => {
    await app.invoke('main', 'show_window', { label: 'quick' });
    await setClipboard('something else');
    await clickQuickCopy(app, 'Copied by the button');
    await waitFor(async () => (await clipboardText()) === 'Copied by the button\n', { what: 'button copy on the clipboard' });
    assert.equal(await copiedState(app), true);
    await screenshot('clipboard-quick-copied.png');
  });
});

describe('copies without wl-copy, or with one that fails', () => {
  let app;
  let bin;
  // A stand-in wl-copy on the host's PATH (looked up at every copy), or none.
  const standInWlCopy = (body) => {
    const file = path.join(bin, 'wl-copy');
    fs.rmSync(file, { force: true });
    if (body) fs.writeFileSync(file, `#!/bin/sh\n${body}\n`, { mode: 0o755 });
  };
  before(async () => {
    // Only the driver on PATH: the host finds no wl-copy, and none of its windows has focus.
    const profile = freshProfile({ settings: SETTINGS });
    bin = path.join(profile.dir, 'bin');
    fs.mkdirSync(bin);
    fs.symlinkSync('/usr/bin/WebKitWebDriver', path.join(bin, 'WebKitWebDriver'));
    profile.env.PATH = bin;
    app = await App.launch({ profile });
    await app.pageLoaded('quick');
  });
  after(async () => {
    if (app) await app.close();
  });

  test('the facility rejects with what to install, and the clipboard keeps its text', async () => {
    await setClipboard('kept');
    const reply = await app.invoke('main', 'clipboard|write_text', { text: 'lost' });
    assert.equal(reply.ok, false);
    assert.match(reply.error, /^Copy to the clipboard failed: .*wl-clipboard/);
    assert.equal(await clipboardText(), 'kept');
  });

  test('a wl-copy that fails or hangs is a failed copy with its reason; the next copy runs', async () => {
    await setClipboard('kept');
    standInWlCopy('echo "No seat available" >&2; exit 1');
    const failed = await app.invoke('main', 'clipboard|write_text', { text: 'lost' });
    assert.deepEqual(failed, { ok: false, error: 'Copy to the clipboard failed: wl-copy exit code 1: No seat available' });
    standInWlCopy('exec /bin/sleep 60');
    const started = Date.now();
    const hung = await app.invoke('main', 'clipboard|write_text', { text: 'lost' });
    assert.deepEqual(hung, { ok: false, error: 'Copy to the clipboard failed: wl-copy did not finish within 5 s' });
    assert.ok(Date.now() - started < 15000, 'the hung copy was stopped');
    assert.equal(await clipboardText(), 'kept');
    // The real one again: the host's copies work once more.
    standInWlCopy('PATH=/usr/bin:/bin exec /usr/bin/wl-copy "$@"');
    assert.deepEqual(await app.invoke('main', 'clipboard|write_text', { text: 'back' }), { ok: true, value: null });
    assert.equal(await clipboardText(), 'back');
    standInWlCopy(null);
  });

  test('the quick window copy button shows the failure, not the copied mark', async () => {
    await app.invoke('main', 'show_window', { label: 'quick' });
    await clickQuickCopy(app, 'not copied');
    const boxes = await waitFor(async () => {
      const b = await messageBoxes();
      return b.length ? b : null;
    }, { what: 'failure message box' });
    assert.equal(boxes.length, 1);
    await sleep(500);
    assert.equal(await copiedState(app), false);
    await screenshot('clipboard-copy-failed.png');
  });
});
