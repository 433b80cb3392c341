// The text page in the real main window: pictures through the file dialog and by drop, offline
// recognition by the engine beside the host, the combined result copied and exported (the .docx
// read back by LibreOffice), PDFs (pages, password, a document that tries to run script), and an
// online batch against the stand-in services where two of five pictures fail without toasts.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { App, binary, freshProfile, outDir } from '../lib/app.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';
import { dragBy, moveDriverWindowAside, screenPoint } from '../lib/pointer.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const fixture = (name) => path.join(here, '../fixtures', name);
const pdfFixture = (name) => path.join(root, 'ui/pages/text/fixtures', name);
const PICTURES = ['a', 'b', 'c', 'd', 'e'].map((n) => fixture(`text_${n}.png`));
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// The page's own state, read through its component.
const PAGE = `
  const find = (vm) => (vm.$options.name === 'TextPage' ? vm : vm.$children.map(find).find(Boolean));
  const page = find(document.querySelector('#root').__vue__);`;
const STATE = `${PAGE}
  return {
    names: [...document.querySelectorAll('.board-tile .tile-name')].map((el) => el.textContent),
    statuses: page.imagesList.map((i) => i.status + (i.isSuccess ? '+' : '')),
    main: (document.querySelector('.board-main-button') || {}).textContent?.trim(),
    failedCaptions: [...document.querySelectorAll('.tile-failed')].map((el) => el.textContent.trim()),
    toasts: [...document.querySelectorAll('.notices > *')].map((el) => el.textContent.trim()),
    loading: page.pdfLoading,
    prompt: Boolean(document.querySelector('.pdf-prompt')),
    mask: page.$store.state.app.isScreenMaskShow,
  };`;

// The open and save dialogs answer what the test put in window.__e2eOpen / __e2eSave.
const DIALOGS = `(message, original) => {
  if (message.cmd === 'dialog|open') return Promise.resolve(window.__e2eOpen);
  if (message.cmd === 'dialog|save') return Promise.resolve(window.__e2eSave);
  if (!window.__e2eCalls) return original(message);
  if (message.cmd !== 'http|fetch') {
    window.__e2eCalls.push(message.cmd);
    return original(message);
  }
  window.__e2eCalls.push('fetch ' + message.args.url);
  return original(message).then((reply) => {
    window.__e2eCalls.push(reply.status + ' ' + message.args.url + ' ' + JSON.stringify(message.args.body || '').length);
    return reply;
  });
}`;

async function click(app, css) {
  const session = await app.in('main');
  const found = await session.cmd('POST', '/element', { using: 'css selector', value: css });
  try {
    await session.cmd('POST', `/element/${found[ELEMENT]}/click`, {});
  } catch (err) {
    const over = await app.run('main', `const r = document.querySelector(arguments[0]).getBoundingClientRect();
      const el = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return el ? el.outerHTML.slice(0, 200) : null;`, [css]);
    throw new Error(`${err.message} (${css} under ${over})`);
  }
}

async function typeInto(app, css, text) {
  const session = await app.in('main');
  const found = await session.cmd('POST', '/element', { using: 'css selector', value: css });
  await session.cmd('POST', `/element/${found[ELEMENT]}/value`, { text });
}

const state = (app) => app.run('main', STATE);

const until = (app, check, what, timeout = 60000) =>
  waitFor(
    async () => {
      const s = await state(app);
      return check(s) ? s : null;
    },
    { timeout, interval: 200, what },
  );

// A picture of the main window, title bar included (the window is titled like the sidebar).
async function screenshot(app, name) {
  const title = await app.run('main', 'return document.querySelector(".sidebar-title").textContent.trim();');
  fs.mkdirSync(outDir, { recursive: true });
  const file = path.join(outDir, name);
  execFileSync('sh', ['-c', 'import -window "$(xdotool search --onlyvisible --name "^$1$" | head -1)" "$2"', 'shot', title, file]);
}

