// Puts a table result into the result view a slice of rows at a time: the first rows at once, the
// rest appended in short tasks. Parsing and laying out thousands of rows in one go holds the
// window for seconds; in slices it shows the table at once and keeps answering while it fills in.
export const FIRST_ROWS = 200;
export const SLICE_ROWS = 250;

// The view's HTML (tables from workbook.js, each followed by "<p></p>") as
// [{ open, rows: ["<tr>...</tr>", ...], close }]. Cell texts are escaped, so no "<tr>" or "</tr>"
// appears inside a cell.
export function splitTables(html) {
  return String(html ?? '')
    .split('<p></p>')
    .filter((piece) => piece.startsWith('<table'))
    .map((piece) => {
      const first = piece.indexOf('<tr>');
      const end = piece.lastIndexOf('</table>');
      return {
        open: first < 0 ? piece.slice(0, end) : piece.slice(0, first),
        rows: piece.match(/<tr>[\s\S]*?<\/tr>/g) || [],
        close: '</table>',
      };
    });
}

const nextTask = (fn) => setTimeout(fn, 0);

// Renders `html` into `container`. Resolves `done` once every row is in (or when cancelled);
// cancel() stops appending, for a view that closed or shows another result.
export function renderProgressively(container, html, { first = FIRST_ROWS, slice = SLICE_ROWS, schedule = nextTask } = {}) {
  const tables = splitTables(html);
  container.innerHTML = tables.map((t) => `${t.open}${t.rows.slice(0, first).join('')}${t.close}<p></p>`).join('');
  let cancelled = false;
  const done = new Promise((resolve) => {
    const elements = [...container.querySelectorAll(':scope > table')];
    const pending = [];
    tables.forEach((t, i) => {
      for (let at = first; at < t.rows.length; at += slice) pending.push([i, t.rows.slice(at, at + slice).join('')]);
    });
    const step = () => {
      if (cancelled || pending.length === 0) return resolve(!cancelled);
      const [i, rows] = pending.shift();
      const body = elements[i] && elements[i].tBodies[0];
      if (body) body.insertAdjacentHTML('beforeend', rows);
      schedule(step);
    };
    schedule(step);
  });
  return {
    done,
    cancel() {
      cancelled = true;
    },
  };
}
