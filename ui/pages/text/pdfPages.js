// PDF documents as pictures: every page rendered large enough for recognition and encoded as JPEG
// the way pictures are stored, so that the page stores it as it is.
// pdf.js parses in its worker, served from the application's own pages (the page policy allows
// 'self' scripts); its character maps, standard fonts and image decoders are served from /pdfjs/.
// The text page imports this module on its first PDF, so pdf.js is not loaded with the window.
import { GlobalWorkerOptions, getDocument } from 'pdfjs-dist/build/pdf.mjs';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';
import { base64ToBytes } from '../../core/bytes.js';
import { MAX_SIDE, TARGET_SIDE } from '../../core/image.js';
import { encodeCanvas } from '../../core/scaleImage.js';

GlobalWorkerOptions.workerSrc = workerUrl;

// Document options: no compiled font code, no scripts, nothing fetched but our own assets.
export const PDF_OPTIONS = Object.freeze({
  isEvalSupported: false,
  enableXfa: false,
  cMapUrl: '/pdfjs/cmaps/',
  cMapPacked: true,
  standardFontDataUrl: '/pdfjs/standard_fonts/',
  wasmUrl: '/pdfjs/wasm/',
  iccUrl: '/pdfjs/iccs/',
});

// "report.v2.pdf", page 3 -> "report_v2_3.png" (the data is JPEG; the name keeps the old form).
export function pdfPageName(pdfName, pageNumber) {
  const text = String(pdfName ?? '');
  const dot = text.lastIndexOf('.');
  const base = dot < 0 ? text : text.slice(0, dot);
  return `${[...base.split('.'), pageNumber].join('_')}.png`;
}

export function pdfBytes(dataUrl) {
  const text = String(dataUrl);
  return base64ToBytes(text.slice(text.indexOf(',') + 1));
}

// The loading task of a document: `promise` gives the document (a wrong or missing password
// rejects with pdf.js's PasswordException), `destroy()` ends its worker side.
export function loadPdf(dataUrl, password = '') {
  return getDocument({ ...PDF_OPTIONS, data: pdfBytes(dataUrl), password });
}

// Pages render at 200 dpi, and small pages at least as large as a picture is stored (shorter side
// 1080). At the display's pixel ratio an A4 page is 595 x 842 pixels on a common screen (72 dpi),
// and even at a photo's stored size (about 130 dpi) body text comes out a few pixels high. On the
// bench's 20 pages (bench/text) the engine misread 8.7% of the characters at 72 dpi, up to half of
// a page, and 2.1% at 200 dpi.
const PAGE_DPI = 200;
// An A4 or Letter page at 200 dpi fits; a poster-sized page is rendered smaller, so that no page
// costs more memory than this (a canvas of 16 MiB while it renders).
const MAX_PAGE_PIXELS = 4200000;
const PAGE_QUALITY = 0.6; // as pictures are stored (compressImage)

// The scale of a page of width x height points (72 a inch).
export function pageScale(width, height) {
  const shorter = Math.min(width, height);
  const longer = Math.max(width, height);
  if (!(shorter > 0)) return 1;
  const wanted = Math.max(PAGE_DPI / 72, TARGET_SIDE / shorter);
  return Math.min(wanted, Math.sqrt(MAX_PAGE_PIXELS / (width * height)), MAX_SIDE / longer);
}

// Renders one page at `scale` -> {dataUrl, thumbUrl}: a JPEG encoded once at the stored pictures'
// quality and its tile's thumbnail (null when it could not be made beside it), encoded off the
// page's thread where the webview allows; the canvas is released afterwards.
export async function renderPage(page, scale) {
  const viewport = page.getViewport({ scale });
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.floor(viewport.width));
  canvas.height = Math.max(1, Math.floor(viewport.height));
  try {
    await page.render({ canvas, canvasContext: canvas.getContext('2d'), viewport }).promise;
    return await encodeCanvas(canvas, PAGE_QUALITY);
  } finally {
    page.cleanup();
    canvas.width = 0;
    canvas.height = 0;
  }
}

// Calls add({name, size, dataUrl, thumbUrl}) for every page in order, each awaited before the next page
// renders, so pages appear one after another and the window keeps answering in between.
export async function readPdfPages({ name, dataUrl, password, add }) {
  const task = loadPdf(dataUrl, password);
  try {
    const doc = await task.promise;
    if (doc.numPages < 1) throw new Error('The PDF file has no pages.');
    for (let number = 1; number <= doc.numPages; number++) {
      const page = await doc.getPage(number);
      const { width, height } = page.getViewport({ scale: 1 });
      const { dataUrl: pageUrl, thumbUrl } = await renderPage(page, pageScale(width, height));
      await add({ name: pdfPageName(name, number), size: pageUrl.length, dataUrl: pageUrl, thumbUrl });
    }
    return doc.numPages;
  } finally {
    await task.destroy();
  }
}
