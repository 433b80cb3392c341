// Result HTML and copy texts of recognised text lines, shared by the quick window and the
// main-window pages. Tables (tableResults.js) and formulas (formulaResults.js) live apart: their
// libraries are large and load only on the pages and at the moments that show them.
import { composeParagraphs } from '../../recognition/composer.js';
import { escapeHtml, unescapeHtml } from '../utils.js';

// Lines -> "<p>words</p><p>..." ; a line whose break is false is joined by its separator.
export function textPreview(lines, compose) {
  if (!lines) return '<p></p>';
  const shown = compose ? composeParagraphs(lines) : lines;
  let html = '<p>';
  for (const line of shown) {
    const ends = line.break === true || line.break === undefined || line.break === null;
    html += escapeHtml(line.words ?? '') + (ends ? '</p><p>' : (line.separator ?? ''));
  }
  return `${html}</p>`;
}

// Editor HTML -> plain text: paragraphs, list items, headings, quotes, code blocks and <br> end
// lines; every other tag (bold or italic runs, lists, links, pictures of a rich paste) is dropped,
// so only the text remains; known entities decoded. A tag's quoted attributes may hold ">". A
// non-breaking space (which the editor writes for runs of spaces) is kept as a space rather than
// dropped with the other unknown entities, so edited text does not lose its blanks.
const TAG = /<\/?[a-z][^\s/>]*(?:[^"'>]|"[^"]*"|'[^']*')*>/gi;
const LINE_END = /<\/(?:p|li|h[1-6]|blockquote|pre|div)\s*>|<br\b(?:[^"'>]|"[^"]*"|'[^']*')*>/gi;

export function editorHtmlToText(html) {
  const text = String(html ?? '')
    .replace(LINE_END, '\n')
    .replace(TAG, '')
    .replace(/&nbsp;/g, ' ');
  return unescapeHtml(text);
}
