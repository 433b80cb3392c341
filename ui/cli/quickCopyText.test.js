// The command line's text must be what the quick window copies: the same engine document goes
// through the real editor path (result HTML, Quill, editor HTML, text, trim) and through
// quickCopyText, and the two texts must be equal.
import { describe, expect, test } from 'vitest';
import Quill from 'quill';
import { quickCopyText } from './quickCopyText.js';
import { textPreview, editorHtmlToText } from '../core/board/results.js';
import * as local from '../recognition/providers/local.js';

// rows: [text, left, top, width, height]
const documentOf = (rows) =>
  JSON.stringify({
    lines: rows.map(([text, left, top, width, height]) => ({
      text,
      confidence: 0.9,
      boundingBox: [
        [left, top],
        [width, height],
      ],
    })),
    size: [800, 600],
  });

function copiedByQuickWindow(engineOutput, compose) {
  const lines = local.format({ result: local.parse(engineOutput) }).result;
  const host = document.createElement('div');
  document.body.appendChild(host);
  const quill = new Quill(host, { modules: { toolbar: false } });
  quill.setContents(quill.clipboard.convert({ html: textPreview(lines, compose) }), 'silent');
  const text = editorHtmlToText(quill.root.innerHTML).trim();
  host.remove();
  return text;
}

const prose = [
  ['A short title', 10, 10, 130, 20],
  ['The first line of a paragraph that wraps onto', 10, 40, 460, 20],
  ['the next line, where it ends with a full stop.', 10, 64, 462, 20],
  ['Another paragraph starts here, indented a lot', 70, 100, 400, 20],
  ['and runs on.', 10, 124, 120, 20],
];

const cases = {
  'English paragraphs and a title': prose,
  'Chinese lines with ASCII punctuation and quotes': [
    ['识别结果:这是第一行,包含"引号"和问号?', 10, 10, 420, 24],
    ['这是第二行文字,继续上一段的内容!', 10, 40, 400, 24],
  ],
  'runs of blanks, tabs and no-break spaces': [
    ['  Leading blanks and   inner    runs of them,  ', 10, 10, 470, 20],
    ['tabs\there\t\tand no-break\u00a0\u00a0spaces too.', 10, 34, 470, 20],
  ],
  'HTML-like text and entity names': [
    ['<b>bold</b> & "quoted" \'single\' &copy; &amp; text', 10, 10, 470, 20],
    ['a second line, long enough to be composed.', 10, 34, 470, 20],
  ],
  'empty and blank lines between short lines': [
    ['First line', 10, 10, 100, 20],
    ['', 10, 34, 10, 20],
    ['   ', 10, 58, 30, 20],
    ['Last line', 10, 82, 90, 20],
  ],
  'a line break inside a line': [
    ['one line\nwith a break inside, long enough', 10, 10, 400, 20],
    [' \n ', 10, 34, 40, 20],
  ],
  'no lines at all': [],
};

describe('quickCopyText', () => {
  for (const [name, rows] of Object.entries(cases)) {
    for (const compose of [true, false]) {
      test(`${name} (composition ${compose ? 'on' : 'off'})`, () => {
        const output = documentOf(rows);
        expect(quickCopyText(output, compose)).toBe(copiedByQuickWindow(output, compose));
      });
    }
  }

  test('composition joins wrapped lines into paragraphs', () => {
    expect(quickCopyText(documentOf(prose))).toBe(
      'A short title\nThe first line of a paragraph that wraps onto the next line, where it ends with a full stop.\n' +
        'Another paragraph starts here, indented a lot and runs on.',
    );
    expect(quickCopyText(documentOf(prose), false).split('\n')).toHaveLength(5);
  });

  test('a document without lines is the engine error the page shows', () => {
    expect(() => quickCopyText('{"size":1}')).toThrow(/lines/);
    expect(() => quickCopyText('not json')).toThrow();
  });
});
