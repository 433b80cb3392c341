// The text page's result HTML: one item's lines composed into paragraphs (always composed here),
// empty for an item without success; all items joined by a page-break element.
import { textPreview } from '../../core/board/results.js';

export const PAGE_BREAK = '<br name="page-break">';

export function resultHtml(item) {
  return item && item.isSuccess && Array.isArray(item.result) ? textPreview(item.result, true) : '';
}

export function combinedResultHtml(items) {
  return items.map(resultHtml).join(PAGE_BREAK);
}
