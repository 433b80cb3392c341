// Paragraph composition of recognised lines: decides for every WordsLine whether a paragraph
// ends after it, gives each line its joining separator and uses full-width punctuation in
// Chinese and Japanese lines. Works on a deep copy; the caller's list is never changed.
import { franc } from 'franc-min';
import { distance } from './geometry.js';

const LANGS = {
  cmn: { separator: '', widthFactor: 2, symbolThreshold: 0.03, fullWidth: true },
  jpn: { separator: '', widthFactor: 2, symbolThreshold: 0.03, fullWidth: true },
  kor: { separator: ' ', widthFactor: 2, symbolThreshold: 0, fullWidth: false },
};
const OTHER = { separator: ' ', widthFactor: 6, symbolThreshold: 0, fullWidth: false };
const langInfo = (code) => LANGS[code] || OTHER;

const ENGINE_LANGS = { zh: 'cmn', ja: 'jpn', ko: 'kor' };

const FULL_WIDTH = {
  ',': '，',
  ';': '；',
  ':': '：',
  '?': '？',
  '!': '！',
  '…': '……',
  '-': '—',
  '~': '～',
  '(': '（',
  ')': '）',
};
const HALF_WIDTH_PUNCT = /[,;:?!…\-~()]/g;
const QUOTED = /["\u201c]([^"\u201c\u201d]+?)["\u201d]/g;
const PUNCT_RUN = /[,.;:?!…\-~()，。、；：？！—～（）]+/g;
const LEADING_IGNORED = /[\s([（]/g;
const NUMBERED_START = /^[0-9*·\u2160-\u2169]/;
const BULLET_START = /^[*·\u2160-\u2169]/;

export const FEW_CHARS_MAX = 12;
export const NUMBERED_SHARE = 0.7;
export const TITLE_SHARE = 0.6;

export function detectLang(text) {
  return franc(text, { minLength: 10 });
}

// Engine codes: the primary subtag decides, so "zh-CHS" counts as Chinese like "zh".
export function languageOf(line) {
  if (line.lang !== undefined && line.lang !== null && line.lang !== '') {
    const primary = String(line.lang).split(/[-_]/)[0].toLowerCase();
    return ENGINE_LANGS[primary] || 'en';
  }
  return detectLang(line.words || '');
}

export function normalisePunctuation(text) {
  return text.replace(HALF_WIDTH_PUNCT, (c) => FULL_WIDTH[c]).replace(QUOTED, '\u201c$1\u201d');
}

const startOf = (text) => text.replace(LEADING_IGNORED, '');

function corners(line) {
  if (Array.isArray(line.vertexes_location) && line.vertexes_location.length === 4) return line.vertexes_location;
  const { left, top, width, height } = line.location;
  return [
    { x: left, y: top },
    { x: left + width, y: top },
    { x: left + width, y: top + height },
    { x: left, y: top + height },
  ];
}

function prepare(source) {
  const lines = JSON.parse(JSON.stringify(source || []));
  const stats = {
    text: '',
    totalWidth: 0,
    totalChars: 0,
    maxWidth: 0,
    maxChars: 0,
    avgCharWidth: 0,
    lineCount: lines.length,
    paragraphCount: 0,
  };
  for (const line of lines) {
    line.lang = languageOf(line);
    const info = langInfo(line.lang);
    line.separator = info.separator;
    line.words = String(line.words ?? '');
    if (info.fullWidth) line.words = normalisePunctuation(line.words);
    if (!Array.isArray(line.breakReason)) line.breakReason = [];
    const width = Number(line.location?.width) || 0;
    stats.text += line.words;
    stats.totalWidth += width;
    stats.totalChars += line.words.length;
    stats.maxWidth = Math.max(stats.maxWidth, width);
    stats.maxChars = Math.max(stats.maxChars, line.words.length);
  }
  stats.avgCharWidth = stats.totalChars ? stats.totalWidth / stats.totalChars : 0;
  return { lines, stats };
}

function breakLine(line, reason) {
  line.break = true;
  line.breakReason.push(reason);
}

// The whole-text test that makes every line its own paragraph, or null.
function wholeTextReason(lines, stats) {
  const text = stats.text;
  if (text.length) {
    const runs = (text.match(PUNCT_RUN) || []).length;
    if (runs / text.length <= langInfo(detectLang(text.slice(0, 100))).symbolThreshold) return 'rect: hasFewSymbol';
  }
  if (stats.maxChars <= FEW_CHARS_MAX) return 'rect: lineWordsFewCount';
  const numbered = lines.filter((line) => NUMBERED_START.test(startOf(line.words))).length;
  if (numbered / lines.length > NUMBERED_SHARE) return 'rect: startWithNumAll';
  return null;
}

function decideLine(lines, index, stats) {
  const line = lines[index];
  const prev = index > 0 ? lines[index - 1] : null;
  const prevPrev = index > 1 ? lines[index - 2] : null;
  const prevOpen = prev !== null && prev.break !== true;

  if (line.break === true) line.breakReason.push('rect: regionBreak');
  if (prev && BULLET_START.test(startOf(line.words))) breakLine(prev, 'nextRect: startWithNum');
  if (index === 0 && stats.maxChars >= 1 && line.words.length / stats.maxChars < TITLE_SHARE) {
    breakLine(line, 'rect: firstLineBreak');
  }
  const threshold = langInfo(line.lang).widthFactor * stats.avgCharWidth;
  if (prevOpen) {
    const [lineTL, lineTR] = corners(line);
    const [, , prevBR, prevBL] = corners(prev);
    if (distance(lineTR, prevBR) >= threshold) {
      if (lineTR.x < prevBR.x) breakLine(line, 'rect: endDist');
      else breakLine(prev, 'nextRect: endDist');
    }
    if (distance(lineTL, prevBL) >= threshold) {
      if (lineTL.x > prevBL.x) breakLine(prev, 'nextRect: startDist');
      else if (prevPrev) breakLine(prevPrev, 'nextNextRect: startDist');
    }
  }
  if (line.break === undefined || line.break === null) line.break = false;
}

// -> { lines, stats }
export function composeWithStats(source) {
  const { lines, stats } = prepare(source);
  const undecided = lines.some((line) => line.break === undefined || line.break === null);
  if (undecided) {
    const reason = wholeTextReason(lines, stats);
    if (reason) {
      for (const line of lines) breakLine(line, reason);
    } else {
      for (let i = 0; i < lines.length; i++) decideLine(lines, i, stats);
    }
  }
  stats.paragraphCount = lines.filter((line) => line.break === true).length;
  return { lines, stats };
}

// The composed list: a line whose `break` is true ends a paragraph; otherwise its
// `separator` joins it to the next line.
export function composeParagraphs(source) {
  return composeWithStats(source).lines;
}

// The composed lines as text: paragraphs separated by a line feed.
export function composedText(lines) {
  return lines.map((line, i) => line.words + (i === lines.length - 1 ? '' : line.break ? '\n' : line.separator)).join('');
}
