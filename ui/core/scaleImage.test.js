import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The page-side path stands in for the real decoder, which jsdom lacks.
vi.mock('./image.js', async (original) => ({
  ...(await original()),
  compressImage: vi.fn(async (dataUrl) => `page:${dataUrl.slice(0, 15)}`),
}));

const PHOTO = `data:image/jpeg;base64,${'A'.repeat(40)}`;

// A worker that answers every message with reply(message), asynchronously like a real one.
function fakeWorker(reply, { throwOnPost = false } = {}) {
  const made = [];
  class FakeWorker {
    constructor() {
      this.messages = [];
      this.transfers = [];
      this.terminated = false;
      made.push(this);
    }
    postMessage(message, transfer) {
      if (throwOnPost) throw new DOMException('cannot clone', 'DataCloneError');
      this.messages.push(message);
      this.transfers.push(transfer);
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
  let thumbnailImage;
  let encodeCanvas;
  let compressImage;
  beforeEach(async () => {
    vi.resetModules();
    ({ scaleImage, thumbnailImage, encodeCanvas } = await import('./scaleImage.js'));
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
    expect(workers[0].messages[0]).toMatchObject({ kind: 'scale', dataUrl: PHOTO, quality: 0.6, width: 1080, height: 1080 });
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

  it('asks the worker for a tile thumbnail of at most 300 pixels a side, and gives none where it cannot make one', async () => {
    const workers = fakeWorker((m) => (m.dataUrl === PHOTO ? { dataUrl: 'data:image/jpeg;base64,thumb' } : { error: 'decode failed' }));
    await expect(thumbnailImage(PHOTO)).resolves.toBe('data:image/jpeg;base64,thumb');
    expect(workers[0].messages[0]).toMatchObject({ kind: 'thumbnail', dataUrl: PHOTO, side: 300 });
    await expect(thumbnailImage('data:image/jpeg;base64,broken')).resolves.toBeNull();
    await expect(thumbnailImage('data:image/svg+xml;base64,PHN2Zy8+')).resolves.toBeNull();
    expect(workers[0].messages).toHaveLength(2);
  });

  describe('encoding a rendered page', () => {
    const canvas = { toDataURL: vi.fn(() => 'data:image/jpeg;base64,onpage') };
    beforeEach(() => {
      canvas.toDataURL.mockClear();
      vi.stubGlobal(
        'createImageBitmap',
        vi.fn(async () => ({ bitmap: true })),
      );
    });

    it('hands a copy of the canvas to the worker, which encodes the page and its thumbnail', async () => {
      const workers = fakeWorker(() => ({ dataUrl: 'data:image/jpeg;base64,page', thumbUrl: 'data:image/jpeg;base64,t' }));
      await expect(encodeCanvas(canvas, 0.6)).resolves.toEqual({
        dataUrl: 'data:image/jpeg;base64,page',
        thumbUrl: 'data:image/jpeg;base64,t',
      });
      expect(workers[0].messages[0]).toMatchObject({ kind: 'encode', bitmap: { bitmap: true }, quality: 0.6, side: 300 });
      expect(workers[0].transfers[0]).toEqual([{ bitmap: true }]);
      expect(canvas.toDataURL).not.toHaveBeenCalled();
    });

    it.each([
      ['the worker fails', () => fakeWorker(() => ({ error: 'no memory' }))],
      ['there are no workers', () => vi.stubGlobal('Worker', undefined)],
      ['the bitmap cannot be passed on', () => fakeWorker(() => ({}), { throwOnPost: true })],
    ])('encodes on the page when %s', async (_, setUp) => {
      setUp();
      await expect(encodeCanvas(canvas, 0.6)).resolves.toEqual({ dataUrl: 'data:image/jpeg;base64,onpage', thumbUrl: null });
      expect(canvas.toDataURL).toHaveBeenCalledWith('image/jpeg', 0.6);
    });
  });
});
