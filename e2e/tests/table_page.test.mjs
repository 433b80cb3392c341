// The table page in the real main window against the stand-in services: a picture of a table
// becomes a table whose .xlsx export is the engine's bytes, a two-sheet workbook copies as two CSV
// blocks and exports as text with the proposed name, and workbooks that are not workbooks, empty or
// 5,000 rows long each give a clear view.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { App, freshProfile } from '../lib/app.mjs';
import { waitFor } from '../lib/webdriver.mjs';
import { StandIn, signIn, USER } from '../lib/standin.mjs';
import { answerOpen, answerSave, click, fetched, openBoardPage, pressKey, saveAsked, toasts, untilState, windowShot } from '../lib/board.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const XLSX = await import(path.join(root, 'ui/node_modules/@e965/xlsx/xlsx.mjs'));
// Two printed rows (Name/Count, Apples/42) that the engine reads into a table.
const TABLE_PICTURE = path.join(root, 'ui/recognition/fixtures/table.png');
// A photographed-like spreadsheet screenshot with Chinese headers.
const PHOTO_PICTURE = path.join(root, 'tools/classifier/fixtures/pictures/table_1.jpg');

// The date part of the proposed names with the format "{y}{m}{d}_{f}".
function today() {
  const now = new Date();
  return `${now.getFullYear()}${String(now.getMonth() + 1).padStart(2, '0')}${String(now.getDate()).padStart(2, '0')}`;
}

function workbook(sheets) {
  const book = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets)) XLSX.utils.book_append_sheet(book, rows ? XLSX.utils.aoa_to_sheet(rows) : {}, name);
  return XLSX.write(book, { type: 'base64', bookType: 'xlsx', compression: true });
}

const PAGE = `
  const find = (vm) => (vm.$options.name === 'ExcelPage' ? vm : vm.$children.map(find).find(Boolean));
  const page = find(document.querySelector('#root').__vue__);`;
const STATE = `${PAGE}
  const item = page.items[0];
  return {
    names: [...document.querySelectorAll('.board-tile .tile-name')].map((el) => el.textContent),
    status: item ? item.status + (item.isSuccess ? '+' : '') : null,
    main: document.querySelector('.board-main-button').textContent.trim(),
    failed: [...document.querySelectorAll('.tile-failed')].map((el) => el.textContent.trim()),
    view: Boolean(document.querySelector('.result-overlay')),
    mask: Boolean(document.querySelector('.screen-mask')),
    notice: (document.querySelector('[data-notice]') || {}).textContent || '',
    tables: [...document.querySelectorAll('.table-result table')].map((t) => [...t.rows].map((r) => [...r.cells].map((c) => c.textContent))),
  };`;

