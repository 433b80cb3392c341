// The text page wired to a stand-in host: the board, recognition offline and online, the result
// view with its keys, copy and export, and the PDF flows around the reader.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { setHost } from '../../core/host.js';
import { createFakeHost, cloudReplies } from '../../tests/fakeHost.js';
import { mountPageApp, flush } from '../../tests/mount.js';
import { itemHash } from '../../core/board/itemHash.js';
import { compressImage } from '../../core/image.js';

// The test document has no canvas: compression hands the picture back unchanged; the PDF reader
// and the cloud recognition are stand-ins whose behaviour each test sets (both have tests of their own).
vi.mock('../../core/image.js', async (importOriginal) => ({
  ...(await importOriginal()),
  compressImage: vi.fn(async (dataUrl) => dataUrl),
}));
const pdf = vi.hoisted(() => ({ read: null }));
vi.mock('./pdfPages.js', () => ({ readPdfPages: vi.fn((options) => pdf.read(options)) }));
const cloud = vi.hoisted(() => ({ recognize: null }));
vi.mock('../../recognition/recognize.js', async (importOriginal) => ({
  ...(await importOriginal()),
  recognizeTextCloud: vi.fn((dataUrl, options) => cloud.recognize(dataUrl, options)),
}));

const picture = (n) => `data:image/png;base64,iVBORw0KGgo${'A'.repeat(n)}=`;
const engineReply = (...texts) =>
  JSON.stringify({
    lines: texts.map((text, i) => ({
      text,
      confidence: 1,
      boundingBox: [
        [10, 10 + i * 200],
        [300, 20],
      ],
    })),
    size: [400, 800],
  });
const PDF = 'data:application/pdf;base64,JVBERi0xLjcK';
// The last dictionary names /Encrypt: the page asks for a password.
const LOCKED_PDF = `data:application/pdf;base64,${btoa('%PDF-1.7\ntrailer\n<< /Root 1 0 R /Encrypt 9 0 R >>\n%%EOF')}`;

// The first mount compiles the page and its libraries.
vi.setConfig({ testTimeout: 60000 });

function findPage(vm) {
  if (vm.$options.name === 'TextPage') return vm;
  for (const child of vm.$children) {
    const found = findPage(child);
    if (found) return found;
  }
  return null;
}

let app;
afterEach(() => {
  if (app) app.destroy();
  app = null;
  setHost(null);
  document.body.innerHTML = '';
});

async function mountText(settings = {}, handlers = {}) {
  const files = {};
  const chosen = { paths: null };
  const fake = createFakeHost({
    label: 'main',
    settings: { locale: 'en', ...settings },
    handlers: {
      'http|fetch': cloudReplies({ 'user/launch': { code: 1, data: {} } }),
      read_file_dataurl: ({ file }) => {
        if (!(file in files)) throw new Error('failed to open file');
        return files[file];
      },
      'dialog|open': () => chosen.paths,
      'dialog|message': () => null,
      ...handlers,
    },
  });
  setHost(fake);
  app = await mountPageApp('/');
  const page = findPage(app.vm);
  await page.settingsReady;
  files.choose = (entries) => {
    chosen.paths = Object.keys(entries);
    Object.assign(files, entries);
  };
  return { fake, page, files };
}

const until = async (check, rounds = 200) => {
  for (let i = 0; i < rounds && !check(); i++) await flush();
  expect(check()).toBe(true);
};
const $ = (selector) => app.el.querySelector(selector);
const $$ = (selector) => [...app.el.querySelectorAll(selector)];
const tileNames = () => $$('.board-tile .tile-name').map((el) => el.textContent);
const mainButton = () => $('.board-main-button');
const toasts = () => [...document.querySelectorAll('.notices .toast, .notices > *')].map((el) => el.textContent.trim());
const key = (name) => document.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true }));

async function choose(fake, files, entries) {
  files.choose(entries);
  $('.board-select').click();
  await until(() => fake.called('read_file_dataurl').length >= Object.keys(entries).length);
  await flush();
}

