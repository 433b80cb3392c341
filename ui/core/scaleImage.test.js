import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The page-side path stands in for the real decoder, which jsdom lacks.
vi.mock('./image.js', async (original) => ({
  ...(await original()),
  compressImage: vi.fn(async (dataUrl) => `page:${dataUrl.slice(0, 15)}`),
}));

const PHOTO = `data:image/jpeg;base64,${'A'.repeat(40)}`;

// A worker that answers every message with reply(message), asynchronously like a real one.
function fakeWorker(reply) {
  const made = [];
  class FakeWorker {
    constructor() {
      this.messages = [];
      this.terminated = false;
      made.push(this);
    }
    postMessage(message) {
      this.messages.push(message);
      setTimeout(() => this.onmessage({ data: { id: message.id, ...reply(message) } }), 0);
    }
    terminate() {
      this.terminated = true;
    }
  }
  vi.stubGlobal('Worker', FakeWorker);
  return made;
}

describe('scaleImage', () => {
  let scaleImage;
  let compressImage;
  beforeEach(async () => {
    vi.resetModules();
    ({ scaleImage } = await import('./scaleImage.js'));
    ({ compressImage } = await import('./image.js'));
    compressImage.mockClear();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it.each([
    ['the worker result', () => ({ dataUrl: 'data:image/jpeg;base64,small' }), 'data:image/jpeg;base64,small', 0],
    ['the picture itself when the worker keeps it', () => ({ dataUrl: null }), PHOTO, 0],
    ['the page path when the worker cannot decode it', () => ({ error: 'decode failed' }), 'page:data:image/jpeg', 1],
    ['the page path when workers have no canvas', () => ({ error: 'none', unsupported: true }), 'page:data:image/jpeg', 1],
  ])('gives %s', async (_, reply, expected, pageCalls) => {
    const workers = fakeWorker(reply);
    await expect(scaleImage(PHOTO, 0.6, 1080, 1080)).resolves.toBe(expected);
    expect(workers[0].messages[0]).toMatchObject({ dataUrl: PHOTO, quality: 0.6, width: 1080, height: 1080 });
    expect(compressImage).toHaveBeenCalledTimes(pageCalls);
  });

  it('sends SVG and text data URLs to the page path, and nothing to a worker that has failed', async () => {
    const workers = fakeWorker(() => ({ error: 'none', unsupported: true }));
    await scaleImage('data:image/svg+xml;base64,PHN2Zy8+');
    await scaleImage('data:image/png,%89PNG');
    expect(workers).toHaveLength(0);
    await scaleImage(PHOTO);
    await scaleImage(PHOTO);
    expect(workers[0].messages).toHaveLength(1);
    expect(compressImage).toHaveBeenCalledTimes(4);
  });

  it('ends an idle worker and starts a new one for the next picture', async () => {
    vi.useFakeTimers();
    const workers = fakeWorker(() => ({ dataUrl: null }));
    const first = scaleImage(PHOTO);
    await vi.advanceTimersByTimeAsync(1);
    await first;
    await vi.advanceTimersByTimeAsync(10000);
    expect(workers[0].terminated).toBe(true);
    const second = scaleImage(PHOTO);
    await vi.advanceTimersByTimeAsync(1);
    await expect(second).resolves.toBe(PHOTO);
    expect(workers).toHaveLength(2);
  });
});
