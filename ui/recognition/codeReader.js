// QR codes and barcodes, read by zxing-cpp compiled to WebAssembly (zxing-wasm). Plain ESM, so that
// the decoding benchmark runs this very module in node.
import { prepareZXingModule, readBarcodes } from 'zxing-wasm/reader';
import { dominantSkew, rotatedCopy } from './codeStraightening.js';

// Two-dimensional codes: what the QR Code class looks for first.
export const MATRIX_FORMATS = ['QRCode', 'MicroQRCode', 'RMQRCode', 'DataMatrix', 'Aztec', 'PDF417', 'MaxiCode'];
// Linear codes: what the Bar Code class looks for first. Symbology names take in their variants
// (EANUPC: EAN-8/13 and UPC-A/E; DataBar: omni, limited and expanded).
export const LINEAR_FORMATS = ['EANUPC', 'Code128', 'Code39', 'Code93', 'ITF', 'Codabar', 'DataBar'];

// Photographs and screenshots: look hard, turned, inverted and downscaled; never return a code
// that failed its own checks.
const READ_OPTIONS = {
  formats: [...MATRIX_FORMATS, ...LINEAR_FORMATS],
  tryHarder: true,
  tryRotate: true,
  tryInvert: true,
  // Off: reads of a downscaled copy turned a clean EAN with a wrong check digit into another valid
  // number (two digits misread in step); at full size the reader reports the checksum error.
  tryDownscale: false,
  returnErrors: false,
  textMode: 'HRI',
  characterSet: 'Unknown',
};

// When nothing is found: 2D codes once more with one threshold for the whole picture instead of a
// local one. Photographed PDF417 codes under uneven light are read this way; linear codes already
// use a histogram threshold per scan line, so they are not tried again.
const SECOND_READ_OPTIONS = { ...READ_OPTIONS, formats: MATRIX_FORMATS, binarizer: 'GlobalHistogram' };

const GTIN_FORMATS = new Set(['EAN13', 'EAN8', 'UPCA', 'UPCE', 'ISBN']);
// EAN/UPC digits can be misread into another valid number, and ITF has no check at all (a scan
// line that crosses part of the code reads a shorter number): these need three agreeing scan lines
// where the reader's default is two. Skewed photographs showed both kinds of wrong read with two.
const LINE_CHECKED_SYMBOLOGIES = new Set(['EANUPC', 'ITF']);
const MIN_LINES = 3;

let moduleReady = false;

// Where the WebAssembly module comes from, set once before the first read: the page names its own
// bundled file (`locateFile`; the package's default would fetch it from a CDN), node hands in the
// bytes (`wasmBinary`).
export function useCodeReaderModule(overrides) {
  prepareZXingModule({ overrides, fireImmediately: false });
  moduleReady = true;
}

export const codeReaderModuleSet = () => moduleReady;

// GS1 check digit of an EAN/UPC number (weights 3 and 1 from the right, check digit excluded).
export function gtinCheckDigitOk(digits) {
  if (!/^\d{8,14}$/.test(digits)) return false;
  let sum = 0;
  for (let i = digits.length - 2, weight = 3; i >= 0; i--, weight = 4 - weight) sum += Number(digits[i]) * weight;
  return (10 - (sum % 10)) % 10 === Number(digits[digits.length - 1]);
}

function extraOf(code) {
  try {
    return code.extra ? JSON.parse(code.extra) : {};
  } catch {
    return {};
  }
}

// -> {text, format} as printed under the code: a UPC-A keeps its 12 digits (the reader reports it
// as an EAN-13 with a leading zero) and a UPC-E its 8 (the reader expands it to 13).
export function printedCode(code) {
  const text = String(code.text ?? '');
  if ((code.format === 'EAN13' || code.format === 'UPCA') && /^0\d{12}$/.test(text)) {
    return { text: text.slice(1), format: 'UPCA' };
  }
  if (code.format === 'UPCE') return { text: String(extraOf(code).UPCE || text), format: 'UPCE' };
  return { text, format: code.format };
}

