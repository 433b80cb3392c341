// Tables without the network, in the real application: the table page (its sidebar link stays
// offline) and the quick window's table class read a picture through `local_table`, show the
// grid with its merged header, copy it as CSV and export the host's workbook; the command line
// writes the same workbook and prints the same CSV. The first suite's engine is a stand-in that
// answers a recorded grid (the host and page side whatever the engine reads); the second runs the
// real engine beside the host on a ruled table with merged cells and on a picture without one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { App, freshProfile, runCli } from '../lib/app.mjs';
import { waitFor } from '../lib/webdriver.mjs';
import { editDistance } from '../lib/editDistance.mjs';
import { answerOpen, answerSave, click, fetched, openBoardPage, toasts, untilState, windowShot } from '../lib/board.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const XLSX = await import(path.join(root, 'ui/node_modules/@e965/xlsx/xlsx.mjs'));
const TABLE_PICTURE = path.join(root, 'ui/recognition/fixtures/table.png');
// The engine's answer for a price list: a title over both columns, a cell of two lines.
const ANSWER = path.join(here, '../fixtures/table_engine_answer.json');
const CSV = 'Fruit prices,\nName,Count\n"Apples, red",42\n"Pears\n""Conference""",7\n';
const ROWS = [['Fruit prices'], ['Name', 'Count'], ['Apples, red', '42'], ['Pears\n"Conference"', '7']];

// Answers the recorded grid when asked for a table, and keeps the arguments before the picture.
function standInEngine(dir) {
  const file = path.join(dir, 'table-ocr');
  fs.writeFileSync(
    file,
    `#!/bin/sh\necho "$1 $2 $3 $4" >> '${dir}/engine-calls'\n` +
      `if [ "$1" = --table ]; then cat '${ANSWER}'; else echo 'not asked for a table'; exit 1; fi\n`,
    { mode: 0o755 },
  );
  return file;
}

// Rows of the shown tables, each cell's text with its column span when it spans.
const TABLES = (scope) => `
  return [...document.querySelectorAll('${scope} table')].map((t) => [...t.rows].map((r) =>
    [...r.cells].map((c) => (c.colSpan > 1 ? c.innerText + '|' + c.colSpan : c.innerText))));`;
const SPANNED_TABLES = (scope) => `
  return [...document.querySelectorAll('${scope} table')].map((t) => [...t.rows].map((r) =>
    [...r.cells].map((c) => c.innerText + (c.rowSpan > 1 || c.colSpan > 1 ? '|' + c.rowSpan + 'x' + c.colSpan : ''))));`;

// A table picture of the engine's tests and its expected grid (tests/engine/fixtures).
const ENGINE_FIXTURES = path.join(root, 'tests/engine/fixtures');
const expectedGrid = (name) => JSON.parse(fs.readFileSync(path.join(ENGINE_FIXTURES, `${name}.json`), 'utf8'));

// The grid as the result view shows it: each row's cells in order, spans after a bar.
function shownRows(grid) {
  const rows = Array.from({ length: grid.rows }, () => []);
  for (const c of grid.cells) {
    const spans = c.rowSpan > 1 || c.columnSpan > 1 ? `|${c.rowSpan}x${c.columnSpan}` : '';
    rows[c.row].push(c.text + spans);
  }
  return rows;
}

// The workbook's values and merged ranges, as a spreadsheet reader sees them.
function readBook(bytes) {
  const book = XLSX.read(bytes, { type: 'buffer' });
  const sheet = book.Sheets[book.SheetNames[0]];
  return {
    sheets: book.SheetNames.length,
    rows: XLSX.utils.sheet_to_json(sheet, { header: 1, defval: '' }),
    merges: (sheet['!merges'] || []).map((m) => XLSX.utils.encode_range(m)),
  };
}
const BOOK = {
  sheets: 1,
  rows: [['Fruit prices', ''], ['Name', 'Count'], ['Apples, red', '42'], ['Pears\n"Conference"', '7']],
  merges: ['A1:B1'],
};

