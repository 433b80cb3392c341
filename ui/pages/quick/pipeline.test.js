import { describe, expect, test, vi } from 'vitest';
import { processImage } from './pipeline.js';

const ranked = (...labels) => labels.map((label, i) => ({ label, score: 1 - i / 10 }));

function setup(settings = {}, { labels = ranked('text'), failAt = null } = {}) {
  const page = {
    imgClass: 'text',
    imgDataUrl: 'data:image/png;base64,OLD',
    imgDataName: 'old.png',
    textResult: ['old'],
    tableResult: { base64: 'old' },
    latexResult: null,
    qrcodeResult: null,
    barcodeResult: null,
    isOcrProcessing: false,
    should_pop_window: false,
    should_parse_img_class: false,
    should_offline: false,
    should_copy_result: true,
    ...settings,
  };
  const fail = (step, value) => (failAt === step ? Promise.reject(new Error(`${step} failed`)) : Promise.resolve(value));
  const recognizer = (cls) => vi.fn(() => fail('recognize', { kind: cls }));
  const deps = {
    compress: vi.fn((dataUrl) => fail('compress', `${dataUrl}#small`)),
    resetView: vi.fn(),
    classify: vi.fn(() => fail('classify', labels)),
    popWindow: vi.fn(),
    recognizers: Object.fromEntries(['text', 'table', 'latex', 'qrcode', 'barcode'].map((c) => [c, recognizer(c)])),
    copyText: vi.fn(async (cls) => `  copy of ${cls}\n`),
    writeClipboard: vi.fn(),
    showError: vi.fn(),
  };
  return { page, deps };
}

const NEW = { name: 'screenshot_x.png', dataUrl: 'data:image/png;base64,NEW' };