describe('board', () => {
  test('an empty page shows the hints and an inactive main button', async () => {
    await mountText();
    expect($('.board-tips').textContent.replace(/\s+/g, ' ')).toContain('Select Image / Drag Image to this area / Paste from clipboard');
    expect($('.board-tips').textContent).toContain('Maximum 50. Supported Image format: JPG/PNG/BMP/GIF/SVG/PDF');
    expect(mainButton().textContent.trim()).toBe('Begin Convert');
    expect(mainButton().disabled).toBe(true);
    expect($('.board-order')).toBeNull();
    expect(app.store.state.app.onPasteHandler).toMatchObject({ page: 'home' });
  });

  test('chosen files are added once each, numerically ordered, reversible; the dialog filters by extension', async () => {
    const { fake, files } = await mountText();
    await choose(fake, files, { '/p/scan10.png': picture(1), '/p/scan2.png': picture(2), '/p/copy.png': picture(1) });
    await until(() => tileNames().length === 2);
    // copy.png is scan10.png again: whichever read finished first keeps its name
    const first = app.store.state.ocr.images[await itemHash(picture(1))].name;
    expect(['scan10.png', 'copy.png']).toContain(first);
    expect(tileNames()).toEqual(first === 'copy.png' ? ['copy.png', 'scan2.png'] : ['scan2.png', 'scan10.png']);
    expect(Object.keys(app.store.state.ocr.images).sort()).toEqual([await itemHash(picture(1)), await itemHash(picture(2))].sort());
    expect(fake.calls.find((c) => c.cmd === 'dialog|open').args).toEqual({
      multiple: true,
      directory: false,
      filters: [{ name: '*', extensions: ['jpg', 'jpeg', 'png', 'gif', 'bmp', 'svg', 'pdf'] }],
    });
    $('[data-order="desc"]').click();
    await flush();
    expect(tileNames()).toEqual(first === 'copy.png' ? ['scan2.png', 'copy.png'] : ['scan10.png', 'scan2.png']);
    expect($('[data-order="desc"]').classList.contains('active')).toBe(true);
  });

  test('more than 50 items are refused with a message and nothing is added', async () => {
    const { fake, page, files } = await mountText();
    for (let i = 0; i < 49; i++) await page.addPicture({ name: `p${i}.png`, size: 1, dataUrl: picture(i + 10) });
    await choose(fake, files, { '/p/a.png': picture(1), '/p/b.png': picture(2) }).catch(() => {});
    expect(fake.called('dialog|message').map((a) => a.message)).toContain('Maximum 50 pictures');
    expect(page.imagesCounts.all).toBe(49);
    expect(fake.called('read_file_dataurl')).toEqual([]);
  });

  test('a tile dragged to a new place becomes the manual order; ordering by name clears it', async () => {
    const { page } = await mountText();
    for (const n of [1, 2, 3]) await page.addPicture({ name: `p${n}.png`, size: 1, dataUrl: picture(n) });
    const [a, b, c] = page.imagesList.map((i) => i.hash);
    page.onSorted([c, a, b]);
    await flush();
    expect(tileNames()).toEqual(['p3.png', 'p1.png', 'p2.png']);
    await page.addPicture({ name: 'p0.png', size: 1, dataUrl: picture(4) });
    await flush();
    expect(tileNames()).toEqual(['p3.png', 'p1.png', 'p2.png', 'p0.png']);
    $('[data-order="asc"]').click();
    await flush();
    expect(tileNames()).toEqual(['p0.png', 'p1.png', 'p2.png', 'p3.png']);
    expect(app.store.state.ocr.imagesHashList).toEqual([]);
  });
});

async function withItems(page, count) {
  for (let n = 1; n <= count; n++) await page.addPicture({ name: `page${n}.png`, size: 1, dataUrl: picture(n) });
  await flush();
  return page.imagesList.map((item) => item.hash);
}

