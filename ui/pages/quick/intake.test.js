import { describe, expect, test, vi } from 'vitest';
import { firstAcceptedFile, imageFromPasteItem, isOpenShortcut } from './intake.js';

const PNG_URL = 'data:image/png;base64,iVBORw0KGgo=';
const NAME = /^(paste_plain|paste_html|paste_image)_\d{8}_\d{6}_[0-9a-z]{8}\.(\w+)$/;

describe('paste items', () => {
  const fetched = new File(['x'], 'cat.png', { type: 'image/png' });

  test.each([
    ['plain text address', { kind: 'string', type: 'text/plain', value: 'https://img.test/cat.png' }, 'https://img.test/cat.png'],
    [
      'html image address with entities',
      {
        kind: 'string',
        type: 'text/html',
        value: '<div><img alt="x" src="https://img.test/a.png?x=1&amp;y=2"><img src="https://other.test/b.png"></div>',
      },
      'https://img.test/a.png?x=1&y=2',
    ],
  ])('%s is downloaded', async (_, item, url) => {
    const fetchImage = vi.fn(async () => fetched);
    expect(await imageFromPasteItem(item, fetchImage)).toEqual({ name: 'cat.png', file: fetched });
    expect(fetchImage).toHaveBeenCalledWith(url);
  });

  test.each([
    [{ kind: 'string', type: 'text/plain', value: PNG_URL }, 'paste_plain', 'png'],
    [{ kind: 'string', type: 'text/html', value: `<img src="${PNG_URL}">` }, 'paste_html', 'png'],
  ])('an image data URL in %j is taken with a generated name', async (item, prefix, ext) => {
    const image = await imageFromPasteItem(item, vi.fn());
    expect(image.dataUrl).toBe(PNG_URL);
    expect(image.name).toMatch(NAME);
    expect(image.name.match(NAME).slice(1)).toEqual([prefix, ext]);
  });

  test.each([
    ['shot.jpeg', 'jpeg'],
    ['clipboard', 'png'],
  ])('a pasted image file %j is named with its own extension (%s)', async (fileName, ext) => {
    const file = new File(['x'], fileName, { type: 'image/jpeg' });
    const image = await imageFromPasteItem({ kind: 'file', type: 'image/jpeg', value: file });
    expect(image.file).toBe(file);
    expect(image.name.match(NAME).slice(1)).toEqual(['paste_image', ext]);
  });

  test.each([
    [{ kind: 'string', type: 'text/plain', value: 'just words' }],
    [{ kind: 'string', type: 'text/plain', value: 'https://a.test/x y' }],
    [{ kind: 'string', type: 'text/html', value: '<p>no picture</p>' }],
    [{ kind: 'file', type: 'application/pdf', value: new File(['x'], 'a.pdf') }],
    [undefined],
  ])('%j is no image', async (item) => {
    const fetchImage = vi.fn();
    expect(await imageFromPasteItem(item, fetchImage)).toBeNull();
    expect(fetchImage).not.toHaveBeenCalled();
  });

  test('a failed download rejects for the caller to log', async () => {
    const item = { kind: 'string', type: 'text/plain', value: 'ftp://img.test/a.png' };
    await expect(imageFromPasteItem(item, () => Promise.reject(new Error('404')))).rejects.toThrow('404');
  });
});

test('drop takes the first file of an accepted type', () => {
  const pdf = new File(['x'], 'a.pdf', { type: 'application/pdf' });
  const webp = new File(['x'], 'a.webp', { type: 'image/webp' });
  const svg = new File(['x'], 'b.svg', { type: 'image/svg+xml' });
  expect(firstAcceptedFile([pdf, webp, svg])).toBe(svg);
  expect(firstAcceptedFile([pdf])).toBeNull();
});

test.each([
  [{ ctrlKey: true, key: 'o' }, false, true],
  [{ ctrlKey: true, key: 'O' }, false, true],
  [{ ctrlKey: true, shiftKey: true, key: 'O' }, false, false],
  [{ ctrlKey: true, altKey: true, key: 'o' }, false, false],
  [{ metaKey: true, key: 'o' }, false, false],
  [{ metaKey: true, key: 'o' }, true, true],
  [{ key: 'o' }, false, false],
])('open shortcut %j (mac %s) -> %s', (event, mac, expected) => {
  expect(isOpenShortcut(event, mac)).toBe(expected);
});
