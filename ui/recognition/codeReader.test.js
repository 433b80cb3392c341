// @vitest-environment node
// The code reader on real pictures (made by zint, python3-qrcode and ImageMagick; see
// bench/codes/make_fixtures.py), with zxing-wasm's own module loaded from node_modules.
import { beforeAll, describe, expect, test } from 'vitest';
import { readBarcodes } from 'zxing-wasm/reader';
import {
  LINEAR_FORMATS,
  MATRIX_FORMATS,
  gtinCheckDigitOk,
  isTrustworthy,
  contradicted,
  pickCode,
  withoutPartialReads,
  printedCode,
  readCode,
} from './codeReader.js';
import { codePicturePixels as fixturePixels, expectedCodes as expected, loadCodeReaderModule } from '../tests/codePictures.js';

beforeAll(loadCodeReaderModule);

const MATRIX_NAMES = new Set(['QRCode', 'DataMatrix', 'Aztec', 'PDF417']);
const preferOf = (format) => (MATRIX_NAMES.has(format) ? MATRIX_FORMATS : LINEAR_FORMATS);

describe('code pictures', () => {
  const readable = Object.entries(expected).filter(([, want]) => want.text !== null);
  test.each(readable)('%s reads exactly', async (name, want) => {
    const code = await readCode(fixturePixels(name), preferOf(want.format));
    expect(code).toEqual({ text: want.text, format: want.format, others: want.others ?? 0 });
  });

  // The photographed one was read as another valid number from a turned copy.
  test.each(['ean13_bad_check', 'ean13_bad_check_photographed'])(
    '%s: a failed check digit is no result, though the reader sees the code',
    async (name) => {
      const pixels = fixturePixels(name);
      const raw = await readBarcodes(pixels, { formats: ['EAN13'], returnErrors: true });
      expect(raw.map((code) => code.format)).toContain('EAN13');
      expect(await readCode(pixels, LINEAR_FORMATS)).toBeNull();
    },
  );

  test('the class picks its own kind first and falls back to any code', async () => {
    const several = fixturePixels('several_codes');
    // The QR code and the Data Matrix flank the Code 128: the QR Code class takes the nearer 2D one.
    const matrix = await readCode(several, MATRIX_FORMATS);
    expect(['left code', 'right code']).toContain(matrix.text);
    expect(matrix.others).toBe(2);
    // A barcode chosen in the QR Code class still reads.
    expect(await readCode(fixturePixels('ean13'), MATRIX_FORMATS)).toMatchObject({ text: '5709262942503' });
  });

  test('a picture without a code gives nothing', async () => {
    const width = 64;
    const data = new Uint8ClampedArray(width * width * 4).fill(255);
    expect(await readCode({ data, width, height: width }, MATRIX_FORMATS)).toBeNull();
  });
});

