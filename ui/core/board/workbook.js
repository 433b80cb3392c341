// The table engine's .xlsx result as the pages show and copy it: every sheet as an HTML table and
// as comma-separated text. The workbook comes from the network, so none of its markup reaches a
// page: cells are read without their rich-text HTML, copied into plain text cells before the
// library writes the table (number formats, hyperlinks and cell types of the file would otherwise
// land in attributes and links), and the area converted is that of the cells present, bounded,
// never the size the file claims for itself.
import * as XLSX from '@e965/xlsx';

// Bounds of what one sheet shows: a recognised table is far smaller; a crafted file is cut here.
export const MAX_CELLS = 250000;
export const MAX_COLUMNS = 500;
export const MAX_MERGES = 1000;

// Base64 of the zip signature "PK\x03\x04" that every .xlsx starts with.
const ZIP_SIGNATURE = 'UEsDB';

export class WorkbookError extends Error {
  constructor(message) {
    super(message);
    this.name = 'WorkbookError';
  }
}

// The workbook, or null when there is none; a WorkbookError when the bytes are not a spreadsheet
// (the library would otherwise read any text as a one-column sheet).
export function readWorkbook(base64) {
  if (!base64) return null;
  const text = String(base64).replace(/\s+/g, '');
  if (!text.startsWith(ZIP_SIGNATURE)) throw new WorkbookError('not a spreadsheet');
  try {
    return XLSX.read(text, {
      type: 'base64',
      cellHTML: false,
      cellNF: false,
      cellStyles: false,
      sheetStubs: false,
      dense: false,
    });
  } catch (err) {
    throw new WorkbookError(err && err.message ? err.message : String(err));
  }
}

const isCellAddress = (key) => /^[A-Z]{1,3}[0-9]{1,7}$/.test(key);

// The cells that hold a value, with their displayed text.
function filledCells(sheet) {
  const cells = [];
  for (const key of Object.keys(sheet)) {
    if (!isCellAddress(key)) continue;
    const cell = sheet[key];
    if (!cell || typeof cell !== 'object' || cell.v == null) continue;
    const { r, c } = XLSX.utils.decode_cell(key);
    cells.push({ r, c, text: String(XLSX.utils.format_cell(cell) ?? '') });
  }
  return cells;
}

const isIndex = (n) => Number.isInteger(n) && n >= 0;

// The merged areas that lie in the shown range, clamped to it.
function boundedMerges(merges, range) {
  if (!Array.isArray(merges)) return [];
  const out = [];
  for (const m of merges) {
    if (out.length >= MAX_MERGES) break;
    if (!m || !m.s || !m.e || ![m.s.r, m.s.c, m.e.r, m.e.c].every(isIndex)) continue;
    if (m.s.r > range.e.r || m.s.c > range.e.c || m.e.r < range.s.r || m.e.c < range.s.c) continue;
    if (m.s.r < range.s.r || m.s.c < range.s.c) continue;
    out.push({ s: { r: m.s.r, c: m.s.c }, e: { r: Math.min(m.e.r, range.e.r), c: Math.min(m.e.c, range.e.c) } });
  }
  return out;
}

// A copy of the sheet with plain text cells over the range of its filled cells, cut to the bounds.
export function plainSheet(sheet) {
  const cells = filledCells(sheet || {});
  if (cells.length === 0) return { sheet: {}, clipped: false, empty: true };
  const s = { r: Infinity, c: Infinity };
  const e = { r: -1, c: -1 };
  for (const { r, c } of cells) {
    s.r = Math.min(s.r, r);
    s.c = Math.min(s.c, c);
    e.r = Math.max(e.r, r);
    e.c = Math.max(e.c, c);
  }
  // Keep the sheet's own top-left corner (usually A1) so leading empty rows and columns stay.
  const ref = sheet['!ref'] ? XLSX.utils.decode_range(sheet['!ref']) : null;
  if (ref && isIndex(ref.s.r) && isIndex(ref.s.c)) {
    s.r = Math.min(s.r, ref.s.r);
    s.c = Math.min(s.c, ref.s.c);
  }
  const columns = Math.min(e.c - s.c + 1, MAX_COLUMNS);
  const rows = Math.min(e.r - s.r + 1, Math.floor(MAX_CELLS / columns));
  const range = { s, e: { r: s.r + rows - 1, c: s.c + columns - 1 } };
  const clipped = range.e.r < e.r || range.e.c < e.c;

  const plain = { '!ref': XLSX.utils.encode_range(range) };
  for (const cell of cells) {
    if (cell.r > range.e.r || cell.c > range.e.c) continue;
    plain[XLSX.utils.encode_cell(cell)] = { t: 's', v: cell.text };
  }
  const merges = boundedMerges(sheet['!merges'], range);
  if (merges.length > 0) plain['!merges'] = merges;
  return { sheet: plain, clipped, empty: false };
}

// { html, text, clipped, empty } of a table result { base64 }: each sheet in workbook order as a
// table followed by an empty paragraph, and as CSV followed by a line break. No result gives
// empty texts; bytes that are not a workbook throw a WorkbookError.
export function workbookView(tableResult) {
  const book = readWorkbook(tableResult && tableResult.base64);
  if (!book) return { html: '', text: '', clipped: false, empty: true };
  let html = '';
  let text = '';
  let clipped = false;
  let empty = true;
  book.SheetNames.forEach((name, index) => {
    const plain = plainSheet(book.Sheets[name]);
    html += `${XLSX.utils.sheet_to_html(plain.sheet, { header: '', footer: '', id: `sheet-${index + 1}` })}<p></p>`;
    text += `${XLSX.utils.sheet_to_csv(plain.sheet)}\n`;
    clipped = clipped || plain.clipped;
    empty = empty && plain.empty;
  });
  return { html, text, clipped, empty };
}