async function openTextPage(profile) {
  const app = await App.launch({ profile });
  await app.pageLoaded('main');
  await waitFor(() => app.run('main', `${PAGE} return Boolean(page && page.itemHandler);`), { what: 'text page' });
  await app.run('main', `window.__e2eCalls = []; window.__e2eErrors = [];
    const error = console.error.bind(console);
    console.error = (...args) => { window.__e2eErrors.push(args.map(String).join(' ')); error(...args); };`);
  await app.wrapBridge('main', DIALOGS);
  // A fixed size, beside WebDriver's own blank window (800x600 at the origin; no window manager
  // stacks windows under Xvfb), so that pictures of the screen show the page.
  await (await app.in('main')).setRect({ x: 810, y: 0, width: 1100, height: 860 });
  return app;
}

// [width, height] of each listed item's picture under `field` ("dataUrl", "thumbUrl").
const pictureSizes = async (app, field) =>
  (await app.in('main')).executeAsync(
    `${PAGE} const done = arguments[arguments.length - 1];
     Promise.all(page.imagesList.map((i) => new Promise((resolve) => {
       const img = new Image();
       img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
       img.onerror = () => resolve(null);
       img.src = i[arguments[0]];
     }))).then(done);`,
    [field],
  );

// Whether every tile paints its item's thumbnail rather than the picture the engine reads.
const tilesShowThumbnails = (app) =>
  app.run(
    'main',
    `${PAGE} return page.imagesList.every((i) => {
       const img = document.querySelector('.board-tile[data-hash="' + i.hash + '"] .tile-image');
       return Boolean(i.thumbUrl) && img.getAttribute('src') === i.thumbUrl && i.thumbUrl.length < i.dataUrl.length;
     });`,
  );

const choose = (app, paths) => app.run('main', 'window.__e2eOpen = arguments[0];', [paths]);

