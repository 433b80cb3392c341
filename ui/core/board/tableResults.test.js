import { describe, expect, test } from 'vitest';
import * as XLSX from '@e965/xlsx';
import { tableCopyText, tablePreview } from './tableResults.js';

function workbook(sheets) {
  const book = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets)) XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), name);
  return { base64: XLSX.write(book, { type: 'base64', bookType: 'xlsx' }) };
}

describe('table result', () => {
  const table = workbook({
    First: [
      ['a', '<b>'],
      [1, 2],
    ],
    Second: [['x,y']],
  });

  test('preview: one table per sheet, cells escaped, no head element, each followed by an empty paragraph', () => {
    const html = tablePreview(table);
    expect(html.match(/<table/g)).toHaveLength(2);
    expect(html).not.toMatch(/<head/);
    expect(html).toContain('&lt;b&gt;');
    expect(html).not.toContain('<b>');
    expect(html.match(/<\/table>[\s\S]*?<p><\/p>/g)).toHaveLength(2);
  });

  test('copy text: CSV of each sheet followed by a line break', () => {
    expect(tableCopyText(table)).toBe('a,<b>\n1,2\n"x,y"\n');
  });

  test('no result shows and copies nothing', () => {
    expect(tablePreview(null)).toBe('');
    expect(tableCopyText({ base64: '' })).toBe('');
    // a reply that is not a workbook: the library would read it as a one-cell text sheet
    const notABook = { base64: Buffer.from('<img src=x onerror=alert(1)>').toString('base64') };
    expect(tablePreview(notABook)).toBe('');
    expect(tableCopyText(notABook)).toBe('');
  });
});
