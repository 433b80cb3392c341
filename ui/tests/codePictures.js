// The code pictures of ui/recognition/fixtures/codes/ as the page's canvas would give them, and the
// code reader's WebAssembly module loaded from node_modules (the page fetches it from its assets).
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import jpeg from 'jpeg-js';
import { useCodeReaderModule } from '../recognition/codeReader.js';

const require = createRequire(import.meta.url);
const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'recognition', 'fixtures', 'codes');

export const expectedCodes = JSON.parse(fs.readFileSync(path.join(FIXTURES, 'expected.json'), 'utf8'));

export const codePictureBytes = (name) => fs.readFileSync(path.join(FIXTURES, `${name}.jpg`));

// -> {data: RGBA bytes, width, height}, like a canvas's getImageData.
export function codePicturePixels(name) {
  const { data, width, height } = jpeg.decode(codePictureBytes(name), { useTArray: true, formatAsRGBA: true });
  return { data, width, height };
}

export function loadCodeReaderModule() {
  useCodeReaderModule({ wasmBinary: fs.readFileSync(require.resolve('zxing-wasm/reader/zxing_reader.wasm')) });
}
