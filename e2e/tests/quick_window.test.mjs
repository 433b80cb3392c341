// The quick window in the real webview: a screenshot event classified as a QR code and decoded in
// the page, and a text picture recognised offline by the local engine beside the host.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { App, binary, freshProfile, screenshot } from '../lib/app.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const dataUrl = (file, mime = 'image/jpeg') => `data:${mime};base64,${fs.readFileSync(file).toString('base64')}`;
// A QR code of QR_TEXT made with a QR encoder (black on white, with its quiet zone).
const QR_PICTURE = path.join(here, '../fixtures/qrcode_url.jpg');
const QR_TEXT = 'https://example.com/vextral-e2e?q=1&r=2';
// A Code 128 barcode of BARCODE_TEXT made with a barcode encoder.
const BARCODE_PICTURE = path.join(here, '../fixtures/barcode_code128.jpg');
const BARCODE_TEXT = 'VEXTRAL-128-E2E';
// Three codes in a row (zint): the Code 128 in the middle is the result, two others are counted.
const SEVERAL_CODES = path.join(root, 'ui/recognition/fixtures/codes/several_codes.jpg');
// A Code 128 label photographed at a slant on a desk (ImageMagick: perspective, glare, blur, noise).
const PHOTOGRAPHED_BARCODE = path.join(root, 'ui/recognition/fixtures/codes/code128_photographed.jpg');
// Five printed lines the classifier labels as text.
const TEXT_PICTURE = path.join(root, 'tools/classifier/fixtures/pictures/text_1.jpg');

// The page's own state, read through the component bound to its root element.
const PAGE_STATE = `
  const el = document.querySelector('.quick-page');
  const vm = el && el.__vue__;
  if (!vm) return null;
  return {
    modelLoaded: Boolean(vm.model),
    busy: vm.isOcrProcessing,
    imgClass: vm.imgClass,
    selector: document.querySelector('.class-selector input').value,
    shown: vm.imgDataUrl.slice(0, 23),
    view: (document.querySelector('.result-view') || {}).innerText || '',
    editor: document.querySelector('.ql-editor').innerText,
  };`;

