import { expect, test } from 'vitest';
import * as XLSX from '@e965/xlsx';
import { computed, reactive } from 'vue';
import { copyTextOf, loadResultView, previewOf } from './results.js';

test('QR code and barcode: decoded text, escaped in the preview and as is in the copy text', () => {
  const page = { qrcodeResult: { data: 'https://x.test/?a=1&b=<2>' }, barcodeResult: { codeResult: { code: '4006381333931' } } };
  expect(previewOf('qrcode', page)).toBe('https://x.test/?a=1&amp;b=&lt;2&gt;');
  expect(copyTextOf('qrcode', page)).toBe('https://x.test/?a=1&b=<2>');
  expect(previewOf('barcode', page)).toBe('4006381333931');
  expect(copyTextOf('barcode', page)).toBe('4006381333931');
  expect(copyTextOf('text', page, '<p>edited</p>')).toBe('edited\n');
});

test('tables and formulas show and copy nothing until their views are loaded; a computed preview follows the result that comes after', async () => {
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['a', 'b']]), 'S');
  const table = { base64: XLSX.write(book, { type: 'base64', bookType: 'xlsx' }) };
  const latex = { region: [{ type: 'text', recog: { content: 'ifly-latex-begin x^2 ifly-latex-end' } }] };
  const page = reactive({ tableResult: null, latexResult: null });
  const tablePreview = computed(() => previewOf('table', page));
  expect(tablePreview.value).toBe('');
  Object.assign(page, { tableResult: table, latexResult: latex });
  for (const cls of ['table', 'latex']) {
    expect(previewOf(cls, page)).toBe('');
    expect(copyTextOf(cls, page)).toBe('');
  }
  page.tableResult = null; // as a new run clears it
  await Promise.all([loadResultView('table'), loadResultView('latex'), loadResultView('text')]);
  page.tableResult = table;
  expect(tablePreview.value).toMatch(/<table[\s\S]*<td[^>]*>a<\/td>/);
  expect(copyTextOf('table', page)).toBe('a,b\n');
  expect(previewOf('latex', page)).toContain('class="katex"');
  expect(copyTextOf('latex', page)).toBe('$ x^2 $\n');
});
