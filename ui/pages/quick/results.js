// What the quick window's result pane shows for each class, and the text that copying and .txt
// export use. The conversions themselves are shared with the main-window pages.
import { escapeHtml } from '../../core/utils.js';
import { editorHtmlToText, textPreview } from '../../core/board/results.js';

// Tables and formulas bring large libraries (XLSX, KaTeX) that a text capture never needs: their
// views load once, when a result of their class is on its way (loadResultView), and a class whose
// view has not loaded shows and copies nothing.
const VIEW_MODULES = {
  table: () => import('../../core/board/tableResults.js'),
  latex: () => import('../../core/board/formulaResults.js'),
};
const views = {};
const loading = {};

export function loadResultView(imgClass) {
  const load = VIEW_MODULES[imgClass];
  if (!load) return Promise.resolve();
  if (!loading[imgClass]) {
    loading[imgClass] = load().then(
      (module) => {
        views[imgClass] = module;
      },
      (err) => {
        delete loading[imgClass]; // the next result tries again
        throw err;
      },
    );
  }
  return loading[imgClass];
}

export const qrcodeText = (result) => (result && result.data != null ? String(result.data) : '');
export const barcodeText = (result) =>
  result && result.codeResult && result.codeResult.code != null ? String(result.codeResult.code) : '';

// The result of a class through its view. The result is read first, whether the view is there or
// not, so that a page's computed preview follows the result that arrives with the view.
function viewed(page, imgClass, show) {
  const result = page[`${imgClass}Result`];
  return views[imgClass] ? show(views[imgClass], result) : '';
}

// The read-only preview of the non-text classes.
export function previewOf(imgClass, page) {
  switch (imgClass) {
    case 'table':
      return viewed(page, 'table', (view, result) => view.tablePreview(result));
    case 'latex':
      return viewed(page, 'latex', (view, result) => view.latexPreview(result));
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
      return viewed(page, 'table', (view, result) => view.tableCopyText(result));
    case 'latex':
      return viewed(page, 'latex', (view, result) => view.latexCopyText(result));
    case 'qrcode':
      return qrcodeText(page.qrcodeResult);
    case 'barcode':
      return barcodeText(page.barcodeResult);
    default:
      return editorHtmlToText(editorHtml);
  }
}
