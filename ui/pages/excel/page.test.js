// The table page wired to a stand-in host whose HTTP facility plays the cloud service and the
// table engine: the one-item board, recognition and its failures, the result view of the workbook,
// copy and the two exports with their proposed names.
import { afterEach, describe, expect, test, vi } from 'vitest';
import * as XLSX from '@e965/xlsx';
import { setHost } from '../../core/host.js';
import { createFakeHost, cloudReplies } from '../../tests/fakeHost.js';
import { findComponent, mountPageApp, flush } from '../../tests/mount.js';

vi.mock('../../core/image.js', async (importOriginal) => ({
  ...(await importOriginal()),
  compressImage: vi.fn(async (dataUrl) => dataUrl),
}));

vi.setConfig({ testTimeout: 60000 });

const picture = (n) => `data:image/png;base64,iVBORw0KGgo${'A'.repeat(n)}=`;
const ENGINE = 'http://engine.test/';
const bytes = (value) => Buffer.from(JSON.stringify(value)).toString('base64');

function workbook(sheets) {
  const book = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets)) XLSX.utils.book_append_sheet(book, rows ? XLSX.utils.aoa_to_sheet(rows) : {}, name);
  return XLSX.write(book, { type: 'base64', bookType: 'xlsx' });
}
const TWO_SHEETS = workbook({
  Items: [
    ['Name', 'Count'],
    ['Apples', 42],
  ],
  Notes: [['a, b', 'c']],
});

let app;
afterEach(() => {
  if (app) app.destroy();
  app = null;
  setHost(null);
  document.body.innerHTML = '';
  vi.useRealTimers();
});

// engine() -> {status?, reply}: the table engine's answer.
async function mountExcel({
  engine = () => ({ reply: { Response: { Data: TWO_SHEETS } } }),
  cloud = {},
  settings = {},
  handlers = {},
} = {}) {
  const requests = { tickets: [], engine: [] };
  const service = cloudReplies({
    'user/launch': { code: 1, data: {} },
    'sign/table': (body) => {
      requests.tickets.push(body);
      return { code: 1, data: { engine: 'tencent', url: ENGINE, params: { signature: 'f'.repeat(64) } } };
    },
    ...cloud,
  });
  const saved = [];
  const fake = createFakeHost({
    label: 'main',
    settings: { locale: 'en', ...settings },
    config: { tableHost: 'engine.test', tableSecretId: 'AKID' },
    handlers: {
      'http|fetch': async (args) => {
        if (args.url !== ENGINE) return service(args);
        requests.engine.push(args);
        const { status = 200, reply } = await engine();
        return { status, statusText: '', headers: {}, data: bytes(reply) };
      },
      'dialog|message': () => null,
      'dialog|save': ({ defaultPath }) => `/home/u/${defaultPath}`,
      save_file_b64: (args) => saved.push(args),
      'clipboard|write_text': () => null,
      ...handlers,
    },
  });
  setHost(fake);
  app = await mountPageApp('/image-to-excel');
  return { fake, page: findComponent(app.vm, 'ExcelPage'), requests, saved };
}

const until = async (check, rounds = 300) => {
  for (let i = 0; i < rounds && !check(); i++) await flush();
  expect(check()).toBe(true);
};
const $ = (selector) => app.el.querySelector(selector);
const $$ = (selector) => [...app.el.querySelectorAll(selector)];
const mainButton = () => $('.board-main-button');
const toasts = () => [...document.querySelectorAll('.notices .toast')].map((el) => el.textContent.trim());
const key = (name) => document.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true }));
const items = () => Object.values(app.store.state.excel.excels);

async function recognized(mounted, name = 'table.png') {
  await mounted.page.addPicture({ name, size: 1, dataUrl: picture(1) });
  await flush();
  mainButton().click();
  await until(() => mounted.page.buttonState !== 'processing' && items()[0].status === 'solved');
  await flush();
}

async function openView() {
  mainButton().click();
  await until(() => Boolean($('.table-result') && ($('.table-result').innerHTML !== '' || $('[data-notice]'))));
}

describe('board', () => {
  test('one item: a new picture replaces it whatever its state, the same picture again changes nothing', async () => {
    const mounted = await mountExcel();
    const { page } = mounted;
    expect($('.board-tips').textContent).toContain('Maximum 1. Supported Image format: JPG/PNG/BMP/GIF/SVG');
    expect($('.board-tips').textContent).toContain('Better rotate the form direction up');
    expect($('.board-order')).toBeNull();
    expect(app.store.state.app.onPasteHandler).toMatchObject({ page: 'excel' });
    expect(app.store.state.app.onPasteHandler.limit).toBeUndefined();
    await recognized(mounted, 'first.png');
    expect(mainButton().textContent.trim()).toBe('Combine Results');
    await page.addPicture({ name: 'copy-of-first.png', size: 1, dataUrl: picture(1) });
    expect(items()).toMatchObject([{ name: 'first.png', isSuccess: true }]);
    await page.addPicture({ name: 'second.png', size: 1, dataUrl: picture(2) });
    await flush();
    expect(items()).toMatchObject([{ name: 'second.png', status: 'pending', isSuccess: false }]);
    expect($$('.board-tile')).toHaveLength(1);
    expect(mainButton().textContent.trim()).toBe('Begin Convert');
  });

  test('the dialog offers one picture file', async () => {
    const { fake, page } = await mountExcel({ handlers: { 'dialog|open': () => '/p/t.png', read_file_dataurl: () => picture(3) } });
    $('.board-select').click();
    await until(() => page.items.length === 1);
    expect(fake.called('dialog|open')[0]).toEqual({
      multiple: false,
      directory: false,
      filters: [{ name: '*', extensions: ['jpg', 'jpeg', 'png', 'gif', 'bmp', 'svg'] }],
    });
    expect(items()[0].name).toBe('t.png');
  });
});

