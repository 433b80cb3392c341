// Result HTML and copy texts shared by the quick window and the main-window pages: text lines,
// the table service's workbook and the formula service's regions.
import katex from 'katex';
import { composeParagraphs } from '../../recognition/composer.js';
import { escapeHtml, unescapeHtml } from '../utils.js';
import { WorkbookError, workbookView } from './workbook.js';

const FORMULA_MARKERS = /ifly-latex-begin|ifly-latex-end/g;
const collapseSpaces = (text) => String(text).replace(/\s+/g, ' ');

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

// A reply that is not a workbook shows and copies nothing here; the table page says why.
function tableView(tableResult) {
  try {
    return workbookView(tableResult);
  } catch (err) {
    if (err instanceof WorkbookError) return { html: '', text: '' };
    throw err;
  }
}

// Every sheet as an HTML table of plain text cells, each followed by "<p></p>".
export function tablePreview(tableResult) {
  return tableView(tableResult).html;
}

// Every sheet as CSV followed by a line break.
export function tableCopyText(tableResult) {
  return tableView(tableResult).text;
}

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
