import { describe, expect, test } from 'vitest';
import * as XLSX from '@e965/xlsx';
import { editorHtmlToText, latexCopyText, latexPreview, tableCopyText, tablePreview, textPreview } from './results.js';

const line = (words, extra = {}) => ({ words, location: { left: 0, top: 0, width: 10, height: 10 }, ...extra });

describe('text preview', () => {
  test('without composition every line without a break decision is its own paragraph, escaped', () => {
    const lines = [line('a < b & "c"'), line("it's")];
    expect(textPreview(lines, false)).toBe('<p>a &lt; b &amp; &quot;c&quot;</p><p>it&#039;s</p><p></p>');
  });

  test('a line with break false is joined to the next by its separator', () => {
    const lines = [line('one', { break: false, separator: '-' }), line('two', { break: true }), line('three')];
    expect(textPreview(lines, false)).toBe('<p>one-two</p><p>three</p><p></p>');
  });

  test('no result gives one empty paragraph', () => {
    expect(textPreview(null, true)).toBe('<p></p>');
  });

  test('composition regroups lines that the raw view shows one per paragraph', () => {
    const words = ['The quick brown fox jumps over', 'the lazy dog and keeps running', 'through the field until the end.'];
    const lines = words.map((w, i) => line(w, { location: { left: 10, top: 10 + i * 24, width: 300, height: 20 } }));
    const raw = textPreview(lines, false);
    const composed = textPreview(lines, true);
    expect(raw.match(/<\/p>/g)).toHaveLength(4);
    expect(composed.match(/<\/p>/g).length).toBeLessThan(4);
    expect(lines[0].break).toBeUndefined(); // the stored result is left as it was
  });
});

test.each([
  ['<p>a &amp; b</p><p>c<br>d</p>', 'a & b\nc\nd\n'],
  ['<p class="x">&lt;tag&gt; &le; &ge; &quot;q&quot; &#039;s&#039;</p>', '<tag> ≤ ≥ "q" \'s\'\n'],
  ['<p>two&nbsp; spaces &copy;</p>', 'two  spaces \n'],
  ['<p><br></p>', '\n\n'],
  // bold and italic runs typed with the editor's shortcuts keep only their text
  ['<p><strong>bold</strong> and <em class="x">it</em></p><p>x&lt;y</p>', 'bold and it\nx<y\n'],
  // a rich paste keeps its lines and loses every tag
  ['<ol><li>one</li><li class="ql-indent-1"><u>two</u></li></ol><ul><li>dot</li></ul><p>after</p>', 'one\ntwo\ndot\nafter\n'],
  ['<h1>Title</h1><blockquote>quoted</blockquote><pre class="ql-syntax" spellcheck="false">a\nb</pre>', 'Title\nquoted\na\nb\n'],
  ['<p><a href="https://x.test/?a>b" rel="noopener">link</a><img src="data:image/png;base64,AA=="> <s>x</s></p>', 'link x\n'],
])('editor html %j -> copy text', (html, text) => {
  expect(editorHtmlToText(html)).toBe(text);
});

function workbook(sheets) {
  const book = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets)) XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), name);
  return { base64: XLSX.write(book, { type: 'base64', bookType: 'xlsx' }) };
}

describe('table result', () => {
  const table = workbook({ First: [['a', '<b>'], [1, 2]], Second: [['x,y']] });

  test('preview: one table per sheet, cells escaped, no head element, each followed by an empty paragraph', () => {
    const html = tablePreview(table);
    expect(html.match(/<table/g)).toHaveLength(2);
    expect(html).not.toMatch(/<head/);
    expect(html).toContain('&lt;b&gt;');
    expect(html).not.toContain('<b>');
    expect(html.match(/<\/table>[\s\S]*?<p><\/p>/g)).toHaveLength(2);
  });

  test('copy text: CSV of each sheet followed by a line break', () => {
    expect(tableCopyText(table)).toBe('a,<b>\n1,2\n"x,y"\n');
  });

  test('no result shows and copies nothing', () => {
    expect(tablePreview(null)).toBe('');
    expect(tableCopyText({ base64: '' })).toBe('');
    // a reply that is not a workbook: the library would read it as a one-cell text sheet
    const notABook = { base64: Buffer.from('<img src=x onerror=alert(1)>').toString('base64') };
    expect(tablePreview(notABook)).toBe('');
    expect(tableCopyText(notABook)).toBe('');
  });
});

describe('formula result', () => {
  const result = {
    region: [
      { type: 'text', recog: { content: 'ifly-latex-begin  x^2 \n + 1 ifly-latex-end' } },
      { type: 'figure', recog: { content: 'ignored' } },
      { type: 'text', recog: { content: 'ifly-latex-begin \\frac{1}{ ifly-latex-end' } },
    ],
  };

  test('preview renders each text region with KaTeX and shows broken formulas as escaped text', () => {
    const html = latexPreview(result);
    const paragraphs = html.match(/<p>[\s\S]*?<\/p>(?=<p>|$)/g);
    expect(paragraphs).toHaveLength(2);
    expect(paragraphs[0]).toContain('class="katex"');
    expect(html).not.toContain('ignored');
    expect(paragraphs[1]).toBe('<p> \\frac{1}{ </p>');
  });

  test('copy text puts $ for the markers and collapses white space', () => {
    expect(latexCopyText(result)).toBe('$ x^2 + 1 $\n$ \\frac{1}{ $\n');
  });
});