describe('rules on the reader results', () => {
  const code = (fields) => ({ isValid: true, error: '', lineCount: 10, symbology: 'EANUPC', ...fields });

  test('GTIN check digits', () => {
    for (const good of ['5709262942503', '96385074', '036000291452', '0012345000065', '12345678901231']) {
      expect(gtinCheckDigitOk(good)).toBe(true);
    }
    // The misread number, a digit turned, too short, not digits.
    for (const bad of ['4702202942504', '5709262942530', '1234567', 'ABCDEFGH', '']) expect(gtinCheckDigitOk(bad)).toBe(false);
  });

  test.each([
    ['UPC-A read as EAN-13 keeps its 12 digits', { format: 'EAN13', text: '0036000291452' }, ['036000291452', 'UPCA']],
    ['an EAN-13 not starting with 0 stays', { format: 'EAN13', text: '5709262942503' }, ['5709262942503', 'EAN13']],
    ['UPC-E shows its 8 printed digits', { format: 'UPCE', text: '0012345000065', extra: '{"UPCE":"01234565"}' }, ['01234565', 'UPCE']],
    [
      'UPC-E without the extra field keeps the text',
      { format: 'UPCE', text: '0012345000065', extra: 'not json' },
      ['0012345000065', 'UPCE'],
    ],
    ['other formats unchanged', { format: 'Code128', text: '0012' }, ['0012', 'Code128']],
  ])('%s', (_, result, [text, format]) => {
    expect(printedCode(result)).toEqual({ text, format });
  });

  test.each([
    ['a valid EAN', code({ format: 'EAN13', text: '5709262942503' }), true],
    ['a failed check digit', code({ format: 'EAN13', text: '5709262942504' }), false],
    ['an error from the reader', code({ format: 'QRCode', symbology: 'QRCode', error: 'ChecksumError' }), false],
    ['not valid', code({ format: 'Code128', symbology: 'Code128', text: 'x', isValid: false }), false],
    ['empty text', code({ format: 'QRCode', symbology: 'QRCode', text: '' }), false],
    ['ITF on two scan lines', code({ format: 'ITF', symbology: 'ITF', text: '12345678', lineCount: 2 }), false],
    ['EAN on two scan lines', code({ format: 'EAN13', text: '5709262942503', lineCount: 2 }), false],
    ['Code 128 on two scan lines', code({ format: 'Code128', symbology: 'Code128', text: 'AB', lineCount: 2 }), true],
  ])('trustworthy: %s', (_, result, ok) => {
    expect(isTrustworthy(result)).toBe(ok);
  });

  test('a shorter read inside a longer one of the same kind, or the same code twice, is one code', () => {
    const itf = { symbology: 'ITF', text: '66262478' };
    const part = { symbology: 'ITF', text: '262478' };
    const qr = { symbology: 'QRCode', text: '262478' };
    const again = { symbology: 'ITF', text: '66262478' };
    expect(withoutPartialReads([part, itf, qr, again])).toEqual([itf, qr]);
  });

  test('a linear read is not trusted against another text of the same place on more scan lines', () => {
    const box = (x) => ({
      topLeft: { x, y: 0 },
      topRight: { x: x + 100, y: 0 },
      bottomRight: { x: x + 100, y: 40 },
      bottomLeft: { x, y: 40 },
    });
    const read = (text, lineCount, fields = {}) => ({ symbology: 'EANUPC', text, lineCount, position: box(0), ...fields });
    const code = read('7935368004977', 10);
    expect(contradicted(code, [code, read('6935360004977', 106, { error: 'ChecksumError' })])).toBe(true);
    expect(contradicted(code, [read('6935360004977', 12)])).toBe(true);
    // Fewer lines, elsewhere, of another kind, the same text or a part of it, a 2D code: no doubt.
    expect(contradicted(code, [read('6935360004977', 12, { error: 'ChecksumError' })])).toBe(false);
    expect(contradicted(code, [read('6935360004977', 106, { error: 'ChecksumError', position: box(300) })])).toBe(false);
    expect(contradicted(code, [read('6935360004977', 106, { symbology: 'Code128' })])).toBe(false);
    expect(contradicted(code, [read('7935368004977', 50), read('5368004977', 50), read('', 50)])).toBe(false);
    expect(contradicted({ ...code, symbology: 'QRCode' }, [read('other', 50, { symbology: 'QRCode' })])).toBe(false);
  });

  test('the code nearest the centre wins within the preferred kind; the rest are counted', () => {
    const at = (x, y, format, symbology = format) => ({
      format,
      symbology,
      position: {
        topLeft: { x: x - 5, y: y - 5 },
        topRight: { x: x + 5, y: y - 5 },
        bottomRight: { x: x + 5, y: y + 5 },
        bottomLeft: { x: x - 5, y: y + 5 },
      },
    });
    const codes = [at(10, 10, 'QRCode'), at(52, 48, 'EAN13', 'EANUPC'), at(70, 60, 'DataMatrix')];
    expect(pickCode(codes, 100, 100, MATRIX_FORMATS)).toEqual({ code: codes[2], others: 2 });
    expect(pickCode(codes, 100, 100, LINEAR_FORMATS)).toEqual({ code: codes[1], others: 2 });
    expect(pickCode(codes.slice(0, 1), 100, 100, LINEAR_FORMATS)).toEqual({ code: codes[0], others: 0 });
    expect(pickCode([], 100, 100, LINEAR_FORMATS)).toBeNull();
  });
});
