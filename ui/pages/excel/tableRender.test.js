import { describe, expect, test } from 'vitest';
import { renderProgressively, splitTables } from './tableRender.js';

const table = (id, rows) => `<table id="${id}">${rows.map((r) => `<tr><td>${r}</td></tr>`).join('')}</table><p></p>`;
const cells = (el) => [...el.querySelectorAll('table')].map((t) => [...t.rows].map((r) => r.textContent));

// Runs the scheduled steps by hand.
function manual() {
  const queue = [];
  return {
    schedule: (fn) => queue.push(fn),
    run: (n = Infinity) => {
      for (let i = 0; i < n && queue.length; i++) queue.shift()();
    },
    queue,
  };
}

describe('progressive table rendering', () => {
  test('splits the view into tables and rows; an empty table keeps its element', () => {
    const html = `${table('sheet-1', ['a &lt;tr&gt;', 'b'])}<table id="sheet-2"></table><p></p>`;
    expect(splitTables(html)).toEqual([
      { open: '<table id="sheet-1">', rows: ['<tr><td>a &lt;tr&gt;</td></tr>', '<tr><td>b</td></tr>'], close: '</table>' },
      { open: '<table id="sheet-2">', rows: [], close: '</table>' },
    ]);
    expect(splitTables('')).toEqual([]);
  });

  test('the first rows at once, the rest in slices, in order, every table whole at the end', async () => {
    const first = Array.from({ length: 23 }, (_, i) => `r${i}`);
    const second = ['x', 'y', 'z'];
    const box = document.createElement('div');
    const steps = manual();
    const run = renderProgressively(box, table('sheet-1', first) + table('sheet-2', second) + '<table id="sheet-3"></table><p></p>', {
      first: 5,
      slice: 7,
      schedule: steps.schedule,
    });
    expect(cells(box)).toEqual([first.slice(0, 5), second, []]);
    expect(box.innerHTML).toMatch(/<\/table><p><\/p><table id="sheet-2">/);
    steps.run(1);
    expect(cells(box)[0]).toEqual(first.slice(0, 12));
    steps.run();
    expect(cells(box)).toEqual([first, second, []]);
    await expect(run.done).resolves.toBe(true);
  });

  test('cancel stops appending and settles', async () => {
    const box = document.createElement('div');
    const steps = manual();
    const run = renderProgressively(
      box,
      table(
        't',
        Array.from({ length: 50 }, (_, i) => i),
      ),
      { first: 10, slice: 10, schedule: steps.schedule },
    );
    steps.run(1);
    run.cancel();
    steps.run();
    expect(cells(box)[0]).toHaveLength(20);
    await expect(run.done).resolves.toBe(false);
  });
});