// A second guard after the reader's own: EAN/UPC numbers whose check digit fails are dropped, and
// so are EAN/UPC and ITF codes seen on fewer than three scan lines.
export function isTrustworthy(code) {
  if (!code || !code.isValid || code.error || String(code.text ?? '') === '') return false;
  if (LINE_CHECKED_SYMBOLOGIES.has(code.symbology) && code.lineCount < MIN_LINES) return false;
  if (GTIN_FORMATS.has(code.format)) return gtinCheckDigitOk(String(code.text));
  return true;
}

// A scan line across part of a linear code can give a shorter read (ITF has no check digit to
// catch it), and a turned picture can give the same code twice: a text contained in another read
// of the same kind (longer, or the same and found earlier) is that same code.
export function withoutPartialReads(codes) {
  return codes.filter(
    (code, i) =>
      !codes.some(
        (other, j) =>
          j !== i &&
          other.symbology === code.symbology &&
          other.text.includes(code.text) &&
          (other.text.length > code.text.length || j < i),
      ),
  );
}

const centreOf = ({ topLeft, topRight, bottomRight, bottomLeft }) => ({
  x: (topLeft.x + topRight.x + bottomRight.x + bottomLeft.x) / 4,
  y: (topLeft.y + topRight.y + bottomRight.y + bottomLeft.y) / 4,
});

// codes: trustworthy reads; prefer: the formats looked for first. -> {code, others} or null, where
// code is the preferred kind's code nearest the picture's centre (any kind when none is preferred)
// and others counts the remaining codes.
export function pickCode(codes, width, height, prefer) {
  if (!codes.length) return null;
  const distance = (code) => {
    const { x, y } = centreOf(code.position);
    return Math.hypot(x - width / 2, y - height / 2);
  };
  const preferred = codes.filter((code) => prefer.includes(code.symbology) || prefer.includes(code.format));
  const pool = preferred.length ? preferred : codes;
  const code = pool.reduce((best, next) => (distance(next) < distance(best) ? next : best));
  return { code, others: codes.length - 1 };
}

// Below this skew the reader's own scan lines already cross a code from end to end.
const MIN_STRAIGHTENED_SKEW = 4;

const trustworthyReads = async (pixels, options) =>
  withoutPartialReads((await readBarcodes(pixels, options)).filter(isTrustworthy));

// Reads of a copy turned straight, with their corners put back where they lie in the picture (the
// code nearest the picture's centre is picked by them).
async function straightenedReads(pixels) {
  const skew = dominantSkew(pixels);
  if (Math.abs(skew) < MIN_STRAIGHTENED_SKEW) return [];
  const { pixels: copy, toSource } = rotatedCopy(pixels, skew);
  let codes = await trustworthyReads(copy, READ_OPTIONS);
  if (!codes.length) codes = await trustworthyReads(copy, SECOND_READ_OPTIONS);
  return codes.map((code) => ({
    ...code,
    position: Object.fromEntries(Object.entries(code.position).map(([corner, point]) => [corner, toSource(point)])),
  }));
}

// pixels: {data: RGBA bytes, width, height}; prefer: MATRIX_FORMATS or LINEAR_FORMATS.
// -> {text, format, others} or null when the picture holds no readable code.
export async function readCode(pixels, prefer) {
  if (!moduleReady) throw new Error('the code reader module is not set');
  let codes = await trustworthyReads(pixels, READ_OPTIONS);
  if (!codes.length) codes = await trustworthyReads(pixels, SECOND_READ_OPTIONS);
  if (!codes.length) codes = await straightenedReads(pixels);
  const picked = pickCode(codes, pixels.width, pixels.height, prefer);
  if (!picked) return null;
  return { ...printedCode(picked.code), others: picked.others };
}
