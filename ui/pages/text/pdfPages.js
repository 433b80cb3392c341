// PDF documents as pictures: every page rendered at the display's pixel ratio and encoded as JPEG.
// pdf.js parses in its worker, served from the application's own pages (the page policy allows
// 'self' scripts); its character maps, standard fonts and image decoders are served from /pdfjs/.
import { GlobalWorkerOptions, getDocument } from 'pdfjs-dist/build/pdf.mjs';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';
import { base64ToBytes } from '../../core/bytes.js';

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

// Renders one page to a JPEG data URL at `scale`; the canvas is released afterwards.
export async function renderPage(page, scale) {
  const viewport = page.getViewport({ scale });
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.floor(viewport.width));
  canvas.height = Math.max(1, Math.floor(viewport.height));
  try {
    await page.render({ canvas, canvasContext: canvas.getContext('2d'), viewport }).promise;
    return canvas.toDataURL('image/jpeg', 1);
  } finally {
    page.cleanup();
    canvas.width = 0;
    canvas.height = 0;
  }
}

// Calls add({name, size, dataUrl}) for every page in order, each awaited before the next page
// renders, so pages appear one after another and the window keeps answering in between.
export async function readPdfPages({ name, dataUrl, password, scale, add }) {
  const task = loadPdf(dataUrl, password);
  try {
    const doc = await task.promise;
    if (doc.numPages < 1) throw new Error('The PDF file has no pages.');
    for (let number = 1; number <= doc.numPages; number++) {
      const page = await doc.getPage(number);
      const pageUrl = await renderPage(page, scale);
      await add({ name: pdfPageName(name, number), size: pageUrl.length, dataUrl: pageUrl });
    }
    return doc.numPages;
  } finally {
    await task.destroy();
  }
}
