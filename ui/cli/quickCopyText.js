// The text the quick window copies for a local engine document, worked out without a window.
// `vextral-desktop --ocr --format text` runs this module (built as dist/cli/quick-copy-text.js)
// in the host's JavaScript engine, so the command line composes with the very code the quick
// window uses. The steps after composition stand in for the editor round trip of the quick
// window (result HTML -> Quill -> editor HTML -> text -> trim); quickCopyText.test.js checks
// them against the real editor.
import * as local from '../recognition/providers/local.js';
import { composeParagraphs } from '../recognition/composer.js';

// Paragraphs as the result view builds them: a line whose break is true or undecided ends one;
// otherwise its separator joins it to the next line.
function paragraphsOf(lines) {
  const paragraphs = [];
  let current = '';
  for (const line of lines) {
    current += String(line.words ?? '');
    if (line.break === true || line.break === undefined || line.break === null) {
      paragraphs.push(current);
      current = '';
    } else {
      current += line.separator ?? '';
    }
  }
  paragraphs.push(current); // the view always ends with one more, empty, paragraph
  return paragraphs;
}

// What the editor keeps of one paragraph's text: its clipboard turns white space other than
// no-break spaces into blanks, collapses runs of blanks, drops one blank at each end of the
// block, then makes no-break spaces plain blanks. A blank-only text with a line break vanishes.
function asEditorKeepsIt(text) {
  if (text.trim().length === 0 && text.includes('\n')) return '';
  return text
    .replace(/[^\S\u00a0]/g, ' ')
    .replace(/ {2,}/g, ' ')
    .replace(/^ /, '')
    .replace(/ $/, '')
    .replace(/\u00a0/g, ' ');
}

// The editor's text of its paragraphs: an empty one is written "<p><br></p>", which reads back
// as two line breaks.
function editorText(paragraphs) {
  // The editor's document keeps no empty paragraph at its very end.
  const kept = paragraphs.length > 1 && paragraphs[paragraphs.length - 1] === '' ? paragraphs.slice(0, -1) : paragraphs;
  return kept.map((text) => (text === '' ? '\n\n' : `${text}\n`)).join('');
}

// engineOutput: the engine's JSON text as `local_ocr` answers it. compose: the quick window's
// paragraph composition switch (should_compose_text).
export function quickCopyText(engineOutput, compose = true) {
  const { result } = local.format({ result: local.parse(engineOutput) });
  const shown = compose ? composeParagraphs(result) : result;
  return editorText(paragraphsOf(shown).map(asEditorKeepsIt)).trim();
}
