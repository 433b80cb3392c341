import { describe, expect, test } from 'vitest';
import { latexCopyText, latexPreview } from './formulaResults.js';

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
