import { describe, expect, test } from 'vitest';
import { editorHtmlToText, textPreview } from './results.js';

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