// The main window on the table page, offline; the sidebar's table link is there offline, so the
// page opens through it. `engine` is a stand-in engine's path, or nothing for the real one.
async function launchOffline(settings, engine) {
  const profile = freshProfile({ settings: { locale: 'en', should_offline: true, export_file_name_format: '{f}', ...settings } });
  if (engine) profile.env.VEXTRAL_OCR_PATH = engine(profile.dir);
  const app = await App.launch({ profile });
  await openBoardPage(app, '/image-to-excel', 'return Boolean(document.querySelector(".page-excel"));');
  return { app, profile };
}

// Puts the picture on the board, recognises it and opens the result view; resolves the tables
// that `script` reads once there are `rows` rows.
async function recogniseAndShow(app, picture, script, rows) {
  await answerOpen(app, picture);
  await click(app, '.board-select');
  await untilState(app, 'return document.querySelectorAll(".board-tile").length;', (n) => n === 1, 'picture on the board');
  await click(app, '.board-main-button');
  await untilState(app, 'return document.querySelector(".board-main-button").textContent.trim();', (t) => t === 'Combine Results', 'recognised');
  await click(app, '.board-main-button');
  return untilState(app, script, (t) => t.length === 1 && t[0].length === rows, 'result view');
}

// Exports the workbook through the save dialog and reads it back.
async function exportedBook(app, file) {
  await answerSave(app, file);
  await click(app, '[data-action="export-xlsx"]');
  await waitFor(() => fs.existsSync(file) && fs.statSync(file).size > 0, { what: 'workbook written' });
  return readBook(fs.readFileSync(file));
}

