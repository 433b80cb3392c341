// What the quick window's result pane shows for each class, and the text that copying and .txt
// export use. The conversions themselves are shared with the main-window pages.
import { escapeHtml } from '../../core/utils.js';
import {
  editorHtmlToText,
  latexCopyText,
  latexPreview,
  tableCopyText,
  tablePreview,
  textPreview,
} from '../../core/board/results.js';

export const qrcodeText = (result) => (result && result.data != null ? String(result.data) : '');
export const barcodeText = (result) =>
  result && result.codeResult && result.codeResult.code != null ? String(result.codeResult.code) : '';

// The read-only preview of the non-text classes.
export function previewOf(imgClass, page) {
  switch (imgClass) {
    case 'table':
      return tablePreview(page.tableResult);
    case 'latex':
      return latexPreview(page.latexResult);
    case 'qrcode':
      return escapeHtml(qrcodeText(page.qrcodeResult));
    case 'barcode':
      return escapeHtml(barcodeText(page.barcodeResult));
    default:
      return textPreview(page.textResult, page.should_compose_text);
  }
}

// The copy text of a class; `editorHtml` is the text editor's current content.
export function copyTextOf(imgClass, page, editorHtml) {
  switch (imgClass) {
    case 'table':
      return tableCopyText(page.tableResult);
    case 'latex':
      return latexCopyText(page.latexResult);
    case 'qrcode':
      return qrcodeText(page.qrcodeResult);
    case 'barcode':
      return barcodeText(page.barcodeResult);
    default:
      return editorHtmlToText(editorHtml);
  }
}