describe('recognition', () => {
  test('offline: every item goes through the engine with the language, no batch; the main button ends on Combine Results', async () => {
    let n = 0;
    let release;
    const engineBusy = new Promise((resolve) => (release = resolve));
    const { fake, page } = await mountText(
      { should_offline: true, ocr_text_lang: 'fr-FR' },
      { local_ocr: async () => (await engineBusy, engineReply(`line ${++n}`)) },
    );
    await withItems(page, 2);
    mainButton().click();
    await until(() => page.imagesCounts.processing === 2);
    // Both tiles' and the main button's spinners turn from the board's clock while the engine
    // runs, and the clock stops with the last result.
    expect($$('.board-spinner')).toHaveLength(3);
    await new Promise((resolve) => setTimeout(resolve, 600));
    expect($('.board-inside').style.getPropertyValue('--board-spin')).toMatch(/^(90|180|270|0)deg$/);
    release();
    await until(() => page.mainButtonState === 'result');
    expect($('.board-inside').style.getPropertyValue('--board-spin')).toBe('');
    expect(fake.called('local_ocr').map((a) => a.lang)).toEqual(['fr-FR', 'fr-FR']);
    expect(
      fake
        .called('http|fetch')
        .map((a) => a.url)
        .filter((u) => u.includes('sign/')),
    ).toEqual([]);
    expect(mainButton().textContent.trim()).toBe('Combine Results');
    expect($$('.tile-badge').map((el) => el.textContent)).toEqual(['Done', 'Done']);
  });

  test('online: a batch of three is registered once with a letter o-z nonce; two failures show no toast', async () => {
    const batches = [];
    const { page } = await mountText(
      {},
      {
        'http|fetch': cloudReplies({
          'user/launch': { code: 1, data: {} },
          'sign/batch/new': (body) => {
            batches.push(body);
            return { code: 1, data: {} };
          },
        }),
      },
    );
    const hashes = await withItems(page, 3);
    const seen = [];
    cloud.recognize = async (dataUrl, { batchId }) => {
      seen.push(batchId);
      if (dataUrl !== picture(1)) throw new Error('engine down');
      return { result: [{ words: 'fine', location: { left: 0, top: 0, width: 10, height: 10 } }] };
    };
    mainButton().click();
    await until(() => page.imagesCounts.processing === 0 && seen.length === 3);
    await flush();
    expect(batches).toHaveLength(1);
    expect(batches[0]).toMatchObject({ batchCount: 3, batchId: seen[0] });
    expect(batches[0].batchNonce).toMatch(/^[o-z][0-9a-z]{8}$/);
    expect(new Set(seen).size).toBe(1);
    expect(toasts()).toEqual([]);
    expect($$('.tile-failed').map((el) => el.textContent.trim())).toEqual(['Failed', 'Failed']);
    expect(mainButton().textContent.trim()).toBe('Begin Convert');
    expect(page.itemOf(hashes[0]).isSuccess).toBe(true);

    // again: a new batch of the two that failed
    seen.length = 0;
    mainButton().click();
    await until(() => seen.length === 2 && page.imagesCounts.processing === 0);
    expect(batches.map((b) => b.batchCount)).toEqual([3, 2]);
    expect(batches[1].batchId).not.toBe(batches[0].batchId);
  });

  test('online: one item is recognised without a batch and its failure is toasted; a refused batch recognises nothing', async () => {
    const { fake, page } = await mountText(
      {},
      {
        'http|fetch': cloudReplies({
          'user/launch': { code: 1, data: {} },
          'sign/batch/new': { code: 0, msg: 'batch refused', data: { reason: 'limited' } },
        }),
      },
    );
    await withItems(page, 1);
    cloud.recognize = async () => {
      const err = new Error('API request failed: 500');
      err.name = 'EngineStatusError';
      throw err;
    };
    mainButton().click();
    await until(() => toasts().length === 1);
    expect(toasts()).toEqual(['Request failed, please try later.']);
    expect(fake.called('http|fetch').filter((a) => a.url.includes('sign/batch/new'))).toEqual([]);

    await withItems(page, 2);
    cloud.recognize = vi.fn();
    mainButton().click();
    await until(() => toasts().includes('The server is busy, please try again later'));
    expect(cloud.recognize).not.toHaveBeenCalled();
    expect(page.imagesCounts.processing).toBe(0);
  });
});