describe('table page', () => {
  let app;
  let standin;
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-table-'));
  const until = (check, what, timeout) => untilState(app, STATE, check, what, timeout);
  const closeView = async () => {
    await pressKey(app, 'Escape');
    await until((x) => !x.view && !x.mask, 'view closed');
  };
  // Recognises the picture on the board again with the engine answering `canned` (a workbook's
  // Base64), then opens the result view.
  const recogniseWith = async (canned) => {
    await standin.control('canned', { engine: 'tencent', result: canned });
    try {
      await click(app, '.board-tile [data-action="reprocess"]');
      await click(app, '.board-tile [data-action="process"]');
      return await until((x) => x.status && x.status.startsWith('solved'), 'recognised');
    } finally {
      await standin.control('canned', { engine: 'tencent', result: null });
    }
  };

  before(async () => {
    standin = await StandIn.start();
    app = await App.launch({ profile: freshProfile({ settings: { locale: 'en', export_file_name_format: '{y}{m}{d}_{f}' } }) });
    await openBoardPage(app, '/image-to-excel', `${PAGE} return Boolean(page && page.itemHandler);`);
    await signIn(app, USER);
  });
  after(async () => {
    if (app) await app.close();
    if (standin) await standin.stop();
    fs.rmSync(out, { recursive: true, force: true });
  });

  test('a picture of a table becomes a table; Export XLSX writes the engine\u2019s bytes unchanged', async () => {
    await answerOpen(app, PHOTO_PICTURE);
    await click(app, '.board-select');
    await until((x) => x.names.length === 1, 'first picture');
    await answerOpen(app, TABLE_PICTURE);
    await click(app, '.board-select');
    let s = await until((x) => x.names[0] === 'table.png', 'the second picture replaces the first');
    assert.equal(s.names.length, 1);
    await windowShot(app, 'table-page-board.png');

    await click(app, '.board-main-button');
    s = await until((x) => x.main === 'Combine Results', 'recognised');
    await click(app, '.board-main-button');
    s = await until((x) => x.view && x.tables.length === 1, 'result view');
    assert.deepEqual(s.tables[0], [['Name', 'Count'], ['Apples', '42']]);
    await windowShot(app, 'table-page-result.png');

    const reply = (await fetched(app)).filter((f) => f.url.endsWith(':18081/')).pop();
    const engineBytes = Buffer.from(JSON.parse(Buffer.from(reply.data, 'base64').toString('utf8')).Response.Data, 'base64');
    const file = path.join(out, 'export.xlsx');
    await answerSave(app, file);
    await click(app, '[data-action="export-xlsx"]');
    await waitFor(() => fs.existsSync(file) && fs.statSync(file).size > 0, { what: 'xlsx written' });
    assert.ok(fs.readFileSync(file).equals(engineBytes), 'the file holds the engine\u2019s workbook byte for byte');
    await waitFor(async () => (await toasts(app)).includes('Success'), { what: 'saved toast' });
    await closeView();
  });

  test('two sheets: two tables, copied as two CSV blocks and exported as text with the proposed name', async () => {
    await recogniseWith(workbook({ Items: [['Name', 'Count'], ['Pears', 7]], Notes: [['a, b', 'c "d"']] }));
    await click(app, '.board-main-button');
    const s = await until((x) => x.view && x.tables.length === 2, 'two tables');
    assert.deepEqual(s.tables, [[['Name', 'Count'], ['Pears', '7']], [['a, b', 'c "d"']]]);
    await click(app, '[data-action="copy"]');
    await waitFor(async () => (await toasts(app)).includes('Copied'), { what: 'copied toast' });
    const csv = 'Name,Count\nPears,7\n"a, b","c ""d"""\n';
    assert.deepEqual(await app.invoke('main', 'clipboard|read_text'), { ok: true, value: csv });

    const file = path.join(out, 'export.txt');
    await answerSave(app, file);
    await click(app, '[data-action="export-txt"]');
    await waitFor(() => fs.existsSync(file), { what: 'txt written' });
    assert.equal(fs.readFileSync(file, 'utf8'), csv);
    const asked = await saveAsked(app);
    assert.deepEqual(asked.map((a) => a.defaultPath), [`${today()}_table.xlsx`, `${today()}_table.txt`]);
    assert.deepEqual(asked.map((a) => a.filters), [[{ name: '*', extensions: ['xlsx'] }], [{ name: '*', extensions: ['txt'] }]]);
    await windowShot(app, 'table-page-two-sheets.png');
    await closeView();
  });

  test('a reply that is not a workbook fails the picture with a clear message; an empty one says no table', async () => {
    let s = await recogniseWith(Buffer.from('Name,Count\nApples,42\n').toString('base64'));
    assert.equal(s.status, 'solved');
    assert.deepEqual(s.failed, ['Failed']);
    await waitFor(async () => (await toasts(app)).includes('The recognized table could not be read. Please try again.'), { what: 'workbook toast' });

    s = await recogniseWith(workbook({ Empty: null }));
    assert.equal(s.status, 'solved+');
    await click(app, '.board-main-button');
    s = await until((x) => x.view && x.notice, 'empty notice');
    assert.equal(s.notice, 'No table was found in this picture.');
    await windowShot(app, 'table-page-empty.png');
    await closeView();
  });

  test('a sheet of 5,000 rows is shown whole and the page stays usable', async () => {
    const rows = Array.from({ length: 5000 }, (_, i) => [`Item ${i + 1}`, i + 1, (i * 1.5).toFixed(2), `note ${i % 7}`]);
    await recogniseWith(workbook({ Big: [['Name', 'Count', 'Price', 'Note'], ...rows] }));
    await click(app, '.board-main-button');
    let s = await until((x) => x.view && x.tables.length === 1, 'first rows', 120000);
    assert.ok(s.tables[0].length >= 200, 'the first rows show at once');
    s = await until((x) => x.tables[0].length === 5001, 'all rows', 120000);
    assert.deepEqual(s.tables[0][5000], ['Item 5000', '5000', '7498.50', 'note 1']);
    assert.equal(s.notice, '');
    await windowShot(app, 'table-page-5000-rows.png');
    await closeView();
    await click(app, '.board-tile [data-action="reprocess"]');
    await until((x) => x.status === 'pending' && x.main === 'Begin Convert', 'page still answers');
  });
});
