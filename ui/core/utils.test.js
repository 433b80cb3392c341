import { describe, it, expect } from 'vitest';
import {
  formatTime,
  makeExportFileName,
  escapeHtml,
  unescapeHtml,
  isUrl,
  htmlToText,
  formatYmd,
  wrapLines,
  randomInt,
  isImageDataUrl,
  isPdfDataUrl,
  isEncryptedPdf,
  makeImageName,
  nameFromUrl,
} from './utils.js';

const march3 = new Date(2024, 2, 3, 10, 20, 30); // a Sunday

describe('formatTime', () => {
  it.each([
    [march3, undefined, '2024-03-03 10:20:30'],
    [march3, '{yyyy}/{mm}/{dd} 周{a}', '2024/03/03 周日'],
    [march3.getTime(), '{h}:{i}:{s}', '10:20:30'],
    [Math.floor(march3.getTime() / 1000), '{y}{m}{d}', '20240303'], // ten digits: seconds
    [String(march3.getTime()), '{y}-{m}', '2024-03'],
    [new Date(2024, 0, 5, 1, 2, 3), '{m}{d}{h}{i}{s}', '0105010203'],
  ])('%s with %s', (time, pattern, expected) => {
    expect(formatTime(time, pattern)).toBe(expected);
  });

  it('returns nothing without a time', () => {
    expect(formatTime()).toBeUndefined();
  });
});

describe('makeExportFileName', () => {
  it.each([
    ['', 'scan', 'txt', '2024-03-03 10:20:30.txt'],
    ['{y}{m}{d}_{f}', 'scan', 'txt', '20240303_scan.txt'],
    ['{f}-{f}', 'a$&b', 'docx', 'a$&b-a$&b.docx'],
  ])('%j with %s', (pattern, base, ext, expected) => {
    expect(makeExportFileName(pattern, base, ext, march3)).toBe(expected);
  });
});

describe('html text helpers', () => {
  it('escapes and unescapes', () => {
    expect(escapeHtml(`<a href="x">Tom & 'Jerry'</a>`)).toBe('&lt;a href=&quot;x&quot;&gt;Tom &amp; &#039;Jerry&#039;&lt;/a&gt;');
    expect(unescapeHtml('&lt;b&gt; &le; &ge; &quot;&#039; &amp;lt; a&nbsp;b &copy;')).toBe(`<b> ≤ ≥ "' &lt; ab `);
  });

  it('renders a fragment to text without running its handlers', () => {
    window.__pwned = false;
    const text = htmlToText('<p>one <b>two</b></p><img src="x" onerror="window.__pwned = true"><script>window.__pwned=true</script>');
    expect(text).toContain('one two');
    expect(text).not.toContain('__pwned');
    expect(window.__pwned).toBe(false);
    expect(document.body.children).toHaveLength(0);
  });
});

describe('isUrl and data-URL tests', () => {
  it.each([
    ['https://a.b/c.png?x=1', true],
    ['ftp://host/file', true],
    ['http://', false],
    ['https://a b', false],
    ['https://a"b', false],
    ['see https://a.b', false],
    ['file:///etc/passwd', false],
  ])('isUrl(%j) is %s', (text, expected) => {
    expect(isUrl(text)).toBe(expected);
  });

  it.each([
    ['data:image/png;base64,iVBOR', true, false],
    ['data:image/svg+xml;base64,PHN2Zz4=', false, false],
    ['data:image/png;base64,abc"def', false, false],
    ['data:application/pdf;base64,JVBER', false, true],
    ['data:application/pdfx;base64,JVBER', false, false],
  ])('%s: image %s, pdf %s', (text, image, pdf) => {
    expect(isImageDataUrl(text)).toBe(image);
    expect(isPdfDataUrl(text)).toBe(pdf);
  });

  const pdf = (trailer) => `data:application/pdf;base64,${btoa(`%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n${trailer}\n%%EOF`)}`;
  it.each([
    ['trailer\n<< /Size 3 /Root 1 0 R /Encrypt 2 0 R >>', true],
    ['trailer\n<< /Size 3 /Root 1 0 R >>', false],
    ['', false],
  ])('isEncryptedPdf with %j', (trailer, expected) => {
    expect(isEncryptedPdf(pdf(trailer))).toBe(expected);
  });
});

describe('dates, wrapping and random numbers', () => {
  it('formats a local date', () => {
    expect(formatYmd(new Date(2024, 0, 9))).toBe('2024-01-09');
  });

  it.each([
    ['a'.repeat(80), 76, `${'a'.repeat(76)}\r\naaaa\r\n`],
    ['abcdef', 3, 'abc\r\ndef\r\n'],
    ['ab\ncd', 76, 'ab\r\n\r\ncd\r\n'],
    ['', 76, ''],
  ])('wraps %j at %i', (text, width, expected) => {
    expect(wrapLines(text, width)).toBe(expected);
  });

  it('refuses widths below 1', () => {
    expect(wrapLines('abc', 0)).toBe(false);
  });

  it('draws integers from both ends of the range', () => {
    const seen = new Set(Array.from({ length: 400 }, () => randomInt(3, 5)));
    expect([...seen].sort()).toEqual([3, 4, 5]);
  });
});

describe('generated names', () => {
  it('makes image names from a prefix, the time and eight random characters', () => {
    expect(makeImageName('screenshot', 'data:image/jpeg;base64,xx')).toMatch(/^screenshot_\d{8}_\d{6}_[0-9a-z]{8}\.jpeg$/);
    expect(makeImageName('', undefined)).toMatch(/^img_\d{8}_\d{6}_[0-9a-z]{8}\.png$/);
  });

  it.each([
    ['https://cdn.x.com/a/photo.jpg?w=100#top', 'image/jpeg', /^photo\.jpg$/],
    ['https://cdn.x.com/a/photo.JPG', 'image/jpeg', /^cdn_x_com_\d{8}_\d{6}_[0-9a-z]{8}\.jpeg$/],
    ['https://user@cdn.x.com:8080/img?id=3', 'image/webp; charset=binary', /^user_cdn_x_com_8080_\d{8}_\d{6}_[0-9a-z]{8}\.webp$/],
    [`https://x.com/${'a'.repeat(97)}.png`, 'image/png', /^x_com_\d{8}_\d{6}_[0-9a-z]{8}\.png$/],
  ])('nameFromUrl(%s)', (url, type, pattern) => {
    expect(nameFromUrl(url, type)).toMatch(pattern);
  });
});
