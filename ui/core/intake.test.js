import { describe, it, expect, beforeAll, afterAll, beforeEach, vi } from 'vitest';
import { setHost } from './host.js';
import { setConfig } from './config.js';
import { setPageStore } from './pageStore.js';
import { createStore } from './store/index.js';
import { dispatchItems, handlePaste, handleDrop, readPathAsDataUrl, readFileAsDataUrl } from './intake.js';
import { createFakeHost } from '../tests/fakeHost.js';
import { startServer } from '../tests/standInServer.js';

const PNG = Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex');
let server;

beforeAll(async () => {
  server = await startServer((req) => {
    if (req.url.startsWith('/img/')) return { body: PNG, headers: { 'Content-Type': 'image/png' } };
    if (req.url === '/page') return { body: '<html></html>', headers: { 'Content-Type': 'text/html' } };
    return { status: 404, body: 'missing' };
  });
});
afterAll(() => server.close());

let fake;
beforeEach(() => {
  server.requests.length = 0;
  fake = createFakeHost({ label: 'settings' });
  setHost(fake);
  setConfig({ apiBase: 'http://127.0.0.1:9/api/' });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

const file = (name, type) => new File(['x'], name, { type });
const fileItem = (f) => ({ kind: 'file', type: f.type, value: f });
const textItem = (value, type = 'text/plain') => ({ kind: 'string', type, value });

// A page handler that refuses to grow beyond 50 items.
function pageHandler(page, listed = 0) {
  return {
    page,
    added: [],
    addFile: vi.fn(async function (f) {
      this.added.push(f.name);
    }),
    limit: vi.fn((n) => listed + n > 50),
  };
}

describe('dispatching files', () => {
  it('lets the limit refuse two images when 49 are listed', async () => {
    const h = pageHandler('home', 49);
    await dispatchItems([fileItem(file('a.png', 'image/png')), fileItem(file('b.png', 'image/png'))], h);
    expect(h.limit).toHaveBeenCalledWith(2);
    expect(h.added).toEqual([]);
  });

  it.each([
    ['home', ['doc.pdf']],
    ['latex', ['pic.jpg', 'pic2.gif']],
    ['excel', []], // only the first file counts there, and it is the PDF
  ])('on the %s page a PDF with images adds %j', async (page, expected) => {
    const h = pageHandler(page);
    const items = [
      fileItem(file('doc.pdf', 'application/pdf')),
      fileItem(file('pic.jpg', 'image/jpeg')),
      fileItem(file('other.pdf', 'application/pdf')),
      fileItem(file('pic2.gif', 'image/gif')),
      fileItem(file('notes.txt', 'text/plain')),
    ];
    await dispatchItems(items, h);
    expect(h.added).toEqual(expected);
  });

  it('adds only the first of three images on the table page without asking the limit', async () => {
    const h = pageHandler('excel', 50);
    await dispatchItems(
      ['1', '2', '3'].map((n) => fileItem(file(`${n}.png`, 'image/png'))),
      h,
    );
    expect(h.added).toEqual(['1.png']);
    expect(h.limit).not.toHaveBeenCalled();
  });
});

describe('dispatching addresses', () => {
  it('downloads each web image once and ignores data URLs and pages that are not images', async () => {
    const h = pageHandler('home');
    const a = `${server.origin}/img/a.png`;
    const html = `<img alt="x" src="${a}"><p><img src="data:image/png;base64,AAAA"></p><IMG data-src="x" src="${a}">`;
    await dispatchItems([textItem(html, 'text/html'), textItem(`${server.origin}/page`), textItem(a)], h);
    expect(h.limit).toHaveBeenCalledWith(2);
    expect(server.requests.map((r) => r.url)).toEqual(['/img/a.png', '/page']);
    expect(h.added).toEqual(['a.png']);
    expect(h.addFile.mock.calls[0][0].type).toBe('image/png');
  });

  it('goes on with the next address when one fails', async () => {
    const h = pageHandler('latex');
    await dispatchItems([textItem(`${server.origin}/nothing`), textItem(`${server.origin}/img/b.png`)], h);
    expect(h.added).toEqual(['b.png']);
    expect(console.error).toHaveBeenCalledWith('Failed to get image:', expect.anything());
  });

  it('takes only the first address on the table page', async () => {
    const h = pageHandler('excel');
    await dispatchItems([textItem(`${server.origin}/img/1.png`), textItem(`${server.origin}/img/2.png`)], h);
    expect(h.added).toEqual(['1.png']);
  });
});

// A clipboard or drop transfer as the browser hands it over.
function transfer(items) {
  return {
    items: items.map((i) =>
      i.kind === 'file'
        ? { kind: 'file', type: i.type, getAsFile: () => i.value }
        : { kind: i.kind, type: i.type, getAsString: (cb) => setTimeout(() => cb(i.value)) },
    ),
  };
}

describe('paste and drop', () => {
  it('feeds a paste to the page that owns paste, and ignores it without one', async () => {
    const store = createStore();
    setPageStore(store);
    const event = { clipboardData: transfer([fileItem(file('p.png', 'image/png')), { kind: 'other', type: '' }]) };
    await handlePaste(event);
    const h = pageHandler('home');
    store.commit('app/setOnPasteHandler', h);
    await handlePaste(event);
    expect(h.added).toEqual(['p.png']);
  });

  it('logs a failing page handler on drop', async () => {
    const h = pageHandler('home');
    h.addFile = vi.fn().mockRejectedValue(new Error('broken'));
    await handleDrop(h, { dataTransfer: transfer([fileItem(file('d.png', 'image/png'))]) });
    await handleDrop(null, { dataTransfer: transfer([]) });
    expect(console.error).toHaveBeenCalledWith('Drop handling failed:', expect.objectContaining({ message: 'broken' }));
  });
});

describe('reading files', () => {
  it('reads a path through the host, named by its last component', async () => {
    setHost(createFakeHost({ handlers: { read_file_dataurl: () => 'data:image/png;base64,AAAA' } }));
    expect(await readPathAsDataUrl('/home/me/Pictures/scan 1.png')).toEqual({
      name: 'scan 1.png',
      size: 26,
      dataUrl: 'data:image/png;base64,AAAA',
    });
  });

  it('reads a file object as a data URL', async () => {
    expect(await readFileAsDataUrl(new File(['hi'], 'a.txt', { type: 'text/plain' }))).toEqual({
      name: 'a.txt',
      size: 2,
      dataUrl: 'data:text/plain;base64,aGk=',
    });
  });
});
