import { describe, expect, test } from 'vitest';
import { formulaCopyText, formulaResultHtml } from './formulaResult.js';

const item = (contents, isSuccess = true) => ({
  isSuccess,
  result: isSuccess ? { region: contents.map((content) => ({ type: 'text', recog: { content } })) } : {},
});

describe('formula result view', () => {
  test('a content without markers renders as one formula and copies without dollar signs', () => {
    const one = [item(['E = mc^2'])];
    const html = formulaResultHtml(one);
    expect(html.match(/<p>/g)).toHaveLength(1);
    expect(html).toMatch(/^<p><span class="katex">/);
    expect(html).toContain('<annotation encoding="application/x-tex">E = mc^2</annotation>');
    expect(formulaCopyText(one)).toBe('E = mc^2\n');
  });

  test('markers: removed for display, dollar signs in the copy; white-space runs become one blank', () => {
    const mixed = [item(['Let\tifly-latex-begin  x_1 \n\n ifly-latex-end  be   real'])];
    expect(formulaResultHtml(mixed)).toContain('<annotation encoding="application/x-tex">Let x_1 be real</annotation>');
    expect(formulaCopyText(mixed)).toBe('Let $ x_1 $ be real\n');
  });

  test('a content KaTeX cannot render is shown as escaped text; its copy is the LaTeX as it came', () => {
    const broken = [item(['ifly-latex-begin \\frac{<b>1</b>}{ ifly-latex-end'])];
    expect(formulaResultHtml(broken)).toBe('<p> \\frac{&lt;b&gt;1&lt;/b&gt;}{ </p>');
    expect(formulaCopyText(broken)).toBe('$ \\frac{<b>1</b>}{ $\n');
  });

  test('all pictures in order, one paragraph and one line per region; failed pictures add nothing', () => {
    const items = [item(['a', 'b']), item([], false), item(['ifly-latex-begin c ifly-latex-end'])];
    expect(formulaResultHtml(items).match(/<p>/g)).toHaveLength(3);
    expect(formulaCopyText(items)).toBe('a\nb\n$ c $\n');
    expect(formulaResultHtml([item([], false)])).toBe('');
    expect(formulaCopyText([])).toBe('');
  });
});