describe('quick window', () => {
  let app;
  before(async () => {
    // Beside the host in the build tree; in the package's own folder when installed.
    const engines = ['ocr', '../lib/vextral-desktop/ocr'].map((p) => path.join(path.dirname(binary), p));
    assert.ok(engines.some((p) => fs.existsSync(p)), 'the local engine is beside the host or installed');
    const profile = freshProfile({ settings: { should_parse_img_class: true, should_pop_window: true, locale: 'en' } });
    app = await App.launch({ profile });
    await app.pageLoaded('quick');
    // The classifier loads once at mount; a run before that fails by design.
    await waitFor(async () => (await app.run('quick', PAGE_STATE))?.modelLoaded, { timeout: 60000, what: 'classifier loaded' });
  });
  after(async () => {
    if (app) await app.close();
  });

  const deliver = (file) =>
    app.invoke('main', 'event|emit_to', { label: 'quick', event: 'vextral://screenshot', payload: { data_url: dataUrl(file) } });

  const settled = (check, what) =>
    waitFor(
      async () => {
        const state = await app.run('quick', PAGE_STATE);
        return state && !state.busy && check(state) ? state : null;
      },
      { timeout: 60000, interval: 200, what },
    );

  test('empty window shows the placeholders', async () => {
    await app.invoke('main', 'window|show', { label: 'quick' });
    const state = await app.run('quick', PAGE_STATE);
    assert.equal(state.shown, '');
    const texts = await app.run('quick', `return {
      tips: document.querySelector('.image-placeholder').textContent.replace(/\\s+/g, ' '),
      editorPlaceholder: document.querySelector('.ql-editor').dataset.placeholder };`);
    assert.match(texts.tips, /Double-click to select a image \/ Drag the image into this area \/ Paste screenshot from clipboard/);
    assert.match(texts.tips, /Support JPG\/PNG\/BMP\/GIF\/SVG files/);
    assert.equal(texts.editorPlaceholder, 'Text results');
    await screenshot('quick-window-empty.png');
  });

  test('a screenshot of a QR code switches the selector to QR Code, shows and copies the decoded text', async () => {
    assert.equal((await app.run('quick', PAGE_STATE)).imgClass, 'text');
    // Hidden first, so that only should_pop_window can bring it back.
    assert.deepEqual(await app.invoke('main', 'window|hide', { label: 'quick' }), { ok: true, value: null });
    assert.equal(await app.isVisible('quick'), false);
    assert.deepEqual(await deliver(QR_PICTURE), { ok: true, value: null });
    const state = await settled((s) => s.imgClass === 'qrcode' && s.view.includes(QR_TEXT), 'QR code decoded');
    assert.equal(state.selector, 'QR Code');
    assert.equal(state.shown, 'data:image/jpeg;base64,');
    assert.deepEqual(await app.invoke('quick', 'clipboard|read_text'), { ok: true, value: QR_TEXT });
    assert.equal(await app.isVisible('quick'), true, 'should_pop_window brings the window forward');
    await screenshot('quick-window-qrcode.png');
  });

  test('a barcode picture is classified and read by the barcode reader in the page', async () => {
    assert.deepEqual(await deliver(BARCODE_PICTURE), { ok: true, value: null });
    const state = await settled((s) => s.imgClass === 'barcode' && s.view.includes(BARCODE_TEXT), 'barcode read');
    assert.equal(state.selector, 'Bar Code');
    assert.deepEqual(await app.invoke('quick', 'clipboard|read_text'), { ok: true, value: BARCODE_TEXT });
  });

  test('the Bar Code class reads the code nearest the centre with the WebAssembly reader from the pages', async () => {
    assert.deepEqual(await app.invoke('settings', 'store|set', { key: 'should_parse_img_class', value: false }), { ok: true, value: null });
    await waitFor(async () => (await app.run('quick', 'return document.querySelector(".quick-page").__vue__.should_parse_img_class;')) === false, {
      what: 'classification off',
    });
    await app.run('quick', 'document.querySelector(".quick-page").__vue__.imgClass = "barcode";');
    assert.deepEqual(await deliver(SEVERAL_CODES), { ok: true, value: null });
    let state = await settled((s) => s.view.includes('MIDDLE-128'), 'middle code read');
    assert.equal(state.selector, 'Bar Code');
    assert.match(state.view.trim(), /^MIDDLE-128\s+Other codes in the picture: 2$/);
    assert.deepEqual(await app.invoke('quick', 'clipboard|read_text'), { ok: true, value: 'MIDDLE-128' });
    await screenshot('quick-window-several-codes.png');

    assert.deepEqual(await deliver(PHOTOGRAPHED_BARCODE), { ok: true, value: null });
    state = await settled((s) => s.view.includes('PHOTO-128-0042'), 'photographed code read');
    assert.equal(state.view.trim(), 'PHOTO-128-0042', 'one code: no note about others');

    // The reader's module comes from the application's own pages (the page policy allows no outside
    // address), served as application/wasm so that it compiles from the stream.
    const wasmName = fs.readdirSync(path.join(root, 'ui/dist/assets')).find((name) => /^zxing_reader-.*\.wasm$/.test(name));
    assert.ok(wasmName, 'the built pages carry the reader module');
    const session = await app.in('quick');
    const streamed = await session.executeAsync(
      `const [url, done] = arguments;
       fetch(url)
         .then(async (reply) => ({ type: reply.headers.get('content-type'), ok: (await WebAssembly.compileStreaming(fetch(url))) instanceof WebAssembly.Module }))
         .then(done, (err) => done({ error: String(err) }));`,
      [`/assets/${wasmName}`],
    );
    assert.deepEqual(streamed, { type: 'application/wasm', ok: true });
    assert.deepEqual(await app.invoke('settings', 'store|set', { key: 'should_parse_img_class', value: true }), { ok: true, value: null });
  });

  test('offline, a text picture goes through the local engine and its lines are copied', async () => {
    assert.deepEqual(await app.invoke('settings', 'store|set', { key: 'should_offline', value: true }), { ok: true, value: null });
    await waitFor(
      async () => (await app.run('quick', 'return Object.keys(document.querySelector(".quick-page").__vue__.imgClasses).join();')) === 'text,table,qrcode,barcode',
      { what: 'offline class list' },
    );
    // Only the engine may answer: any cloud request from the page fails the test.
    await app.run('quick', 'window.__e2eCalls = [];');
    await app.wrapBridge('quick', `(message, original) => {
      window.__e2eCalls.push(message.cmd);
      return original(message);
    }`);
    assert.deepEqual(await deliver(TEXT_PICTURE), { ok: true, value: null });
    const state = await settled((s) => s.imgClass === 'text' && /result One system is/.test(s.editor), 'text recognised');
    assert.equal(state.selector, 'Texts');
    for (const words of ['data show onri or', 'deal perfor one']) assert.ok(state.editor.includes(words), words);
    const calls = await app.run('quick', 'return window.__e2eCalls;');
    assert.ok(calls.includes('local_ocr'), 'the local engine ran');
    assert.ok(!calls.includes('http|fetch'), 'no cloud request while offline');
    const copied = await app.invoke('quick', 'clipboard|read_text');
    assert.equal(copied.ok, true);
    assert.match(copied.value, /^result One system is/);
    assert.equal(copied.value, copied.value.trim(), 'the automatic copy is trimmed');
    await screenshot('quick-window-text.png');
  });
});