describe('text page offline', () => {
  let app;
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-text-'));
  before(async () => {
    assert.ok(fs.existsSync(path.join(path.dirname(binary), 'ocr')), 'the local engine is built beside the host');
    app = await openTextPage(freshProfile({ settings: { locale: 'en', should_offline: true, export_file_name_format: '{f}_export' } }));
  });
  after(async () => {
    if (app) await app.close();
    fs.rmSync(out, { recursive: true, force: true });
  });

  test('the empty page shows its hints and an inactive main button', async () => {
    const texts = await app.run('main', `return {
      tips: document.querySelector('.board-tips').textContent.replace(/\\s+/g, ' ').trim(),
      disabled: document.querySelector('.board-main-button').disabled };`);
    assert.match(texts.tips, /Select Image \/ Drag Image to this area \/ Paste from clipboard/);
    assert.match(texts.tips, /Maximum 50\. Supported Image format: JPG\/PNG\/BMP\/GIF\/SVG\/PDF/);
    assert.equal(texts.disabled, true);
    assert.equal((await state(app)).main, 'Begin Convert');
    await screenshot(app, 'text-page-empty.png');
  });

  test('pictures come in through the dialog and by drop; the same picture twice is one item', async () => {
    await choose(app, [PICTURES[2], PICTURES[0], PICTURES[0]]);
    await click(app, '.board-select');
    await until(app, (s) => s.names.length === 2, 'two tiles from the dialog');
    const dropped = PICTURES[1];
    const bytes = fs.readFileSync(dropped).toString('base64');
    await app.run(
      'main',
      `const [b64, name] = arguments;
       const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
       const transfer = new DataTransfer();
       transfer.items.add(new File([bytes], name, { type: 'image/png' }));
       const zone = document.querySelector('.board-inside');
       zone.dispatchEvent(new DragEvent('dragenter', { dataTransfer: transfer, bubbles: true, cancelable: true }));
       window.__e2eActive = zone.classList.contains('active');
       zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));`,
      [bytes, 'text_b.png'],
    );
    assert.equal(await app.run('main', 'return window.__e2eActive;'), true, 'the zone lights up while dragged over');
    const s = await until(app, (st) => st.names.length === 3, 'the dropped picture');
    assert.deepEqual(s.names, ['text_a.png', 'text_b.png', 'text_c.png']);
    assert.equal(await app.run('main', 'return document.querySelector(".board-inside").classList.contains("active");'), false);
    // The same file again adds nothing: chosen with a new one, which shows the choice was read.
    await choose(app, [PICTURES[1], PICTURES[3]]);
    await click(app, '.board-select');
    const grown = await until(app, (st) => st.names.includes('text_d.png'), 'the new picture of the second choice');
    assert.deepEqual(grown.names, ['text_a.png', 'text_b.png', 'text_c.png', 'text_d.png']);
    await app.run(
      'main',
      `[...document.querySelectorAll('.board-tile')]
         .find((tile) => tile.querySelector('.tile-name').textContent === 'text_d.png')
         .querySelector('.tile-delete').click();`,
    );
    await until(app, (st) => st.names.length === 3, 'the new picture removed again');
  });

  test('a tile dragged with the real pointer takes its new place and the window stays', async () => {
    await moveDriverWindowAside(app);
    const session = await app.in('main');
    const before = await session.rect();
    const centre = (selector) =>
      app.run('main', `const r = document.querySelector(arguments[0]).getBoundingClientRect();
        return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`, [selector]);
    const from = await screenPoint(app, 'main', await centre('.board-tile:nth-child(3) .tile-picture'));
    const to = await screenPoint(app, 'main', await centre('.board-tile:nth-child(1) .tile-picture'));
    await dragBy(from, to.x - from.x, to.y - from.y, 10);
    const s = await until(app, (st) => st.names[0] === 'text_c.png', 'the new order', 10000);
    assert.deepEqual(s.names, ['text_c.png', 'text_a.png', 'text_b.png']);
    const after = await (await app.in('main')).rect();
    assert.deepEqual([after.x, after.y], [before.x, before.y]);
    await click(app, '[data-order="asc"]');
    await until(app, (st) => st.names[0] === 'text_a.png', 'name order again');
  });

  test('recognise all runs the engine for every picture; the combined result copies one paragraph per line', async () => {
    await click(app, '.board-main-button');
    const s = await until(app, (st) => st.main === 'Combine Results', 'all recognised', 120000);
    assert.deepEqual(s.statuses, ['solved+', 'solved+', 'solved+']);
    const calls = await app.run('main', 'return window.__e2eCalls;');
    assert.equal(calls.filter((c) => c === 'local_ocr').length, 3);
    assert.deepEqual(calls.filter((c) => /sign\//.test(c)), [], 'no cloud ticket offline');
    await screenshot(app, 'text-page-board.png');

    await click(app, '.board-main-button');
    await waitFor(() => app.run('main', 'return document.querySelectorAll(".result-image").length === 3;'), { what: 'result view' });
    // The editor loads with the first result view it is in.
    const paragraphs = await waitFor(async () => {
      const shown = await app.run('main', `return [...document.querySelectorAll('.result-editor .ql-editor p')]
        .map((p) => p.textContent).filter((t) => t.trim());`);
      return shown.length ? shown : null;
    }, { what: 'result editor' });
    for (const words of ['Alpha page says hello', 'Bravo keeps 2468 exact', 'Charlie reads words']) {
      assert.ok(paragraphs.some((p) => p.includes(words)), `${words} in ${JSON.stringify(paragraphs)}`);
    }
    await screenshot(app, 'text-page-result.png');
    await click(app, '[data-action="copy"]');
    const copied = await waitFor(async () => {
      const reply = await app.invoke('main', 'clipboard|read_text');
      return reply.ok && reply.value && reply.value.includes('Alpha') ? reply.value : null;
    }, { what: 'copied text' });
    assert.deepEqual(copied.split('\n').filter((l) => l.trim()), paragraphs);
  });

  test('the combined result exports as .txt and .docx with the proposed names', async () => {
    const txt = path.join(out, 'result.txt');
    const docx = path.join(out, 'result.docx');
    await app.run('main', 'window.__e2eSave = arguments[0];', [txt]);
    await click(app, '[data-action="export-txt"]');
    await waitFor(() => fs.existsSync(txt), { what: 'the .txt file' });
    const text = fs.readFileSync(txt, 'utf8');
    assert.match(text, /Alpha page says hello/);
    assert.match(text, /Charlie reads words/);

    await app.run('main', 'window.__e2eSave = arguments[0];', [docx]);
    await click(app, '[data-action="export-docx"]');
    await waitFor(() => fs.existsSync(docx) && fs.statSync(docx).size > 0, { what: 'the .docx file' });
    const read = execFileSync('soffice', ['--headless', '--cat', docx], { encoding: 'utf8', timeout: 120000 });
    for (const line of text.split('\n').filter((l) => l.trim())) assert.ok(read.includes(line.trim()), `${line} in the document`);
    // Escape closes the view even while the editor has the focus
    await click(app, '.result-editor .ql-editor');
    await (await app.in('main')).cmd('POST', '/actions', {
      actions: [{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }],
    });
    await waitFor(() => app.run('main', 'return document.querySelector(".result-overlay") === null;'), { what: 'view closed' });
    assert.equal((await state(app)).mask, false);
  });

  test('the crop view opens on a pending picture and its crop replaces the recognised picture', async () => {
    await app.run('main', `${PAGE} page.reprocess(page.imagesList[0].hash);`);
    await until(app, (s) => s.statuses[0] === 'pending', 'back to pending');
    await click(app, '.board-tile [data-action="edit"]');
    await waitFor(() => app.run('main', 'return Boolean(document.querySelector(".cropper-crop-box"));'), { what: 'cropper' });
    await click(app, '[data-crop="rotate-right"]');
    await sleep(500);
    await screenshot(app, 'text-page-crop.png');
    const before = await app.run('main', `${PAGE} return page.imagesList[0].dataUrl.slice(0, 22);`);
    await click(app, '[data-crop="confirm"]');
    await waitFor(() => app.run('main', 'return document.querySelector(".crop-view") === null;'), { what: 'crop closed' });
    const after = await app.run('main', `${PAGE} const i = page.imagesList[0]; return [i.dataUrl.slice(0, 22), i.status, i.dataUrlOrigin.slice(0, 22)];`);
    assert.equal(before, 'data:image/jpeg;base64');
    assert.deepEqual(after, ['data:image/png;base64,', 'pending', 'data:image/jpeg;base64']);
    // The tile follows the crop: a new thumbnail of the turned picture (taller than wide now).
    await waitFor(() => tilesShowThumbnails(app), { what: 'thumbnail of the crop' });
    const [[width, height]] = await pictureSizes(app, 'thumbUrl');
    assert.ok(height === 300 && width < 300, `thumbnail of the turned crop: ${width}x${height}`);
  });

  test('a PDF of three pages becomes three items named after it, rendered at 200 dpi; pdf.js is loaded on the first PDF and its worker comes from our pages', async () => {
    const pdfReaderLoaded = "return typeof globalThis.pdfjsLib === 'object';"; // pdf.js defines it on loading
    assert.equal(await app.run('main', pdfReaderLoaded), false, 'pdf.js is not loaded with the window');
    await choose(app, [PICTURES[3], pdfFixture('three_pages.pdf')]);
    await click(app, '.board-select');
    const s = await until(app, (st) => !st.loading && st.names.length === 3 && st.names[0].startsWith('three'), 'PDF pages');
    assert.deepEqual(s.names, ['three_pages_1.png', 'three_pages_2.png', 'three_pages_3.png']);
    assert.equal(s.mask, false);
    assert.equal(await app.run('main', pdfReaderLoaded), true, 'pdf.js is loaded with the first PDF');
    const sizes = await pictureSizes(app, 'dataUrl');
    assert.deepEqual(sizes, [[1653, 2338], [1653, 2338], [1653, 2338]], 'A4 pages at 200 dpi');
    // Tiles paint a small thumbnail made beside the page's picture, which the engine keeps.
    assert.deepEqual(await pictureSizes(app, 'thumbUrl'), [[212, 300], [212, 300], [212, 300]], 'tile thumbnails');
    assert.equal(await tilesShowThumbnails(app), true);
    const workerFile = fs.readdirSync(path.join(root, 'ui/dist/assets')).find((f) => /^pdf\.worker.*\.mjs$/.test(f));
    const info = await (await app.in('main')).executeAsync(
      `const done = arguments[arguments.length - 1];
       const url = new URL('/assets/' + arguments[0], location.href).href;
       fetch(url).then((r) => done({ url, type: r.headers.get('content-type'), policy: r.headers.get('content-security-policy') }));`,
      [workerFile],
    );
    assert.ok(info, 'the worker was loaded');
    assert.match(info.url, /^app:\/\/[^/]+\/assets\/pdf\.worker/);
    assert.match(info.type, /^text\/javascript/);
    assert.match(info.policy, /script-src [^;]*'self'/);
  });

  test('an encrypted PDF: a wrong password is toasted and leaves the board empty, the right one reads it', async () => {
    await choose(app, [pdfFixture('locked.pdf')]);
    await click(app, '.board-select');
    await until(app, (s) => s.prompt, 'password prompt');
    await typeInto(app, '.pdf-prompt-input', 'wrong\uE007');
    let s = await until(app, (st) => !st.loading && st.toasts.length > 0, 'wrong password toast');
    assert.deepEqual(s.toasts, ['Incorrect Password']);
    assert.deepEqual(s.names, []);
    assert.equal(s.prompt, false);

    await click(app, '.board-select');
    await until(app, (st) => st.prompt, 'password prompt again');
    assert.equal(await app.run('main', 'return document.querySelector(".pdf-prompt-input").value;'), '');
    await typeInto(app, '.pdf-prompt-input', 'vextral-pw');
    await click(app, '[data-prompt="confirm"]');
    s = await until(app, (st) => !st.loading && st.names.length === 3, 'decrypted pages');
    assert.deepEqual(s.names, ['locked_1.png', 'locked_2.png', 'locked_3.png']);
    assert.equal(s.mask, false);
  });

  test('a PDF that tries to run script through its font and open action runs nothing', async () => {
    await app.run('main', 'delete window.__pdfScriptRan;');
    await choose(app, [pdfFixture('script_font.pdf')]);
    await click(app, '.board-select');
    await until(app, (s) => !s.loading && s.names.length === 1 && s.names[0] === 'script_font_1.png', 'the page');
    assert.equal(await app.run('main', 'return window.__pdfScriptRan === undefined;'), true);
  });

  test('a damaged PDF is toasted with its message', async () => {
    const broken = path.join(out, 'broken.pdf');
    fs.writeFileSync(broken, '%PDF-1.4\nnot a document\n');
    await choose(app, [broken]);
    await click(app, '.board-select');
    const s = await until(app, (st) => !st.loading && st.toasts.some((t) => /Invalid PDF/.test(t)), 'damaged PDF toast');
    assert.deepEqual(s.names, []);
    assert.equal(s.mask, false);
  });

  test('a 12-megapixel photo taken on its side is read in a worker, upright and down-scaled', async () => {
    const photo = path.join(out, 'turned.jpg');
    fs.writeFileSync(photo, turnedJpeg(execFileSync('convert', ['-size', '4000x3000', 'gradient:#6fa8dc-#f6f0e0', '-quality', '90', 'jpg:-'])));
    // The lengths of the data URLs handed to a worker.
    await app.run('main', `window.__toWorker = [];
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (message) {
        if (message && message.kind === 'scale') window.__toWorker.push(message.dataUrl.length);
        return post.apply(this, arguments);
      };`);
    await choose(app, [photo]);
    await click(app, '.board-select');
    await until(app, (s) => s.names.includes('turned.jpg'), 'the photo', 120000);
    const item = await (await app.in('main')).executeAsync(
      `${PAGE}
       const done = arguments[0];
       const img = new Image();
       img.onload = () => done({ width: img.naturalWidth, height: img.naturalHeight, toWorker: window.__toWorker });
       img.src = page.imagesList.find((i) => i.name === 'turned.jpg').dataUrl;`,
    );
    const sent = Math.ceil(fs.statSync(photo).size / 3) * 4 + 'data:image/jpeg;base64,'.length;
    assert.deepEqual(item, { width: 1080, height: 1440, toWorker: [sent] });
    const thumb = (await pictureSizes(app, 'thumbUrl'))[(await state(app)).names.indexOf('turned.jpg')];
    assert.deepEqual(thumb, [225, 300], 'the tile shows an upright thumbnail');
  });
});

// A JPEG whose EXIF block says "turn 90 degrees clockwise to show" (orientation 6).
function turnedJpeg(jpeg) {
  const tiff = Buffer.from([
    0x49, 0x49, 42, 0, 8, 0, 0, 0, 1, 0,
    0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0,
    0, 0, 0, 0,
  ]);
  const exif = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const length = Buffer.alloc(2);
  length.writeUInt16BE(exif.length + 2);
  return Buffer.concat([jpeg.subarray(0, 2), Buffer.from([0xff, 0xe1]), length, exif, jpeg.subarray(2)]);
}

// The stand-in cloud and engine services on the ports the development build points at. Another
// stand-in already there (a parallel test run on the same machine) would share the ports and
// answer part of the requests, so wait until the ports are free.
async function startStandin(dir) {
  await waitFor(
    () => fetch('http://127.0.0.1:18080/').then(() => false, () => true),
    { timeout: 300000, interval: 1000, what: 'ports 18080/18081 to be free' },
  );
  const bin = path.join(path.dirname(binary), 'vextral-standin');
  const entry = JSON.parse(execFileSync(bin, ['hash-password', 'e2e@vextral.test'], { input: 'e2e-password\n' }));
  fs.writeFileSync(path.join(dir, 'accounts.json'), JSON.stringify({ accounts: [entry] }));
  const child = spawn(bin, ['--accounts', path.join(dir, 'accounts.json'), '--lang', 'en-US', '--text-engine', 'rotate'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    child.stdout.once('data', resolve);
    child.once('exit', (code) => reject(new Error(`stand-in exited with ${code} (ports 18080/18081 busy?)`)));
  });
  return child;
}

describe('text page online', () => {
  let app;
  let standin;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-text-online-'));
  const control = (what, body) => fetch(`http://127.0.0.1:18080/standin/${what}`, { method: 'POST', body: JSON.stringify(body) });
  before(async () => {
    standin = await startStandin(dir);
    app = await openTextPage(freshProfile({ settings: { locale: 'en', should_offline: false } }));
    // Sign in through the page's bridge: the host signs the body, the stand-in answers a token.
    const token = await (await app.in('main')).executeAsync(
      `const done = arguments[arguments.length - 1];
       const bridge = window.webkit.messageHandlers.invoke;
       const call = (cmd, args) => bridge.postMessage({ cmd, args });
       call('make_signature', { json: JSON.stringify({ username: 'e2e@vextral.test', password: 'e2e-password', type: 'email', token: '' }) })
         .then((signed) => call('http|fetch', { method: 'POST', url: 'http://127.0.0.1:18080/api/user/login',
           body: { type: 'json', payload: JSON.parse(signed) }, responseType: 'text' }))
         .then((reply) => done(JSON.parse(reply.data).data.token), (err) => done('error: ' + err));`,
    );
    assert.match(token, /^[^e]|^e[^r]/, `a token (${token})`);
    assert.deepEqual(await app.invoke('main', 'store|set', { key: 'token', value: token }), { ok: true, value: null });
  });
  after(async () => {
    if (app) await app.close();
    if (standin) standin.kill('SIGTERM');
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('a batch of five where two engine replies fail: one registration, no toasts, two Failed tiles, then a batch of two', async () => {
    await choose(app, PICTURES);
    await click(app, '.board-select');
    await until(app, (s) => s.names.length === 5, 'five tiles');
    await app.run('main', 'window.__e2eCalls = [];');
    // The engines take turns (youdao, xunfei, baidu, ...): the first reply of two of them fails.
    assert.equal((await control('fail', { engine: 'youdao', code: 1001 })).status, 200);
    assert.equal((await control('fail', { engine: 'xunfei', code: 10163 })).status, 200);
    await click(app, '.board-main-button');
    let s = await until(app, (st) => st.main === 'Begin Convert' && st.statuses.every((x) => x.startsWith('solved')), 'batch done', 120000);
    const fetches = () => app.run('main', 'return window.__e2eCalls.filter((c) => c.startsWith("fetch "));');
    const registrations = (await fetches()).filter((c) => c.endsWith('sign/batch/new'));
    assert.equal(registrations.length, 1);
    assert.equal((await fetches()).filter((c) => c.endsWith('sign/text')).length, 5);
    assert.equal(s.statuses.filter((x) => x === 'solved+').length, 3, JSON.stringify([s.statuses, await app.run('main', 'return window.__e2eErrors;'), await app.run('main', 'return window.__e2eCalls;')]));
    assert.deepEqual(s.failedCaptions, ['Failed', 'Failed']);
    assert.deepEqual(s.toasts, []);
    await screenshot(app, 'text-page-online-batch.png');

    await click(app, '.board-main-button');
    s = await until(app, (st) => st.main === 'Combine Results', 'second batch done', 120000);
    assert.deepEqual(s.toasts, []);
  });
});