describe('quick window run', () => {
  test('classification off: the selected class is kept; the compressed image is shown, recognised and copied trimmed', async () => {
    const { page, deps } = setup({ imgClass: 'barcode', should_pop_window: true });
    await processImage(page, deps, NEW);
    expect(deps.classify).not.toHaveBeenCalled();
    expect(deps.popWindow).toHaveBeenCalledTimes(1);
    expect(deps.recognizers.barcode).toHaveBeenCalledWith('data:image/png;base64,NEW#small');
    expect(page).toMatchObject({
      imgClass: 'barcode',
      imgDataUrl: 'data:image/png;base64,NEW#small',
      imgDataName: 'screenshot_x.png',
      textResult: null,
      tableResult: null,
      barcodeResult: { kind: 'barcode' },
      isOcrProcessing: false,
    });
    expect(deps.writeClipboard).toHaveBeenCalledWith('copy of barcode');
    expect(deps.resetView).toHaveBeenCalledTimes(1);
  });

  test('the window comes forward while the picture is recognised; the copy waits for both', async () => {
    const { page, deps } = setup({ should_pop_window: true });
    let shown;
    deps.popWindow = vi.fn(() => new Promise((resolve) => (shown = resolve)));
    const run = processImage(page, deps, NEW);
    await vi.waitFor(() => expect(deps.recognizers.text).toHaveBeenCalledTimes(1));
    expect(deps.popWindow).toHaveBeenCalledTimes(1);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(deps.writeClipboard).not.toHaveBeenCalled();
    shown();
    await run;
    expect(deps.writeClipboard).toHaveBeenCalledWith('copy of text');
  });

  test.each([
    [['qrcode', 'text'], 'qrcode'],
    [['idcardfg', 'qrcode'], 'text'],
    [['idcardbg', 'table'], 'text'],
    [['latex', 'text'], 'latex'],
    [[], 'text'],
  ])('classification on: ranking %j runs %s', async (labels, expected) => {
    const { page, deps } = setup({ imgClass: 'barcode', should_parse_img_class: true }, { labels: ranked(...labels) });
    await processImage(page, deps, NEW);
    expect(deps.classify).toHaveBeenCalledWith('data:image/png;base64,NEW#small');
    expect(page.imgClass).toBe(expected);
    expect(deps.recognizers[expected]).toHaveBeenCalledTimes(1);
  });

  test.each([
    ['table', 'table'],
    ['latex', 'text'],
    ['qrcode', 'qrcode'],
    ['nonsense', 'text'],
  ])('offline: selected %s runs %s', async (selected, expected) => {
    const { page, deps } = setup({ imgClass: selected, should_offline: true });
    await processImage(page, deps, NEW);
    expect(page.imgClass).toBe(expected);
    expect(deps.recognizers[expected]).toHaveBeenCalledTimes(1);
  });

  test.each([
    [true, 'data:image/png;base64,NEW', 'data:image/png;base64,NEW'],
    [true, 'data:image/jpeg;base64,NEW', 'data:image/jpeg;base64,NEW#small'],
    [false, 'data:image/png;base64,NEW', 'data:image/png;base64,NEW#small'],
  ])('offline %s: %s reaches the recogniser and the view as %s', async (offline, dataUrl, sent) => {
    const { page, deps } = setup({ should_offline: offline });
    await processImage(page, deps, { name: 'x', dataUrl });
    expect(deps.recognizers.text).toHaveBeenCalledWith(sent);
    expect(page.imgDataUrl).toBe(sent);
    expect(deps.compress).toHaveBeenCalledTimes(sent === dataUrl ? 0 : 1);
  });

  test('offline forcing also applies after a classification that names a cloud-only class', async () => {
    const { page, deps } = setup({ should_offline: true, should_parse_img_class: true }, { labels: ranked('latex') });
    await processImage(page, deps, NEW);
    expect(page.imgClass).toBe('text');
  });

  test('redo and class change neither compress again nor classify', async () => {
    const { page, deps } = setup({ imgClass: 'latex', should_parse_img_class: true }, { labels: ranked('qrcode') });
    await processImage(page, deps, { name: 'a.jpg', dataUrl: 'data:image/jpeg;base64,SHOWN', skipCompress: true, skipClassify: true });
    expect(deps.compress).not.toHaveBeenCalled();
    expect(deps.classify).not.toHaveBeenCalled();
    expect(deps.recognizers.latex).toHaveBeenCalledWith('data:image/jpeg;base64,SHOWN');
    expect(page.imgClass).toBe('latex');
  });

  test('automatic copy off writes nothing', async () => {
    const { page, deps } = setup({ should_copy_result: false });
    await processImage(page, deps, NEW);
    expect(deps.writeClipboard).not.toHaveBeenCalled();
  });

  test('a failed compression keeps the previous image and results', async () => {
    const { page, deps } = setup({}, { failAt: 'compress' });
    await processImage(page, deps, NEW);
    expect(page).toMatchObject({ imgDataUrl: 'data:image/png;base64,OLD', textResult: ['old'], isOcrProcessing: false });
    expect(deps.resetView).not.toHaveBeenCalled();
    expect(deps.showError).toHaveBeenCalledWith(expect.objectContaining({ message: 'compress failed' }));
  });

  test.each(['classify', 'recognize'])('a failed %s leaves the new image shown, the results cleared and nothing copied', async (step) => {
    const { page, deps } = setup({ should_parse_img_class: true }, { failAt: step });
    await processImage(page, deps, NEW);
    expect(page).toMatchObject({
      imgDataUrl: 'data:image/png;base64,NEW#small',
      textResult: null,
      tableResult: null,
      isOcrProcessing: false,
    });
    expect(deps.showError).toHaveBeenCalledWith(expect.objectContaining({ message: `${step} failed` }));
    expect(deps.writeClipboard).not.toHaveBeenCalled();
  });

  test('a result is set only once the view of its class has loaded; a view that fails to load fails the run', async () => {
    const { page, deps } = setup({ imgClass: 'table' });
    let release;
    deps.viewReady = vi.fn(() => new Promise((r) => (release = r)));
    const run = processImage(page, deps, NEW);
    await vi.waitFor(() => expect(deps.recognizers.table).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 0));
    expect(page.tableResult).toBeNull(); // recognised, but nothing could show it yet
    expect(deps.writeClipboard).not.toHaveBeenCalled();
    release();
    await run;
    expect(deps.viewReady).toHaveBeenCalledWith('table');
    expect(page.tableResult).toEqual({ kind: 'table' });
    expect(deps.writeClipboard).toHaveBeenCalledWith('copy of table');

    const failing = setup({ imgClass: 'latex' });
    failing.deps.viewReady = vi.fn(() => Promise.reject(new Error('chunk failed')));
    await processImage(failing.page, failing.deps, NEW);
    expect(failing.page.latexResult).toBeNull();
    expect(failing.deps.showError).toHaveBeenCalledWith(expect.objectContaining({ message: 'chunk failed' }));
    expect(failing.deps.writeClipboard).not.toHaveBeenCalled();
  });

  test('the spinner shows while the recogniser runs', async () => {
    const { page, deps } = setup();
    let seen = null;
    deps.recognizers.text = vi.fn(async () => {
      seen = page.isOcrProcessing;
      return [];
    });
    await processImage(page, deps, NEW);
    expect(seen).toBe(true);
    expect(page.isOcrProcessing).toBe(false);
  });
});
