import { expect, test } from 'vitest';
import { copyTextOf, previewOf } from './results.js';

test('QR code and barcode: decoded text, escaped in the preview and as is in the copy text', () => {
  const page = { qrcodeResult: { data: 'https://x.test/?a=1&b=<2>' }, barcodeResult: { codeResult: { code: '4006381333931' } } };
  expect(previewOf('qrcode', page)).toBe('https://x.test/?a=1&amp;b=&lt;2&gt;');
  expect(copyTextOf('qrcode', page)).toBe('https://x.test/?a=1&b=<2>');
  expect(previewOf('barcode', page)).toBe('4006381333931');
  expect(copyTextOf('barcode', page)).toBe('4006381333931');
  expect(copyTextOf('text', page, '<p>edited</p>')).toBe('edited\n');
});
