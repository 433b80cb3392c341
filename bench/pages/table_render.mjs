// Time to show a table result in the real table page: reading the workbook into plain tables
// (convert), the first rows on screen (shown), the longest task while the rest is appended
// (longest: how long the window stops answering at most), and all rows in (render). Reference of
// this machine, in the same run: the same cells as a bare <table> written into the same container
// in one go, and the same conversion in node. Median of a few runs per workbook; each workbook is
// reported on its own.
//   bench/pages/run.sh [BINARY] [RUNS]
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { App, freshProfile } from '../../e2e/lib/app.mjs';
import { waitFor } from '../../e2e/lib/webdriver.mjs';

const root = fileURLToPath(new URL('../../', import.meta.url));
const runs = Number(process.argv[2] || process.env.RUNS || 5);
const XLSX = await import(path.join(root, 'ui/node_modules/@e965/xlsx/xlsx.mjs'));
const { workbookView } = await import(path.join(root, 'ui/core/board/workbook.js'));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Workbooks unlike each other: narrow and long, wide, long texts with merged headings, numbers
// with formats, and a sheet whose file claims a million rows.
function book(sheets, edit) {
  const b = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets)) {
    const sheet = XLSX.utils.aoa_to_sheet(rows);
    if (edit) edit(sheet);
    XLSX.utils.book_append_sheet(b, sheet, name);
  }
  return XLSX.write(b, { type: 'base64', bookType: 'xlsx', compression: true });
}
const rows = (n, cols, cell) => Array.from({ length: n }, (_, r) => Array.from({ length: cols }, (_, c) => cell(r, c)));
const WORKBOOKS = {
  '500 x 4': book({ S: rows(500, 4, (r, c) => (c === 0 ? `Item ${r}` : r * c)) }),
  '5000 x 4': book({ S: rows(5000, 4, (r, c) => (c === 0 ? `Item ${r}` : r * c)) }),
  '5000 x 12': book({ S: rows(5000, 12, (r, c) => (c % 3 === 0 ? `名称 ${r}-${c}` : (r * c) / 7)) }),
  '2000 x 6 long text, merges': book({ S: rows(2000, 6, (r, c) => `${'word '.repeat(1 + ((r + c) % 9))}${r}`) }, (sheet) => {
    sheet['!merges'] = Array.from({ length: 200 }, (_, i) => ({ s: { r: i * 10, c: 0 }, e: { r: i * 10, c: 5 } }));
  }),
  '2 sheets x 2500 x 4': book({ A: rows(2500, 4, (r, c) => r + c), B: rows(2500, 4, (r, c) => `b${r}${c}`) }),
};

// Page side, one run: convert and render through the page, then the bare table into the same
// container. It is started and then polled for its result: WebKitWebDriver gives up on an
// asynchronous script that holds the page for seconds.
const TIME_ONCE = `
  window.__benchResult = null;
  const done = (result) => (window.__benchResult = result);
  const base64 = window.__benchBook;
  const find = (vm) => (vm.$options.name === 'ExcelPage' ? vm : vm.$children.map(find).find(Boolean));
  const page = find(document.querySelector('#root').__vue__);
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const item = { hash: 'bench', name: 'bench.png', dataUrl: '', isSuccess: true, result: { base64 } };
  (async () => {
    page.currentExcel = item;
    page.isViewResultMode = true;
    page.views.clear();
    page.tableHtml = '';
    await page.$nextTick();
    await frame();
    let t = performance.now();
    const view = page.viewOf(item);
    const convert = performance.now() - t;
    // The page's own path: the first rows at once (shown), the rest appended in short tasks.
    t = performance.now();
    const complete = page.showTable(view.html);
    const box = document.querySelector('.table-result');
    void box.scrollHeight;
    const shown = performance.now() - t;
    // The longest task while the rest fills in: how long the window stops answering at most.
    let longest = 0;
    let last = performance.now();
    let ticking = true;
    const tick = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      if (ticking) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    await complete;
    ticking = false;
    void box.scrollHeight;
    const render = performance.now() - t;
    const tables = [...box.querySelectorAll('table')].map((table) => [...table.rows].map((row) => [...row.cells].map((cell) => cell.textContent)));
    const cells = tables.reduce((n, rows) => n + rows.reduce((m, r) => m + r.length, 0), 0);
    page.stopTable();
    box.innerHTML = '';
    await frame();
    const bareHtml = tables.map((rows) => '<table>' + rows.map((r) => '<tr>' + r.map((c) => '<td>' + c + '</td>').join('') + '</tr>').join('') + '</table><p></p>').join('');
    t = performance.now();
    box.innerHTML = bareHtml;
    void box.scrollHeight;
    const bare = performance.now() - t;
    box.innerHTML = '';
    page.isViewResultMode = false;
    page.currentExcel = null;
    return { convert, shown, longest, render, bare, cells };
  })().then(done, (err) => done({ error: String((err && err.stack) || err) }));`;

