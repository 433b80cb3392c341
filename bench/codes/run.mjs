// Decoding benchmark: every picture of make_pictures.py read by the quick window's own reader
// module (ui/recognition/codeReader.js, zxing-wasm in node), with the same JPEG read in the same
// run by Debian's zxing-cpp command-line reader (ZXingReader) as the reference of this machine.
// A read counts as exact when the text (and, for pictures with several codes, the number of
// other codes) is what the picture holds; any other text is a wrong read; pictures with a wrong
// check digit or without a code must give nothing.
//   node bench/codes/run.mjs DIR        (DIR made by make_pictures.py; see run.sh)
// Exits non-zero when the page's reader falls under 98 % exact or reads anything wrongly.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { LINEAR_FORMATS, MATRIX_FORMATS, readCode, useCodeReaderModule } from '../../ui/recognition/codeReader.js';

const root = fileURLToPath(new URL('../../', import.meta.url));
const requireUi = createRequire(path.join(root, 'ui/package.json'));
const jpeg = requireUi('jpeg-js');
const dir = process.argv[2];
if (!dir) throw new Error('usage: node bench/codes/run.mjs DIR');
const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'manifest.json'), 'utf8'));
useCodeReaderModule({ wasmBinary: fs.readFileSync(requireUi.resolve('zxing-wasm/reader/zxing_reader.wasm')) });

const MATRIX = new Set(['QRCode', 'DataMatrix', 'Aztec', 'PDF417']);
const classOf = (item) => (item.format && !MATRIX.has(item.format) ? LINEAR_FORMATS : MATRIX_FORMATS);

// The reference: ZXingReader's blocks of `Text: "..."` lines, one per code found.
function reference(file) {
  const start = process.hrtime.bigint();
  let out = '';
  let crashed = false;
  try {
    out = execFileSync('ZXingReader', [file], { encoding: 'utf8', timeout: 30000, stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (err) {
    out = String(err.stdout || '');
    crashed = true;
  }
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  const texts = [...out.matchAll(/^Text:\s+"(.*)"$/gm)].map((m) => m[1]);
  return { texts, crashed, ms };
}

// right: the expected text; missed: nothing, or another code that really is in the picture (the
// middle one of several could not be read); wrong: any text the picture does not hold.
function judge(item, texts) {
  if (item.kind !== 'code') return texts.length ? 'wrong' : 'right';
  if (!texts.length) return 'missed';
  if (texts[0] === item.text) return 'right';
  return (item.texts || []).includes(texts[0]) ? 'missed' : 'wrong';
}

const rows = [];
const miscounted = [];
for (const item of manifest) {
  const file = path.join(dir, item.file);
  const pixels = jpeg.decode(fs.readFileSync(file), { useTArray: true, formatAsRGBA: true });
  const start = process.hrtime.bigint();
  const code = await readCode({ data: pixels.data, width: pixels.width, height: pixels.height }, classOf(item));
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  const ours = judge(item, code ? [code.text] : []);
  if (ours === 'right' && code && code.others !== item.others) miscounted.push(`${item.file}: ${code.others} others, ${item.others} in the picture`);
  const ref = reference(file);
  // The reference prints every code it finds; it has no notion of "nearest the centre".
  const refVerdict =
    item.kind === 'code' && ref.texts.includes(item.text) ? 'right' : judge(item, ref.crashed ? [] : ref.texts.slice(0, 1));
  rows.push({ item, ours, got: code ? code.text : null, ms, ref: ref.crashed && refVerdict !== 'right' ? 'crashed' : refVerdict, refMs: ref.ms });
}

const pct = (n, d) => (d ? `${((100 * n) / d).toFixed(1)} %` : '-');
function table(title, keyOf) {
  const groups = new Map();
  for (const row of rows) {
    const key = keyOf(row);
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(row);
  }
  console.log(`\n${title}`);
  console.log('group'.padEnd(22), 'n'.padStart(4), 'ours exact'.padStart(11), 'wrong'.padStart(6), 'ref exact'.padStart(10), 'wrong'.padStart(6), 'crash'.padStart(6));
  for (const [key, list] of groups) {
    const count = (field, value) => list.filter((r) => r[field] === value).length;
    console.log(
      String(key).padEnd(22),
      String(list.length).padStart(4),
      pct(count('ours', 'right'), list.length).padStart(11),
      String(count('ours', 'wrong')).padStart(6),
      pct(count('ref', 'right'), list.length).padStart(10),
      String(count('ref', 'wrong')).padStart(6),
      String(count('ref', 'crashed')).padStart(6),
    );
  }
}

table('by format (codes)', (r) => (r.item.kind === 'code' ? r.item.format : `(${r.item.kind})`));
table('by condition', (r) => `${r.item.kind} ${r.item.condition}`);
table('by generator', (r) => r.item.generator);

const failures = rows.filter((r) => r.ours !== 'right');
console.log(`\npictures the page's reader did not read exactly (${failures.length}):`);
for (const r of failures) console.log(`  ${r.item.file}: ${r.ours}, expected ${JSON.stringify(r.item.text)}, got ${JSON.stringify(r.got)}; reference ${r.ref}`);

console.log(`\nright code, other codes miscounted (${miscounted.length}):`);
for (const line of miscounted) console.log(`  ${line}`);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const oursMs = median(rows.map((r) => r.ms));
const refMs = median(rows.map((r) => r.refMs));
console.log(`\nmedian time per picture: page reader ${oursMs.toFixed(1)} ms, reference process ${refMs.toFixed(1)} ms (ratio ${(oursMs / refMs).toFixed(2)}; the reference includes its process start)`);
console.log(`slowest picture: ${Math.max(...rows.map((r) => r.ms)).toFixed(1)} ms`);

const all = rows.length;
const right = rows.filter((r) => r.ours === 'right').length;
const wrong = rows.filter((r) => r.ours === 'wrong').length;
const refRight = rows.filter((r) => r.ref === 'right').length;
console.log(`\nall ${all} pictures: page reader ${pct(right, all)} exact, ${wrong} wrong; reference ${pct(refRight, all)} exact, ${rows.filter((r) => r.ref === 'wrong').length} wrong`);
if (wrong > 0 || right / all < 0.98) {
  console.log('FAIL: the page reader must read at least 98 % exactly and nothing wrongly');
  process.exitCode = 1;
}
