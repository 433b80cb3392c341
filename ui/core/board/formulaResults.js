// The formula service's regions as the pages show and copy them. KaTeX comes with it: the quick
// window imports this module only when a formula result is to be shown.
import katex from 'katex';
import 'katex/dist/katex.min.css';
import { escapeHtml } from '../utils.js';

const FORMULA_MARKERS = /ifly-latex-begin|ifly-latex-end/g;
const collapseSpaces = (text) => String(text).replace(/\s+/g, ' ');

const textRegions = (latexResult) =>
  ((latexResult && latexResult.region) || []).filter((region) => region && region.type === 'text');
const contentOf = (region) => String((region.recog && region.recog.content) ?? '');

export function latexPreview(latexResult) {
  return textRegions(latexResult)
    .map((region) => {
      const content = collapseSpaces(contentOf(region).replace(FORMULA_MARKERS, ''));
      try {
        return `<p>${katex.renderToString(content, { displayMode: false, throwOnError: true })}</p>`;
      } catch {
        return `<p>${escapeHtml(content)}</p>`;
      }
    })
    .join('');
}

export function latexCopyText(latexResult) {
  return textRegions(latexResult)
    .map((region) => `${collapseSpaces(contentOf(region).replace(FORMULA_MARKERS, '$'))}\n`)
    .join('');
}
