// @vitest-environment node
// PDF reading with the real pdf.js (its legacy build under node, canvases from @napi-rs/canvas).
import { afterAll, describe, expect, test, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { GlobalWorkerOptions } from 'pdfjs-dist/build/pdf.mjs';
import { loadPdf, pdfPageName, readPdfPages } from './pdfPages.js';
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

describe('reading documents', () => {
  test('every page becomes a JPEG picture named after the document, in order', async () => {
    const added = [];
    const count = await readPdfPages({
      name: 'three.pages.pdf',
      dataUrl: fixture('three_pages.pdf'),
      password: '',
      scale: 1,
      add: async (record) => added.push(record),
    });
    expect(count).toBe(3);
    expect(added.map((r) => r.name)).toEqual(['three_pages_1.png', 'three_pages_2.png', 'three_pages_3.png']);
    for (const record of added) {
      expect(record.dataUrl).toMatch(/^data:image\/jpeg;base64,\/9j\//);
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
    await expect(readPdfPages({ name: 'x.pdf', dataUrl, scale: 1, add: (r) => added.push(r) })).rejects.toThrow(message);
    expect(added).toEqual([]);
  });

  test('a document that tries to run script through its font and its open action runs nothing', async () => {
    delete globalThis.__pdfScriptRan;
    const added = [];
    await readPdfPages({ name: 'script.pdf', dataUrl: fixture('script_font.pdf'), scale: 1, add: async (r) => added.push(r) });
    expect(added).toHaveLength(1);
    expect(globalThis.__pdfScriptRan).toBeUndefined();
  });
});