describe('recognition', () => {
  test('ticket from the prepared request, signature appended, then the workbook', async () => {
    const mounted = await mountExcel();
    await recognized(mounted);
    expect(mounted.requests.tickets[0].ymd).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(mounted.requests.tickets[0].strToSign).toMatch(/^TC3-HMAC-SHA256\n/);
    expect(mounted.requests.engine[0].headers.Authorization).toMatch(new RegExp(`Signature=${'f'.repeat(64)}$`));
    expect(items()[0]).toMatchObject({ isSuccess: true, result: { base64: TWO_SHEETS } });
    expect(toasts()).toEqual([]);
  });

  test.each([
    [
      'a refused ticket with reason "limited"',
      { cloud: { 'sign/table': { code: 0, msg: 'x', data: { reason: 'limited' } } } },
      'The server is busy, please try again later',
    ],
    ['an engine status other than 200', { engine: () => ({ status: 500, reply: {} }) }, 'Request failed, please try later.'],
    [
      'an engine error',
      { engine: () => ({ reply: { Response: { Error: { Code: 'FailedOperation', Message: '识别失败' } } } }) },
      '识别失败',
    ],
    [
      'a reply that is not a workbook',
      { engine: () => ({ reply: { Response: { Data: Buffer.from('Name,Count').toString('base64') } } }) },
      'The recognized table could not be read. Please try again.',
    ],
  ])('%s: error toast, the item fails', async (_, options, message) => {
    const mounted = await mountExcel(options);
    await recognized(mounted);
    await until(() => toasts().length === 1);
    expect(toasts()).toEqual([message]);
    expect(items()[0]).toMatchObject({ status: 'solved', isSuccess: false, result: {} });
    expect($('.tile-failed').textContent.trim()).toBe('Failed');
  });
});

describe('result view', () => {
  test('two sheets: two tables one after the other; copy holds both CSV blocks; Escape closes', async () => {
    const mounted = await mountExcel();
    await recognized(mounted);
    await openView();
    expect(app.store.state.app.isScreenMaskShow).toBe(true);
    const tables = $$('.table-result table');
    expect(tables).toHaveLength(2);
    expect(tables.map((t) => [...t.querySelectorAll('tr')].map((r) => [...r.cells].map((c) => c.textContent)))).toEqual([
      [
        ['Name', 'Count'],
        ['Apples', '42'],
      ],
      [['a, b', 'c']],
    ]);
    expect($('.table-result').innerHTML).toMatch(/<\/table><p><\/p><table[^>]*>.*<\/table><p><\/p>$/);
    expect($('[data-notice]')).toBeNull();
    $('[data-action="copy"]').click();
    await until(() => toasts().includes('Copied'));
    expect(mounted.fake.called('clipboard|write_text')).toEqual([{ text: 'Name,Count\nApples,42\n"a, b",c\n' }]);
    key('Escape');
    await flush();
    expect($('.result-overlay')).toBeNull();
    expect(app.store.state.app.isScreenMaskShow).toBe(false);
  });

  test('exports: the engine\u2019s workbook byte for byte and the CSV text, with the proposed names', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2024, 0, 2, 9, 30, 0));
    const mounted = await mountExcel({ settings: { export_file_name_format: '{y}{m}{d}_{f}' } });
    await recognized(mounted);
    await openView();
    $('[data-action="export-xlsx"]').click();
    await until(() => mounted.saved.length === 1);
    expect(mounted.saved[0]).toEqual({ file: '/home/u/20240102_table.xlsx', b64: TWO_SHEETS });
    expect(mounted.fake.called('dialog|save')[0].filters).toEqual([{ name: '*', extensions: ['xlsx'] }]);
    await until(() => toasts().includes('Success'));
    $('[data-action="export-txt"]').click();
    await until(() => mounted.saved.length === 2);
    expect(mounted.saved[1].file).toBe('/home/u/20240102_table.txt');
    expect(Buffer.from(mounted.saved[1].b64, 'base64').toString('utf8')).toBe('Name,Count\nApples,42\n"a, b",c\n');
  });

  test('a cancelled dialog writes nothing; a failed write is shown in a message dialog', async () => {
    let answer = null;
    const mounted = await mountExcel({
      handlers: {
        'dialog|save': () => answer,
        save_file_b64: () => {
          throw new Error('Permission denied (os error 13)');
        },
      },
    });
    await recognized(mounted);
    await openView();
    $('[data-action="export-xlsx"]').click();
    await until(() => mounted.fake.called('dialog|save').length === 1);
    await flush();
    expect(mounted.fake.called('save_file_b64')).toEqual([]);
    expect(mounted.fake.called('dialog|message')).toEqual([]);
    answer = '/home/u/t.xlsx';
    $('[data-action="export-xlsx"]').click();
    await until(() => mounted.fake.called('dialog|message').length === 1);
    expect(mounted.fake.called('dialog|message')[0].message).toBe('Permission denied (os error 13)');
    expect(toasts()).not.toContain('Success');
  });

  test('an empty workbook or no spreadsheet: the view says no table was found and copies nothing', async () => {
    for (const data of [workbook({ Empty: null }), undefined]) {
      const mounted = await mountExcel({ engine: () => ({ reply: { Response: { Data: data } } }) });
      await recognized(mounted);
      expect(items()[0].isSuccess).toBe(true);
      await openView();
      expect($('[data-notice]').textContent).toBe('No table was found in this picture.');
      $('[data-action="copy"]').click();
      $('[data-action="export-txt"]').click();
      await flush();
      expect(mounted.fake.called('clipboard|write_text')).toEqual([]);
      expect(mounted.fake.called('dialog|save').map((a) => a.defaultPath)).toEqual([]);
      app.destroy();
      app = null;
      document.body.innerHTML = '';
    }
  });
});

