// @vitest-environment node
// PDF reading with the real pdf.js (its legacy build under node, canvases from @napi-rs/canvas).
import { afterAll, describe, expect, test, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { GlobalWorkerOptions } from 'pdfjs-dist/build/pdf.mjs';
import { loadPdf, pageScale, pdfPageName, readPdfPages } from './pdfPages.js';
import { isEncryptedPdf } from '../../core/utils.js';

// Rendering real pages takes seconds on a busy machine (seven on a shared CI core).
vi.setConfig({ testTimeout: 60000 });

// Node 20 lacks Promise.withResolvers, which pdf.js 6 uses (the webview has it).
if (!Promise.withResolvers) {
  Promise.withResolvers = function withResolvers() {
    let resolve;
    let reject;
    const promise = new this((res, rej) => {
      resolve = res;
      reject = rej;
    });
    return { promise, resolve, reject };
  };
}
// ... nor ArrayBuffer.prototype.transferToFixedLength.
if (!ArrayBuffer.prototype.transferToFixedLength) {
  ArrayBuffer.prototype.transferToFixedLength = function transferToFixedLength(length = this.byteLength) {
    const copy = new ArrayBuffer(length);
    new Uint8Array(copy).set(new Uint8Array(this, 0, Math.min(length, this.byteLength)));
    return copy;
  };
}

const require = createRequire(import.meta.url);
GlobalWorkerOptions.workerSrc = require.resolve('pdfjs-dist/legacy/build/pdf.worker.mjs');

const fixture = (name) => `data:application/pdf;base64,${readFileSync(new URL(`./fixtures/${name}`, import.meta.url)).toString('base64')}`;
// Under node the document-wide canvas of the page is not there: pages render on @napi-rs/canvas.
const { createCanvas } = require('@napi-rs/canvas');
globalThis.document = { createElement: () => createCanvas(1, 1) };
afterAll(() => delete globalThis.document);

test.each([
  ['report.pdf', 1, 'report_1.png'],
  ['annual.report.v2.PDF', 12, 'annual_report_v2_12.png'],
  ['noextension', 3, 'noextension_3.png'],
  ['', 2, '_2.png'],
])('page names: %j page %i -> %j', (name, page, expected) => {
  expect(pdfPageName(name, page)).toBe(expected);
});

// Sizes in points -> the rendered picture's size in pixels.
test.each([
  ['A4 portrait at 200 dpi', [595.3, 841.9], [1653, 2338]],
  ['US Letter landscape at 200 dpi', [792, 612], [2200, 1700]],
  ['a small label is enlarged to the stored side', [144, 72], [2160, 1080]],
  ['an A0 poster is held to about four megapixels', [2384, 3370], [1723, 2436]],
  ['a long strip stays within the longest side', [100, 20000], [49, 9900]],
])('page render sizes: %s', (_, [width, height], expected) => {
  const scale = pageScale(width, height);
  expect([Math.floor(width * scale), Math.floor(height * scale)]).toEqual(expected);
});

// Width and height of a JPEG data URL, from its frame header.
function jpegSize(dataUrl) {
  const bytes = Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
  for (let at = 2; at < bytes.length; at += 2 + bytes.readUInt16BE(at + 2)) {
    if (bytes[at + 1] >= 0xc0 && bytes[at + 1] <= 0xc2) return [bytes.readUInt16BE(at + 7), bytes.readUInt16BE(at + 5)];
  }
  return null;
}

describe('reading documents', () => {
  test('every page becomes a JPEG picture named after the document, in order', async () => {
    const added = [];
    const count = await readPdfPages({
      name: 'three.pages.pdf',
      dataUrl: fixture('three_pages.pdf'),
      password: '',
      add: async (record) => added.push(record),
    });
    expect(count).toBe(3);
    expect(added.map((r) => r.name)).toEqual(['three_pages_1.png', 'three_pages_2.png', 'three_pages_3.png']);
    for (const record of added) {
      expect(record.dataUrl).toMatch(/^data:image\/jpeg;base64,\/9j\//);
      expect(jpegSize(record.dataUrl)).toEqual([1653, 2338]); // A4 at 200 dpi, not the 595 x 841 of 72 dpi
      expect(record.size).toBe(record.dataUrl.length);
    }
  });

  test('an encrypted document is recognised as such and opens only with its password', async () => {
    const locked = fixture('locked.pdf');
    expect(isEncryptedPdf(locked)).toBe(true);
    expect(isEncryptedPdf(fixture('three_pages.pdf'))).toBe(false);
    for (const [password, message] of [
      ['wrong', 'Incorrect Password'],
      ['', 'No password given'],
    ]) {
      const task = loadPdf(locked, password);
      await expect(task.promise).rejects.toMatchObject({ name: 'PasswordException', message });
      await task.destroy();
    }
    const task = loadPdf(locked, 'vextral-pw');
    expect((await task.promise).numPages).toBe(3);
    await task.destroy();
  });

  test.each([
    ['a damaged file', 'data:application/pdf;base64,JVBERi0xLjQKbm90IGEgcGRmCg==', /Invalid PDF structure/],
    ['an empty file', 'data:application/pdf;base64,', /empty/],
  ])('%s fails with a message and adds nothing', async (_, dataUrl, message) => {
    const added = [];
    await expect(readPdfPages({ name: 'x.pdf', dataUrl, add: (r) => added.push(r) })).rejects.toThrow(message);
    expect(added).toEqual([]);
  });

  test('a document that tries to run script through its font and its open action runs nothing', async () => {
    delete globalThis.__pdfScriptRan;
    const added = [];
    await readPdfPages({ name: 'script.pdf', dataUrl: fixture('script_font.pdf'), add: async (r) => added.push(r) });
    expect(added).toHaveLength(1);
    expect(globalThis.__pdfScriptRan).toBeUndefined();
  });
});
