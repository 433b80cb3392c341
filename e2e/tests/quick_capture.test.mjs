// A screenshot taken through the capture path (`vextral-desktop --capture` from a second copy, a
// stand-in capture tool that hands over a real screenshot) as the user sees it in the quick window:
// the window comes forward with the picture and a spinner while the engine still reads, then shows
// the text and has copied it. The local engine is held back by a wrapper until the test has looked
// at the window, then the real engine beside the host reads the picture.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { App, binary, freshProfile, mappedWindow, runHost } from '../lib/app.mjs';
import { windowShot } from '../lib/board.mjs';
import { moveDriverWindowAside } from '../lib/pointer.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// A 680x300 screenshot of a Chinese text in two columns, and its lines.
const PICTURE = path.join(root, 'tests/engine/fixtures/chinese_article.png');
const LINES = fs.readFileSync(path.join(root, 'tests/engine/fixtures/chinese_article.txt'), 'utf8').split('\n');

// What the user sees of the page, read from the page itself.
const PAGE_STATE = `
  const vm = document.querySelector('.quick-page').__vue__;
  const box = (css) => {
    const el = document.querySelector(css);
    if (!el || !el.offsetParent) return null;
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  };
  return {
    busy: vm.isOcrProcessing,
    imgClass: vm.imgClass,
    shown: vm.imgDataUrl.slice(0, 22),
    spinner: box('.result-spinner'),
    picture: box('.image-view'),
    controls: box('.result-bottom-right'),
    page: { right: window.innerWidth, bottom: window.innerHeight },
    editor: document.querySelector('.ql-editor').innerText,
  };`;

// Waits for the file "release" in `dir` (at most 60 s), then runs the real engine as it was asked.
function heldEngine(dir) {
  const engine = path.join(path.dirname(binary), 'ocr');
  const file = path.join(dir, 'held-engine');
  fs.writeFileSync(
    file,
    `#!/bin/sh\nd='${dir}'\necho run >> "$d/engine-runs"\n` +
      `i=0; while [ ! -e "$d/release" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i + 1)); done\n` +
      `exec '${engine}' "$@"\n`,
    { mode: 0o755 },
  );
  return file;
}

const inside = (box, outer) =>
  box && box.left >= 0 && box.top >= 0 && box.right <= outer.right && box.bottom <= outer.bottom;

describe('a capture in the quick window', () => {
  let app;
  let dir;
  before(async () => {
    const profile = freshProfile({ settings: { should_offline: true, locale: 'en' } });
    dir = profile.dir;
    profile.env.XDG_RUNTIME_DIR = path.join(dir, 'run');
    fs.mkdirSync(profile.env.XDG_RUNTIME_DIR, { mode: 0o700 });
    profile.env.VEXTRAL_SCREENSHOT_CMD = `cp ${PICTURE}`;
    profile.env.VEXTRAL_OCR_PATH = heldEngine(dir);
    app = await App.launch({ profile });
    await app.pageLoaded('quick');
    // The page has read the settings (offline) before the picture comes.
    await waitFor(async () => app.run('quick', 'return document.querySelector(".quick-page").__vue__.should_offline;'), {
      timeout: 30000,
      what: 'quick page settings',
    });
    await moveDriverWindowAside(app);
  });
  after(async () => {
    if (app) await app.close();
  });

  test('the window shows the picture and a spinner while it is read, then the text, copied', async () => {
    const second = await runHost(app.profile, ['--capture']);
    assert.equal(second.code, 0, second.stderr);
    await waitFor(() => fs.existsSync(path.join(dir, 'engine-runs')), { timeout: 30000, what: 'the engine asked' });
    await mappedWindow(app, 'quick');
    const reading = await app.run('quick', PAGE_STATE);
    assert.equal(reading.busy, true);
    assert.equal(reading.shown, 'data:image/png;base64,');
    assert.equal(reading.editor.trim(), '', 'no text of an earlier run');
    assert.ok(inside(reading.spinner, reading.page), `spinner in the window: ${JSON.stringify(reading)}`);
    assert.ok(inside(reading.picture, reading.page), `picture in the window: ${JSON.stringify(reading)}`);
    assert.ok(inside(reading.controls, reading.page), `copy and export controls in the window: ${JSON.stringify(reading)}`);
    await windowShot(app, 'quick-capture-reading.png', 'quick');

    fs.writeFileSync(path.join(dir, 'release'), '');
    const done = await waitFor(
      async () => {
        const s = await app.run('quick', PAGE_STATE);
        return !s.busy ? s : null;
      },
      { timeout: 90000, interval: 200, what: 'the text recognised' },
    );
    assert.equal(done.imgClass, 'text');
    assert.equal(done.spinner, null, 'the spinner is gone');
    for (const line of [LINES[0], LINES[5]]) assert.ok(done.editor.includes(line), `${line} in ${done.editor}`);
    const copied = await app.invoke('quick', 'clipboard|read_text');
    assert.equal(copied.ok, true);
    assert.ok(copied.value.includes(LINES[0]), copied.value);
    await windowShot(app, 'quick-capture-result.png', 'quick');
  });
});
