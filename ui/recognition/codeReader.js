// QR codes and barcodes, read by zxing-cpp compiled to WebAssembly (zxing-wasm). Plain ESM, so that
// the decoding benchmark runs this very module in node.
import { prepareZXingModule, readBarcodes } from 'zxing-wasm/reader';
import { candidateCopy, codeAxis, dominantSkew, greyPicture, turnedPicture } from './codeStraightening.js';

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
// And linear codes with one fixed threshold at mid grey: under glare or a shadow across the bars the
// threshold of each scan line falls between grey levels of the same bar.
const FIXED_READ_OPTIONS = { ...READ_OPTIONS, formats: LINEAR_FORMATS, binarizer: 'FixedThreshold' };
const RETRY_OPTIONS = [SECOND_READ_OPTIONS, FIXED_READ_OPTIONS];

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
// Codes the reader located but could not decode, tried again one by one in a straight cut.
const MAX_CANDIDATES = 2;

function boundsOf(position) {
  const points = Object.values(position);
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  return { left: Math.min(...xs), right: Math.max(...xs), top: Math.min(...ys), bottom: Math.max(...ys) };
}

const overlapping = (a, b) => {
  const [p, q] = [boundsOf(a), boundsOf(b)];
  return p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom;
};

// Linear codes can be misread into another valid number (two EAN digits wrong in step, seen on a
// turned copy under a fixed threshold): a read is not trusted when another read of the same place
// and kind, in any pass, gave another text on as many scan lines, or failed its check on twice as
// many (the picture mostly shows other digits there).
export function contradicted(code, reads) {
  if (!LINEAR_FORMATS.includes(code.symbology)) return false;
  return reads.some(
    (other) =>
      other.symbology === code.symbology &&
      String(other.text ?? '') !== '' &&
      other.text !== code.text &&
      !code.text.includes(other.text) &&
      other.lineCount >= (other.error ? 2 : 1) * code.lineCount &&
      overlapping(other.position, code.position),
  );
}

// Every read of one picture, of the picture itself or of straight copies of it, with positions in
// the picture's pixels: the trustworthy codes and the failed reads that locate codes or contradict.
function readingSession(pixels) {
  const reads = [];
  let grey = null;
  const read = async (image, options, toSource = (point) => point) => {
    const results = (await readBarcodes(image, { ...options, returnErrors: true })).map((code) => ({
      ...code,
      position: Object.fromEntries(Object.entries(code.position).map(([corner, point]) => [corner, toSource(point)])),
    }));
    reads.push(...results);
    return withoutPartialReads(results.filter(isTrustworthy));
  };
  // The passes over one image: the first, and the retries while nothing is found.
  const passes = async (image, toSource, formats) => {
    const only = (options) => (formats ? { ...options, formats } : options);
    let codes = await read(image, only(READ_OPTIONS), toSource);
    for (const options of RETRY_OPTIONS) {
      if (codes.length) break;
      if (!formats || options.formats.some((format) => formats.includes(format)))
        codes = await read(image, only(options), toSource);
    }
    return codes;
  };
  return {
    reads,
    picture: () => passes(pixels),
    copy: ({ pixels: image, toSource }, formats) => passes(image, toSource, formats),
    grey: () => (grey ??= greyPicture(pixels)),
  };
}

// pixels: {data: RGBA bytes, width, height}; prefer: MATRIX_FORMATS or LINEAR_FORMATS.
// -> {text, format, others} or null when the picture holds no readable code.
// Every read, of the picture or of a copy, passes the same checks: retries find more codes, never
// looser ones.
export async function readCode(pixels, prefer) {
  if (!moduleReady) throw new Error('the code reader module is not set');
  const session = readingSession(pixels);
  let codes = await session.picture();
  // Codes seen but not decoded: cut out, turned straight and enlarged when small.
  const candidates = session.reads.filter((code) => code.error).slice(0, MAX_CANDIDATES);
  for (const candidate of candidates) {
    if (codes.length) break;
    codes = await session.copy(candidateCopy(session.grey(), candidate.position), [candidate.symbology]);
  }
  // Codes not even seen: the whole picture turned so that the scan lines follow the bars'
  // perpendicular, or else the long axis of the densest edges (the two differ on slanted photographs).
  const turns = [];
  if (!codes.length) {
    for (const angle of [dominantSkew(session.grey()), codeAxis(session.grey())]) {
      if (angle === null || Math.abs(angle) < MIN_STRAIGHTENED_SKEW) continue;
      if (turns.some((turn) => Math.abs(turn - angle) < MIN_STRAIGHTENED_SKEW)) continue;
      turns.push(angle);
    }
  }
  for (const angle of turns) {
    if (codes.length) break;
    codes = await session.copy(turnedPicture(session.grey(), angle));
  }
  codes = codes.filter((code) => !contradicted(code, session.reads));
  const picked = pickCode(codes, pixels.width, pixels.height, prefer);
  if (!picked) return null;
  return { ...printedCode(picked.code), others: picked.others };
}