describe('offline', () => {
  // A workbook with a header merged over two columns, as the host writes it from the engine's grid.
  const merged = () => {
    const sheet = XLSX.utils.aoa_to_sheet([
      ['Fruit', null],
      ['Pears', 3],
    ]);
    sheet['!merges'] = [{ s: { r: 0, c: 0 }, e: { r: 0, c: 1 } }];
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, sheet, 'Sheet1');
    return XLSX.write(book, { type: 'base64', bookType: 'xlsx' });
  };

  test('the local engine reads the table in the recognition languages; no cloud request; merges show', async () => {
    const base64 = merged();
    const mounted = await mountExcel({
      settings: { should_offline: true, ocr_text_lang: 'de-DE' },
      handlers: { local_table: () => ({ base64 }) },
    });
    await mounted.page.settingsReady;
    await recognized(mounted);
    expect(mounted.fake.called('local_table')).toEqual([{ lang: 'de-DE', dataurl: picture(1) }]);
    expect(mounted.requests).toEqual({ tickets: [], engine: [] });
    expect(items()[0]).toMatchObject({ isSuccess: true, result: { base64 } });
    await openView();
    const header = $('.table-result table tr td');
    expect([header.textContent, header.getAttribute('colspan')]).toEqual(['Fruit', '2']);
    $('[data-action="export-xlsx"]').click();
    await until(() => mounted.saved.length === 1);
    expect(mounted.saved[0].b64).toBe(base64);
  });

  test('offline a PNG reaches the engine as it is; a JPEG, and every picture online, is down-scaled first', async () => {
    const { compressImage } = await import('../../core/image.js');
    compressImage.mockImplementation(async (dataUrl) => `data:image/jpeg;base64,small${dataUrl.length}`);
    try {
      const jpeg = 'data:image/jpeg;base64,/9j/AAAA';
      const cases = [
        { offline: true, dataUrl: picture(1), sent: picture(1) },
        { offline: true, dataUrl: jpeg, sent: `data:image/jpeg;base64,small${jpeg.length}` },
        { offline: false, dataUrl: picture(1), sent: `data:image/jpeg;base64,small${picture(1).length}` },
      ];
      for (const { offline, dataUrl, sent } of cases) {
        const mounted = await mountExcel({
          settings: { should_offline: offline },
          handlers: { local_table: () => ({ base64: merged() }) },
        });
        await mounted.page.settingsReady;
        await mounted.page.addPicture({ name: 'table', size: 1, dataUrl });
        await flush();
        expect(items()[0].dataUrl).toBe(sent);
        app.destroy();
        app = null;
        document.body.innerHTML = '';
      }
    } finally {
      compressImage.mockImplementation(async (dataUrl) => dataUrl);
    }
  });

  test('the engine\u2019s failure is shown as for text, and the item fails', async () => {
    const mounted = await mountExcel({
      settings: { should_offline: true },
      handlers: {
        local_table: () => {
          throw new Error('Unsupported image format');
        },
      },
    });
    await mounted.page.settingsReady;
    await recognized(mounted);
    await until(() => toasts().length === 1);
    expect(toasts()).toEqual(['Unsupported image format']);
    expect(items()[0]).toMatchObject({ status: 'solved', isSuccess: false, result: {} });
  });
});