const app = await App.launch({ profile: freshProfile({ settings: { locale: 'en' } }) });
const results = {};
try {
  await app.pageLoaded('main');
  await (await app.in('main')).setRect({ x: 0, y: 0, width: 1280, height: 860 });
  await app.run('main', 'document.querySelector(\'.sidebar-link[href="/image-to-excel"]\').click();');
  const PAGE = `const find = (vm) => (vm.$options.name === 'ExcelPage' ? vm : vm.$children.map(find).find(Boolean));
    return Boolean(find(document.querySelector('#root').__vue__));`;
  await waitFor(() => app.run('main', PAGE), { what: 'table page' });
  for (const [name, base64] of Object.entries(WORKBOOKS)) {
    const times = { convert: [], shown: [], longest: [], render: [], bare: [] };
    let cells = 0;
    // Handed over in pieces: WebKitWebDriver fails on large script arguments.
    await app.run('main', 'window.__benchBook = "";');
    for (let at = 0; at < base64.length; at += 32768) {
      await app.run('main', 'window.__benchBook += arguments[0];', [base64.slice(at, at + 32768)]);
    }
    for (let i = 0; i <= runs; i++) {
      process.stderr.write(`${name} run ${i}\n`);
      await app.run('main', TIME_ONCE);
      const one = await waitFor(() => app.run('main', 'return window.__benchResult;'), { timeout: 120000, interval: 200, what: name });
      if (one.error) throw new Error(`${name}: ${one.error}`);
      cells = one.cells;
      if (i === 0) continue; // warm-up
      for (const key of Object.keys(times)) times[key].push(one[key]);
    }
    const node = [];
    for (let i = 0; i <= runs; i++) {
      const t = performance.now();
      workbookView({ base64 });
      if (i > 0) node.push(performance.now() - t);
    }
    results[name] = { times, cells, node, bytes: Math.round((base64.length * 3) / 4) };
  }
} catch (err) {
  process.stderr.write(`${app.driver.stderr().slice(-6000)}\n`);
  throw err;
} finally {
  await app.close();
}

console.log(`table result in the real table page, median of ${runs} runs after one warm-up (ms)`);
console.log('convert: workbook to tables in the page, against node; shown: first rows on screen; longest: the');
console.log('longest task while the rest fills in; render: all rows in, against a bare table of the same cells');
console.log('workbook                      cells  xlsx KB | convert  node ratio | shown longest | render  bare ratio');
for (const [name, r] of Object.entries(results)) {
  const m = Object.fromEntries(Object.entries(r.times).map(([k, v]) => [k, median(v)]));
  const node = median(r.node);
  const f = (v, w) => v.toFixed(0).padStart(w);
  console.log(
    `${name.padEnd(28)} ${String(r.cells).padStart(6)} ${String(Math.round(r.bytes / 1024)).padStart(8)} | ` +
      `${f(m.convert, 7)} ${f(node, 5)} ${(m.convert / node).toFixed(2).padStart(5)} | ${f(m.shown, 5)} ${f(m.longest, 7)} | ` +
      `${f(m.render, 6)} ${f(m.bare, 5)} ${(m.render / m.bare).toFixed(2).padStart(5)}`,
  );
}