describe('tables offline', () => {
  let app;
  let profile;
  const out = fs.mkdtempSync(path.join(fs.realpathSync(process.env.TMPDIR || '/tmp'), 'vextral-tables-'));
  const engineCalls = () => fs.readFileSync(path.join(profile.dir, 'engine-calls'), 'utf8').trim().split('\n');

  before(async () => {
    ({ app, profile } = await launchOffline({ ocr_text_lang: 'en-US', should_parse_img_class: false }, standInEngine));
  });
  after(async () => {
    if (app) await app.close();
    fs.rmSync(out, { recursive: true, force: true });
  });

  test('the table page reads the picture with the local engine, shows the merged header, copies CSV, exports the workbook', async () => {
    const tables = await recogniseAndShow(app, TABLE_PICTURE, TABLES('.table-result'), 4);
    assert.deepEqual(tables[0], [['Fruit prices|2'], ...ROWS.slice(1)]);
    assert.deepEqual(engineCalls(), ['--table -l en-US -d']);
    assert.deepEqual((await fetched(app)).filter((f) => /sign\//.test(f.url)), [], 'no cloud ticket offline');
    await windowShot(app, 'table-page-offline.png');

    await click(app, '[data-action="copy"]');
    await waitFor(async () => (await toasts(app)).includes('Copied'), { what: 'copied toast' });
    assert.deepEqual(await app.invoke('main', 'clipboard|read_text'), { ok: true, value: CSV });

    assert.deepEqual(await exportedBook(app, path.join(out, 'table.xlsx')), BOOK);
  });

  test('the quick window keeps its table class offline and reads tables with the local engine', async () => {
    await app.pageLoaded('quick');
    await waitFor(
      async () => (await app.run('quick', 'return Object.keys(document.querySelector(".quick-page").__vue__.imgClasses).join();')) === 'text,table,qrcode,barcode',
      { what: 'offline class list' },
    );
    await app.run('quick', 'document.querySelector(".quick-page").__vue__.imgClass = "table";');
    const dataUrl = `data:image/png;base64,${fs.readFileSync(TABLE_PICTURE).toString('base64')}`;
    await app.invoke('main', 'event|emit_to', { label: 'quick', event: 'vextral://screenshot', payload: { data_url: dataUrl } });
    const tables = await waitFor(
      async () => {
        const busy = await app.run('quick', 'return document.querySelector(".quick-page").__vue__.isOcrProcessing;');
        const shown = await app.run('quick', TABLES('.result-pane'));
        return !busy && shown.length === 1 ? shown : null;
      },
      { timeout: 60000, interval: 200, what: 'table shown' },
    );
    assert.deepEqual(tables[0], [['Fruit prices|2'], ...ROWS.slice(1)]);
    assert.equal(await app.run('quick', 'return document.querySelector(".quick-page").__vue__.imgClass;'), 'table');
    assert.equal(engineCalls().length, 2);
    // The automatic copy is the CSV text, trimmed.
    assert.deepEqual(await app.invoke('quick', 'clipboard|read_text'), { ok: true, value: CSV.trim() });
    await windowShot(app, 'quick-window-table-offline.png', 'quick');
  });

  test('the command line writes the same workbook and prints the same CSV', async () => {
    const csv = await runCli(['--ocr', '--lang', 'en-US', '--table', '-', TABLE_PICTURE], { env: profile.env });
    assert.equal(csv.code, 0, csv.stderr);
    assert.equal(csv.stdout, CSV);
    const file = path.join(out, 'cli.xlsx');
    const book = await runCli(['--ocr', '--table', file, '-'], { env: profile.env, input: fs.readFileSync(TABLE_PICTURE) });
    assert.equal(book.code, 0, book.stderr);
    assert.equal(book.stdout, '');
    assert.deepEqual(readBook(fs.readFileSync(file)), BOOK);
    assert.equal(engineCalls().at(-1), '--table -l zh-Hans,zh-Hant,en-US -d', 'the default languages');
    const mistake = await runCli(['--ocr', '--table', '-', '--format', 'json', TABLE_PICTURE], { env: profile.env });
    assert.equal(mistake.code, 2);
    assert.match(mistake.stderr, /'--table' and '--format' cannot be combined/);
  });
});

describe('tables offline (real engine)', () => {
  let app;
  let profile;
  const out = fs.mkdtempSync(path.join(fs.realpathSync(process.env.TMPDIR || '/tmp'), 'vextral-tables-'));

  before(async () => {
    ({ app, profile } = await launchOffline({ ocr_text_lang: 'en-US' }));
  });
  after(async () => {
    if (app) await app.close();
    fs.rmSync(out, { recursive: true, force: true });
  });

  test('a ruled table with merged cells becomes the same grid in the table page and its workbook', async () => {
    const grid = expectedGrid('table_merged');
    const tables = await recogniseAndShow(app, path.join(ENGINE_FIXTURES, 'table_merged.png'), SPANNED_TABLES('.table-result'), grid.rows);
    // The same grid, spans and cell texts: offline the page hands the engine the PNG itself.
    assert.deepEqual(tables[0], shownRows(grid));
    await windowShot(app, 'table-page-offline-engine.png');

    const book = await exportedBook(app, path.join(out, 'merged.xlsx'));
    assert.deepEqual(book.merges.sort(), ['A1:A2', 'A5:A6', 'B1:C1', 'D1:D2']);
    assert.deepEqual(book.rows[2], ['25', 'Keyboard', '924.05', 'Greta Holm'], 'numbers stay the texts read');
  });

  test('a picture without a table gives one row per line on the command line', async () => {
    const none = path.join(ENGINE_FIXTURES, 'table_none.png');
    const csv = await runCli(['--ocr', '--lang', 'en-US', '--table', '-', none], { env: profile.env });
    assert.equal(csv.code, 0, csv.stderr);
    const rows = expectedGrid('table_none').cells.map((c) => (/[,"\n]/.test(c.text) ? `"${c.text.replace(/"/g, '""')}"` : c.text));
    assert.equal(csv.stdout, `${rows.join('\n')}\n`);
    const broken = await runCli(['--ocr', '--table', '-', '-'], { env: profile.env, input: 'not a picture' });
    assert.equal(broken.code, 1);
    assert.match(broken.stderr, /^vextral-desktop: standard input: ./);
  });
});
