import { describe, it, expect } from 'vitest';
import { composeWithStats, composeParagraphs, composedText, normalisePunctuation } from './composer.js';

// A line `chars` wide in 10-pixel characters, 20 pixels high, on row `row` (25 pixels apart).
function line(words, { row = 0, left = 0, width = words.length * 10, ...extra } = {}) {
  const top = row * 25;
  return {
    location: { left, top, width, height: 20 },
    words,
    vertexes_location: [
      { x: left, y: top },
      { x: left + width, y: top },
      { x: left + width, y: top + 20 },
      { x: left, y: top + 20 },
    ],
    breakReason: [],
    ...extra,
  };
}
const rows = (texts, options = {}) => texts.map((t, row) => line(t, { row, ...options }));
const SENTENCE = 'The quick brown fox, jumps over it.';
const breaks = (lines) => lines.map((l) => l.break);
const reasons = (lines) => lines.map((l) => l.breakReason);

describe('paragraph composition', () => {
  it('composes an empty list to an empty list', () => {
    const { lines, stats } = composeWithStats([]);
    expect(lines).toEqual([]);
    expect(stats.paragraphCount).toBe(0);
    expect(stats.avgCharWidth).toBe(0);
  });

  it('leaves decided lines alone apart from language, separator and punctuation', () => {
    const input = [
      line('第一行:内容很长的一行文字', { lang: 'zh', break: false, breakReason: ['x'] }),
      line(SENTENCE, { row: 1, break: true }),
    ];
    const out = composeParagraphs(input);
    expect(breaks(out)).toEqual([false, true]);
    expect(reasons(out)).toEqual([['x'], []]);
    expect(out.map((l) => [l.lang, l.separator])).toEqual([
      ['cmn', ''],
      ['eng', ' '],
    ]);
    expect(out[0].words).toBe('第一行：内容很长的一行文字');
  });

  it('works on a copy', () => {
    const input = rows([SENTENCE, SENTENCE]);
    const before = JSON.stringify(input);
    const out = composeParagraphs(input);
    expect(JSON.stringify(input)).toBe(before);
    expect(out[0]).not.toBe(input[0]);
  });

  it.each([
    ['Latin text without punctuation', ['The quick brown fox jumps over', 'the lazy dog and runs away now'], 'rect: hasFewSymbol'],
    ['a longest line of 12 characters', ['Hello, world', 'Good, night.'], 'rect: lineWordsFewCount'],
    [
      'eight of ten lines starting with a digit, bracket or bullet',
      [
        '(1) First, item here.',
        '2. Second, item here.',
        '[3] Third, item here.',
        '4 Fourth, item here!',
        '（5）Fifth, item here.',
        '6 Sixth, item here.',
        '* Seventh, item here.',
        'Ⅷ Eighth, item here.',
        'Plain, line of text.',
        'Plain, line again..',
      ],
      'rect: startWithNumAll',
    ],
  ])('makes every line its own paragraph: %s', (_, texts, reason) => {
    const { lines, stats } = composeWithStats(rows(texts));
    expect(breaks(lines).every((b) => b === true)).toBe(true);
    expect(reasons(lines).every((r) => r.length === 1 && r[0] === reason)).toBe(true);
    expect(stats.paragraphCount).toBe(texts.length);
  });

  it.each([
    ['a longest line of 13 characters', ['Hello, worlds', 'Good, nights.']],
    [
      'seven of ten numbered lines',
      [...Array.from({ length: 7 }, (_, i) => `${i + 1}. Numbered, line.`), 'Plain, line one.', 'Plain, line two.', 'Plain, line six.'],
    ],
  ])('flows the lines on with %s', (_, texts) => {
    const lines = composeParagraphs(rows(texts));
    expect(lines.every((l) => l.break === false && l.breakReason.length === 0)).toBe(true);
  });

  it('ends a short first line on its own (title)', () => {
    const lines = composeParagraphs(rows(['Title', 'A paragraph, of twenty', 'goes on, for a while.']));
    expect(breaks(lines)).toEqual([true, false, false]);
    expect(lines[0].breakReason).toEqual(['rect: firstLineBreak']);
  });

  it('ends the paragraph before an indented line and again two lines later', () => {
    const input = [line(SENTENCE, { row: 0 }), line(SENTENCE.slice(8), { row: 1, left: 80, width: 270 }), line(SENTENCE, { row: 2 })];
    const lines = composeParagraphs(input);
    expect(breaks(lines)).toEqual([true, false, false]);
    expect(lines[0].breakReason).toEqual(['nextRect: startDist', 'nextNextRect: startDist']);
    expect(composedText(lines)).toBe(`${SENTENCE}\n${SENTENCE.slice(8)} ${SENTENCE}`);
  });

  it('ends a paragraph at a line that stops short, and before a longer line', () => {
    const input = [
      line(SENTENCE, { row: 0 }),
      line('jumps, over.', { row: 1 }),
      line(SENTENCE, { row: 2 }),
      line(SENTENCE, { row: 3, width: 500 }),
    ];
    const lines = composeParagraphs(input);
    expect(breaks(lines)).toEqual([false, true, true, false]);
    expect(reasons(lines)).toEqual([[], ['rect: endDist'], ['nextRect: endDist'], []]);
  });

  it('ends the paragraph before a bullet line and keeps region breaks', () => {
    const input = rows([SENTENCE, '· A bullet, point here.', SENTENCE], { width: 350 });
    input[2].break = true;
    const lines = composeParagraphs(input);
    expect(breaks(lines)).toEqual([true, false, true]);
    expect(reasons(lines)).toEqual([['nextRect: startWithNum'], [], ['rect: regionBreak']]);
  });

  it('gathers the statistics', () => {
    const { stats } = composeWithStats(rows(['Hello, world!!', 'Hi, there.']));
    expect(stats).toMatchObject({
      text: 'Hello, world!!Hi, there.',
      totalChars: 24,
      maxChars: 14,
      lineCount: 2,
      totalWidth: 240,
      maxWidth: 140,
      avgCharWidth: 10,
    });
  });
});