describe('result view', () => {
  async function solvedPage(settings = {}, handlers = {}) {
    const texts = { [picture(1)]: ['First paragraph <one>.'], [picture(2)]: ['Second & last.'] };
    const mounted = await mountText(
      { should_offline: true, ...settings },
      {
        local_ocr: ({ dataurl }) => engineReply(...texts[dataurl]),
        'clipboard|write_text': () => null,
        ...handlers,
      },
    );
    await withItems(mounted.page, 2);
    mainButton().click();
    await until(() => mounted.page.mainButtonState === 'result');
    return mounted;
  }
  const editorParagraphs = () => $$('.result-editor .ql-editor p').map((p) => p.textContent);

  test('one item: its picture and composed text; arrows and keys move between items until the editor has the focus', async () => {
    const { page } = await solvedPage();
    $$('.board-tile')[0].click();
    await until(() => editorParagraphs().length > 0);
    expect(app.store.state.app.isScreenMaskShow).toBe(true);
    expect(editorParagraphs()).toEqual(['First paragraph <one>.']);
    expect($('[data-result="prev"]')).toBeNull();
    key('ArrowRight');
    await flush();
    expect(editorParagraphs()).toEqual(['Second & last.']);
    expect($('[data-result="next"]')).toBeNull();
    page.isResultEditorFocus = true;
    await flush();
    key('ArrowLeft');
    await flush();
    expect(editorParagraphs()).toEqual(['Second & last.']);
    key('Escape');
    await flush();
    expect($('.result-overlay')).toBeNull();
    expect(app.store.state.app.isScreenMaskShow).toBe(false);
    expect(page.viewResultText).toBe('');
  });

  test('combined: copy gives one paragraph per line; .txt and .docx go through the save dialog with the proposed names', async () => {
    const saved = [];
    const { fake } = await solvedPage(
      { export_file_name_format: '{f}_out' },
      { 'dialog|save': ({ defaultPath }) => `/home/u/${defaultPath}`, save_file_b64: (args) => saved.push(args) },
    );
    mainButton().click();
    await flush();
    expect($$('.result-image')).toHaveLength(2);
    expect($('[data-result="next"]')).toBeNull();
    $('[data-action="copy"]').click();
    await until(() => fake.called('clipboard|write_text').length === 1);
    const copied = fake.called('clipboard|write_text')[0].text;
    expect(copied.split('\n').filter(Boolean)).toEqual(['First paragraph <one>.', 'Second & last.']);
    await until(() => toasts().includes('Copied'));

    $('[data-action="export-txt"]').click();
    await until(() => saved.length === 1);
    expect(saved[0].file).toBe('/home/u/page1_out.txt');
    expect(Buffer.from(saved[0].b64, 'base64').toString('utf8')).toBe(copied);
    $('[data-action="export-docx"]').click();
    await until(() => saved.length === 2);
    expect(saved[1].file).toBe('/home/u/page1_out.docx');
    expect(Buffer.from(saved[1].b64, 'base64').subarray(0, 2).toString()).toBe('PK');
    expect(fake.called('dialog|save')[1].filters).toEqual([{ name: '*', extensions: ['docx'] }]);
  });

  test('a refused clipboard and a failed write are reported; a cancelled dialog writes nothing', async () => {
    let answer = null;
    const { fake } = await solvedPage(
      {},
      {
        'clipboard|write_text': () => {
          throw new Error('no clipboard');
        },
        'dialog|save': () => answer,
        save_file_b64: () => {
          throw new Error('Permission denied (os error 13)');
        },
      },
    );
    mainButton().click();
    await flush();
    $('[data-action="copy"]').click();
    await until(() => toasts().includes('Unsupport in this browser, please select to copy'));
    $('[data-action="export-txt"]').click();
    await until(() => fake.called('dialog|save').length === 1);
    await flush();
    expect(fake.called('save_file_b64')).toEqual([]);
    answer = '/root/x.txt';
    $('[data-action="export-txt"]').click();
    await until(() => fake.called('dialog|message').some((a) => a.message === 'Permission denied (os error 13)'));
  });
});

