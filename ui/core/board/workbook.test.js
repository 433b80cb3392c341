import { describe, expect, test } from 'vitest';
import * as XLSX from '@e965/xlsx';
import JSZip from 'jszip';
import { MAX_CELLS, WorkbookError, workbookView } from './workbook.js';

function workbook(sheets) {
  const book = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets)) XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), name);
  return XLSX.write(book, { type: 'base64', bookType: 'xlsx' });
}

// Rewrites parts of a workbook the way a crafted file would have them.
async function crafted(base64, edit) {
  const zip = await JSZip.loadAsync(Buffer.from(base64, 'base64'));
  await edit(zip);
  return { base64: await zip.generateAsync({ type: 'base64' }) };
}

async function replaceIn(zip, file, from, to) {
  const text = await zip.file(file).async('string');
  expect(text).toMatch(from);
  zip.file(file, text.replace(from, to));
}

describe('workbook view', () => {
  test('two sheets: two tables in workbook order, each followed by an empty paragraph, and two CSV blocks', () => {
    const view = workbookView({
      base64: workbook({
        First: [
          ['Name', 'Count'],
          ['Apples', 42],
        ],
        Second: [['x,y', 'a "q"']],
      }),
    });
    const tables = view.html.split('<p></p>');
    expect(tables).toHaveLength(3);
    expect(tables[0]).toMatch(/^<table id="sheet-1">.*Name.*Count.*Apples.*42.*<\/table>$/);
    expect(tables[1]).toMatch(/^<table id="sheet-2">.*x,y.*a &quot;q&quot;.*<\/table>$/);
    expect(tables[2]).toBe('');
    expect(view.html).not.toMatch(/<head|<html|<body/);
    expect(view.text).toBe('Name,Count\nApples,42\n"x,y","a ""q"""\n');
    expect(view).toMatchObject({ clipped: false, empty: false });
  });

  test('no result shows and copies nothing', () => {
    for (const result of [null, {}, { base64: '' }]) {
      expect(workbookView(result)).toEqual({ html: '', text: '', clipped: false, empty: true });
    }
  });

  test('bytes that are not a workbook are refused rather than read as text', async () => {
    const zip = new JSZip();
    zip.file('readme.txt', 'not a spreadsheet');
    const otherZip = await zip.generateAsync({ type: 'base64' });
    for (const base64 of [Buffer.from('Name,Count\nApples,42').toString('base64'), '<table>', otherZip]) {
      expect(() => workbookView({ base64 }), base64.slice(0, 12)).toThrow(WorkbookError);
    }
  });

  test('a workbook whose only sheet has no cells is empty', () => {
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, {}, 'Empty');
    const view = workbookView({ base64: XLSX.write(book, { type: 'base64', bookType: 'xlsx' }) });
    expect(view).toMatchObject({ text: '\n', empty: true, clipped: false });
    expect(view.html).toMatch(/^<table[^>]*><\/table><p><\/p>$/);
  });

  test('markup of the file never reaches the page: rich text, hyperlinks, number formats, cell types', async () => {
    const base = workbook({ S: [['plain', 1.5, 'linked', 'typed']] });
    const result = await crafted(base, async (zip) => {
      const sheet = 'xl/worksheets/sheet1.xml';
      // A rich-text run whose font name closes the style attribute.
      await replaceIn(
        zip,
        sheet,
        /<c r="A1"[^>]*>.*?<\/c>/,
        '<c r="A1" t="inlineStr"><is><r><rPr><rFont val="x&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"/></rPr><t>plain</t></r></is></c>',
      );
      // A custom number format that closes its attribute, on B1.
      await replaceIn(
        zip,
        'xl/styles.xml',
        /<numFmts[^>]*>.*?<\/numFmts>|(?=<fonts)/,
        '<numFmts count="1"><numFmt numFmtId="200" formatCode="0.0&quot;&quot;&gt;&lt;img src=y onerror=alert(2)&gt;"/></numFmts>',
      );
      await replaceIn(
        zip,
        'xl/styles.xml',
        /<cellXfs count="(\d+)">/,
        (m, n) => `<cellXfs count="${Number(n) + 1}"><xf numFmtId="200" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>`,
      );
      await replaceIn(zip, sheet, /<c r="B1"/, '<c r="B1" s="0"');
      // A javascript: hyperlink on C1, and an unknown cell type on D1.
      await replaceIn(zip, sheet, /<\/sheetData>/, '</sheetData><hyperlinks><hyperlink ref="C1" r:id="rIdX"/></hyperlinks>');
      zip.file(
        'xl/worksheets/_rels/sheet1.xml.rels',
        '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdX" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="javascript:alert(3)" TargetMode="External"/></Relationships>',
      );
      await replaceIn(zip, sheet, /<c r="D1"[^>]*>/, '<c r="D1" t="x&quot; onmouseover=&quot;alert(4)">');
    });
    // The library itself would put the file's markup into the table.
    const raw = XLSX.read(result.base64, { type: 'base64' });
    expect(XLSX.utils.sheet_to_html(raw.Sheets.S)).toMatch(/<a href="javascript:|onerror|onmouseover/);

    const { html, text } = workbookView(result);
    const doc = new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html');
    const elements = [...doc.body.querySelectorAll('*')];
    expect(elements.map((el) => el.tagName.toLowerCase()).filter((tag) => !['table', 'tbody', 'tr', 'td', 'p'].includes(tag))).toEqual([]);
    for (const el of elements) {
      for (const attr of el.getAttributeNames()) expect(['id', 'data-t', 'data-v', 'colspan', 'rowspan'], attr).toContain(attr);
      if (el.hasAttribute('data-t')) expect(el.getAttribute('data-t')).toBe('s');
    }
    expect([...doc.querySelectorAll('td')].map((td) => td.textContent).slice(0, 3)).toEqual([
      'plain',
      expect.stringMatching(/^1\.5/),
      'linked',
    ]);
    expect(text.split(',')[0]).toBe('plain');
  });

  test('the range is that of the cells present, not the size the file claims', async () => {
    const result = await crafted(
      workbook({
        S: [
          ['a', 'b'],
          [1, 2],
        ],
      }),
      (zip) => replaceIn(zip, 'xl/worksheets/sheet1.xml', /<dimension ref="[^"]*"\/>/, '<dimension ref="A1:XFD1048576"/>'),
    );
    const view = workbookView(result);
    expect(view.html.match(/<td/g)).toHaveLength(4);
    expect(view.text).toBe('a,b\n1,2\n');
  });

  test('cells spread over a huge area are cut to the bounds and marked clipped', async () => {
    const result = await crafted(workbook({ S: [['top']] }), (zip) =>
      replaceIn(zip, 'xl/worksheets/sheet1.xml', /<\/row>/, '</row><row r="1048576"><c r="XFD1048576" t="str"><v>far</v></c></row>'),
    );
    const view = workbookView(result);
    expect(view.clipped).toBe(true);
    expect(view.html.match(/<td/g).length).toBeLessThanOrEqual(MAX_CELLS);
    expect(view.text.startsWith('top,')).toBe(true);
    expect(view.text).not.toContain('far');
  });

  test('merged cells keep their spans; a sheet of 5,000 rows is shown whole', () => {
    const rows = Array.from({ length: 5000 }, (_, i) => [`row ${i + 1}`, i, i * 2, 'text']);
    const sheet = XLSX.utils.aoa_to_sheet([['Title'], ...rows]);
    sheet['!merges'] = [{ s: { r: 0, c: 0 }, e: { r: 0, c: 3 } }];
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, sheet, 'Big');
    const view = workbookView({ base64: XLSX.write(book, { type: 'base64', bookType: 'xlsx' }) });
    expect(view.clipped).toBe(false);
    expect(view.html.match(/<tr>/g)).toHaveLength(5001);
    expect(view.html).toMatch(/<td colspan="4"[^>]*>Title<\/td>/);
    expect(view.text.split('\n')[5000]).toBe('row 5000,4999,9998,text');
  });
});