describe('languages and punctuation', () => {
  it.each([
    ['zh', 'cmn', ''],
    ['zh-CHS', 'cmn', ''],
    ['ja', 'jpn', ''],
    ['ko', 'kor', ' '],
    ['fr', 'en', ' '],
  ])('engine language %s counts as %s', (lang, code, separator) => {
    const [out] = composeParagraphs([line('短い', { lang, break: true })]);
    expect([out.lang, out.separator]).toEqual([code, separator]);
  });

  it('detects languages of lines without one; short texts are undetermined', () => {
    const out = composeParagraphs(
      rows([
        '这是一个用来测试语言检测的中文句子。',
        'これは日本語の文章です。言語を検出します。',
        '이것은 한국어 문장입니다. 언어를 감지합니다.',
        'short',
      ]),
    );
    expect(out.map((l) => l.lang)).toEqual(['cmn', 'jpn', 'kor', 'und']);
    expect(out.map((l) => l.separator)).toEqual(['', '', ' ', ' ']);
  });

  it('turns ASCII punctuation and quotes full-width in Chinese lines only', () => {
    const [zh, en] = composeParagraphs([
      line('他说:"你好",然后(笑)离开了... 真的?', { lang: 'zh', break: true }),
      line('He said: "hi", (ok)?', { lang: 'en', break: true }),
    ]);
    expect(zh.words).toBe('他说：“你好”，然后（笑）离开了... 真的？');
    expect(en.words).toBe('He said: "hi", (ok)?');
    expect(normalisePunctuation('a-b~c!d;e…f “g" "h”')).toBe('a—b～c！d；e……f “g” “h”');
  });
});
