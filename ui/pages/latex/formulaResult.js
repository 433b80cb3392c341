// The formula page's result view of one picture or of all: every successful picture's formulas
// rendered with KaTeX, and the copy text with the service's markers turned into dollar signs.
// Pictures without success contribute nothing.
import { latexCopyText, latexPreview } from '../../core/board/formulaResults.js';

const succeeded = (items) => items.filter((item) => item && item.isSuccess);

export function formulaResultHtml(items) {
  return succeeded(items)
    .map((item) => latexPreview(item.result))
    .join('');
}

export function formulaCopyText(items) {
  return succeeded(items)
    .map((item) => latexCopyText(item.result))
    .join('');
}