describe('PDF documents', () => {
  const pages =
    (count) =>
    async ({ add }) => {
      for (let n = 1; n <= count; n++) await add({ name: `doc_${n}.png`, size: 1, dataUrl: picture(100 + n) });
      return count;
    };

  test('a PDF replaces the board with its pages, beyond the limit, under the spinner; its batch nonce is a-n', async () => {
    const batches = [];
    const { page } = await mountText(
      {},
      {
        'http|fetch': cloudReplies({
          'user/launch': { code: 1, data: {} },
          'sign/batch/new': (body) => batches.push(body) && { code: 1, data: {} },
        }),
      },
    );
    await withItems(page, 3);
    compressImage.mockClear();
    let maskDuringLoad = null;
    pdf.read = async (options) => {
      await options.add({ name: 'doc_1.png', size: 1, dataUrl: picture(100) });
      await flush();
      maskDuringLoad = {
        mask: app.store.state.app.isScreenMaskShow,
        spinner: Boolean($('.pdf-loading')),
        style: $('.screen-mask')?.style.opacity,
      };
      return pages(60)({ add: options.add });
    };
    await page.itemHandler.add({ name: 'doc.pdf', size: 10, dataUrl: PDF });
    expect(maskDuringLoad).toEqual({ mask: true, spinner: true, style: '0.6' });
    expect(page.imagesCounts.all).toBe(61);
    // Pages are stored as the reader rendered them, not down-scaled like photos.
    expect(compressImage).not.toHaveBeenCalled();
    expect(page.imagesList.map((i) => i.dataUrl)).toContain(picture(160));
    expect(page.isPDFImages).toBe(true);
    expect(app.store.state.app.isScreenMaskShow).toBe(false);
    cloud.recognize = async () => ({ result: [] });
    await page.recognizeAll();
    expect(batches[0].batchNonce).toMatch(/^[a-n][0-9a-z]{8}$/);
    expect(page.isPDFImages).toBe(false);
  });

  test('an encrypted PDF asks for the password: a wrong one is toasted and leaves the board empty, the right one reads it', async () => {
    const { page } = await mountText();
    await withItems(page, 2);
    const passwords = [];
    pdf.read = async (options) => {
      passwords.push(options.password);
      if (options.password !== 'secret') throw Object.assign(new Error('Incorrect Password'), { name: 'PasswordException' });
      return pages(2)(options);
    };
    await page.itemHandler.add({ name: 'locked.pdf', size: 10, dataUrl: LOCKED_PDF });
    await flush();
    const input = $('.pdf-prompt-input');
    expect(input.placeholder).toBe('Please enter pdf password');
    expect(document.activeElement).toBe(input);
    expect(app.store.state.app.isScreenMaskShow).toBe(true);
    input.value = 'nope';
    input.dispatchEvent(new Event('input'));
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 13 }));
    await until(() => toasts().includes('Incorrect Password'));
    expect(page.imagesCounts.all).toBe(0);
    expect($('.pdf-prompt')).toBeNull();

    await page.itemHandler.add({ name: 'locked.pdf', size: 10, dataUrl: LOCKED_PDF });
    await flush();
    expect($('.pdf-prompt-input').value).toBe('');
    $('.pdf-prompt-input').value = 'secret';
    $('.pdf-prompt-input').dispatchEvent(new Event('input'));
    $('[data-prompt="confirm"]').click();
    await until(() => page.imagesCounts.all === 2);
    expect(passwords).toEqual(['nope', 'secret']);
    expect(app.store.state.app.isScreenMaskShow).toBe(false);
  });

  test('closing the prompt forgets the document and keeps the board', async () => {
    const { page } = await mountText();
    await withItems(page, 1);
    pdf.read = vi.fn();
    await page.itemHandler.add({ name: 'locked.pdf', size: 10, dataUrl: LOCKED_PDF });
    await flush();
    $('[data-prompt="close"]').click();
    await flush();
    expect(page.pdfPendProcess).toBeNull();
    expect(pdf.read).not.toHaveBeenCalled();
    expect(page.imagesCounts.all).toBe(1);
    expect(app.store.state.app.isScreenMaskShow).toBe(false);
  });
});
