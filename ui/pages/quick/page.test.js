// The page wired to a stand-in host: events in, commands out, editor and selector state.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { setHost } from '../../core/host.js';
import { createFakeHost } from '../../tests/fakeHost.js';
import { mountPageApp, flush } from '../../tests/mount.js';
import { messages } from '../../locales/index.js';
import { routes } from '../../core/router.js';
import { MIRRORED_DEFAULTS, takeQuickSettingsAhead } from './settingsAhead.js';

// The test document has no canvas: compression hands the picture back unchanged, and the
// classifier is a stand-in whose answer each test sets.
const classifier = vi.hoisted(() => ({ labels: ['text'] }));
vi.mock('../../core/image.js', async (importOriginal) => ({
  ...(await importOriginal()),
  compressImage: vi.fn(async (dataUrl) => dataUrl),
  loadImage: vi.fn(async (dataUrl) => ({ dataUrl, img: {} })),
}));
vi.mock('../../recognition/imageClassifier.js', async (importOriginal) => ({
  ...(await importOriginal()),
  loadClassifier: vi.fn(async () => ({ stand: 'in' })),
  classifyImage: vi.fn(async () => classifier.labels.map((label, i) => ({ label, score: 1 - i / 10 }))),
}));

const PICTURE = 'data:image/png;base64,iVBORw0KGgo=';
const ENGINE_REPLY = JSON.stringify({
  lines: [
    {
      text: 'first <line>',
      confidence: 1,
      boundingBox: [
        [10, 10],
        [200, 20],
      ],
    },
    {
      text: 'second & last',
      confidence: 1,
      boundingBox: [
        [10, 300],
        [200, 20],
      ],
    },
  ],
  size: [400, 400],
});

// Each test mounts the whole page application with its editor: slow on a busy machine.
vi.setConfig({ testTimeout: 20000 });

let app;
afterEach(() => {
  if (app) app.destroy();
  app = null;
  setHost(null);
});

// `early(fake)` runs before the page is mounted.
async function mountQuick(settings, handlers = {}, early = () => {}) {
  const fake = createFakeHost({
    label: 'quick',
    settings: { should_pop_window: false, ...settings },
    handlers: { local_ocr: () => ENGINE_REPLY, ...handlers },
  });
  setHost(fake);
  early(fake);
  app = await mountPageApp('/quick');
  const page = app.el.querySelector('.quick-page').__vue__;
  await page.settingsReady;
  await page.modelReady;
  return { fake, page };
}

const until = async (check) => {
  for (let i = 0; i < 100 && !check(); i++) await flush();
  expect(check()).toBe(true);
};
const control = (name) => app.el.querySelector(`[data-control="${name}"]`);
const resultPane = () => app.el.querySelector('.result-pane').__vue__;

describe('quick page', () => {
  test('an offline screenshot with a formula selected runs the local engine as text, shows it and copies it trimmed', async () => {
    const { fake, page } = await mountQuick({ should_offline: true, should_compose_text: false, ocr_text_lang: 'en-US' });
    expect(Object.keys(page.imgClasses)).toEqual(['text', 'table', 'qrcode', 'barcode']);
    expect(app.store.state.app.isSidebarShow).toBe(false);
    page.imgClass = 'latex';
    fake.emit('vextral://screenshot', { data_url: PICTURE });
    await until(() => fake.called('clipboard|write_text').length === 1);

    expect(fake.called('local_ocr')).toEqual([{ lang: 'en-US', dataurl: PICTURE }]);
    expect(page.imgClass).toBe('text');
    expect(page.imgDataName).toMatch(/^screenshot_\d{8}_\d{6}_[0-9a-z]{8}\.png$/);
    const editor = app.el.querySelector('.ql-editor');
    expect([...editor.querySelectorAll('p')].map((p) => p.textContent)).toEqual(['first <line>', 'second & last']);
    expect(fake.called('clipboard|write_text')).toEqual([{ text: 'first <line>\nsecond & last' }]);
    expect(fake.called('set_tray_icon')).toEqual([{ isProcessing: true }, { isProcessing: false }]);
    expect(page.isOcrProcessing).toBe(false);
  });

  test('a screenshot sent while the page was still loading is recognised and copied once it listens', async () => {
    const { fake } = await mountQuick({ should_offline: true, should_compose_text: false }, {}, (early) =>
      early.emit('vextral://screenshot', { data_url: PICTURE }),
    );
    await until(() => fake.called('clipboard|write_text').length === 1);
    expect(fake.called('local_ocr')).toEqual([{ lang: 'zh-Hans,zh-Hant,en-US', dataurl: PICTURE }]);
    expect(fake.called('clipboard|write_text')).toEqual([{ text: 'first <line>\nsecond & last' }]);
  });

  test("the settings are read as the route's code starts to load, and only then", async () => {
    const fake = createFakeHost({ label: 'quick', settings: { should_offline: true } });
    setHost(fake);
    const loading = routes.find((route) => route.path === '/quick').component();
    // Asked before the page's code has loaded, not once it runs.
    const keys = fake.called('store|get').map(({ key }) => key);
    expect(keys).toEqual(Object.keys(MIRRORED_DEFAULTS));
    await loading;
    takeQuickSettingsAhead();

    const mounted = await mountQuick({ should_offline: true });
    const read = mounted.fake.called('store|get').map(({ key }) => key);
    expect(read).toEqual(expect.arrayContaining(['should_offline', 'ocr_text_lang']));
    expect(new Set(read).size).toBe(read.length); // the page took what was read, not read again
    expect(mounted.page.should_offline).toBe(true);
  });

  test('a screenshot held while the settings are still being read waits for them: offline stays offline', async () => {
    const later = (value) => new Promise((resolve) => setTimeout(() => resolve(value), 20));
    const { fake } = await mountQuick(
      { should_offline: true, should_compose_text: false },
      { 'store|get': ({ key }, host) => later(host.values.has(key) ? host.values.get(key) : null) },
      (early) => early.emit('vextral://screenshot', { data_url: PICTURE }),
    );
    await until(() => fake.called('clipboard|write_text').length === 1);
    expect(fake.called('local_ocr')).toEqual([{ lang: 'zh-Hans,zh-Hant,en-US', dataurl: PICTURE }]);
    expect(fake.called('http|fetch')).toEqual([]);
  });

  test('while the engine reads, the spinner turns one dot a step and is gone with the result', async () => {
    let answer;
    const { fake } = await mountQuick({ should_offline: true }, { local_ocr: () => new Promise((r) => (answer = r)) });
    fake.emit('vextral://screenshot', { data_url: PICTURE });
    await until(() => fake.called('local_ocr').length === 1);
    const spinner = app.el.querySelector('.result-spinner');
    const turns = new Set();
    for (let i = 0; i < 100 && turns.size < 2; i++) {
      await new Promise((r) => setTimeout(r, 20));
      turns.add(spinner.style.getPropertyValue('--board-spin'));
    }
    expect([...turns].filter(Boolean).every((turn) => /^(0|45|90|135|180|225|270|315)deg$/.test(turn))).toBe(true);
    expect(turns.size).toBeGreaterThan(1);
    answer(ENGINE_REPLY);
    await until(() => fake.called('clipboard|write_text').length === 1);
    await app.vm.$nextTick();
    expect(app.el.querySelector('.result-spinner')).toBeNull();
  });

  test('offline, the table class reads the picture with the local engine and shows, copies and exports the workbook', async () => {
    const XLSX = await import('@e965/xlsx');
    const book = XLSX.utils.book_new();
    const sheet = XLSX.utils.aoa_to_sheet([
      ['Fruit', 'Price'],
      ['Pears, green', 3],
    ]);
    sheet['!merges'] = [];
    XLSX.utils.book_append_sheet(book, sheet, 'Sheet1');
    const base64 = XLSX.write(book, { type: 'base64', bookType: 'xlsx' });
    const { fake, page } = await mountQuick(
      { should_offline: true, ocr_text_lang: 'en-US', export_file_name_format: '{f}' },
      { local_table: () => ({ base64 }), 'dialog|save': () => '/tmp/shot.xlsx', save_file_b64: () => null },
    );
    page.imgClass = 'table';
    fake.emit('vextral://choose_file', { data_url: PICTURE, file_path: '/home/u/shot.png' });
    await until(() => fake.called('clipboard|write_text').length === 1);

    expect(fake.called('local_table')).toEqual([{ lang: 'en-US', dataurl: PICTURE }]);
    expect(fake.called('local_ocr')).toEqual([]);
    expect(page.imgClass).toBe('table');
    await app.vm.$nextTick();
    const cells = [...app.el.querySelectorAll('.result-pane table tr')].map((tr) => [...tr.cells].map((td) => td.textContent));
    expect(cells).toEqual([
      ['Fruit', 'Price'],
      ['Pears, green', '3'],
    ]);
    expect(fake.called('clipboard|write_text')).toEqual([{ text: 'Fruit,Price\n"Pears, green",3' }]);

    control('export-xlsx').click();
    await until(() => fake.called('save_file_b64').length === 1);
    expect(fake.called('save_file_b64')).toEqual([{ file: '/tmp/shot.xlsx', b64: base64 }]);
  });

  test('classification on: an identity-card label recognises text; a class change re-runs without classifying', async () => {
    const imageClassifier = await import('../../recognition/imageClassifier.js');
    classifier.labels = ['idcardfg', 'qrcode'];
    const { fake, page } = await mountQuick({ should_offline: true, should_parse_img_class: true, should_copy_result: false });
    page.imgClass = 'barcode';
    fake.emit('vextral://choose_file', { data_url: PICTURE, file_path: '/home/u/scan.final.png' });
    await until(() => fake.called('local_ocr').length === 1);
    await until(() => !page.isOcrProcessing);
    expect(page.imgClass).toBe('text');
    expect(page.imgDataName).toBe('scan.final.png');
    expect(imageClassifier.classifyImage).toHaveBeenCalledTimes(1);

    page.imgClass = 'text';
    await page.rerun();
    expect(fake.called('local_ocr')).toHaveLength(2);
    expect(imageClassifier.classifyImage).toHaveBeenCalledTimes(1);
    expect(fake.called('clipboard|write_text')).toEqual([]);
  });

  test('the pin and image switches are saved and the window follows the pin', async () => {
    const { fake } = await mountQuick({});
    app.el.querySelector('[data-control="pin"]').click();
    app.el.querySelector('[data-control="toggle-image"]').click();
    await until(() => fake.called('window|set_always_on_top').length === 1);
    expect(fake.values.get('should_window_pin')).toBe(true);
    expect(fake.values.get('should_img_display')).toBe(false);
    expect(fake.called('window|set_always_on_top')).toEqual([{ label: undefined, value: true }]);
    await app.vm.$nextTick();
    expect(app.el.querySelector('.image-pane').style.display).toBe('none');
  });

  test('the image pane keeps its laid-out width from mount on; a pan starts on the image, not on the pane', async () => {
    vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockImplementation(function () {
      if (this.classList.contains('image-pane')) return 400;
      return this.classList.contains('result-pane') ? 430 : 0;
    });
    vi.spyOn(document.documentElement, 'clientWidth', 'get').mockReturnValue(850);
    const { fake, page } = await mountQuick({ should_offline: true });
    await app.vm.$nextTick();
    expect(app.el.querySelector('.image-pane').style.width).toBe('400px');
    expect(page.lastWidths).toEqual({ image: 400, result: 430 });

    fake.emit('vextral://screenshot', { data_url: PICTURE });
    await until(() => page.imgDataUrl === PICTURE && !page.isOcrProcessing);
    await app.vm.$nextTick();
    const press = (el, x) => el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, clientX: x, clientY: 5 }));
    const move = (x) => document.dispatchEvent(new MouseEvent('mousemove', { clientX: x, clientY: 5 }));
    const release = () => document.dispatchEvent(new MouseEvent('mouseup'));
    const image = app.el.querySelector('.image-view');
    press(app.el.querySelector('.image-stage'), 10);
    move(60);
    release();
    await app.vm.$nextTick();
    expect(image.style.transform).toMatch(/^translate\(0px, 0px\)/);
    press(image, 10);
    move(40);
    release();
    move(90);
    await app.vm.$nextTick();
    expect(image.style.transform).toMatch(/^translate\(30px, 0px\)/);
    // A zoomed, turned and panned picture is back to its plain view when it runs again.
    control('zoom-in').click();
    control('rotate-left').click();
    await app.vm.$nextTick();
    expect(image.style.transform).toBe('translate(30px, 0px) scale(1.1) rotate(-90deg)');
    await page.rerun();
    await app.vm.$nextTick();
    expect(image.style.transform).toBe('translate(0px, 0px) scale(1) rotate(0deg)');
    vi.restoreAllMocks();
  });

  test('offline mode on with formulas selected falls back to the first class still offered; tables stay', async () => {
    const { fake, page } = await mountQuick({ should_offline: false });
    for (const selected of ['table', 'latex', 'qrcode']) {
      page.imgClass = selected;
      await fake.invoke('store|set', { key: 'should_offline', value: true });
      await app.vm.$nextTick();
      const expected = selected === 'latex' ? 'text' : selected;
      expect(page.imgClass).toBe(expected);
      expect(app.el.querySelector('.class-selector input').value).toBe(page.imgClasses[expected]);
      await fake.invoke('store|set', { key: 'should_offline', value: false });
    }
  });

  test('choosing another class in the selector runs the shown picture again with it', async () => {
    const { fake, page } = await mountQuick(
      { should_offline: true, should_copy_result: false, ocr_text_lang: 'en-US' },
      { local_table: () => ({ base64: '' }) },
    );
    fake.emit('vextral://screenshot', { data_url: PICTURE });
    await until(() => fake.called('local_ocr').length === 1 && !page.isOcrProcessing);
    const option = [...document.querySelectorAll('.el-select-dropdown__item')].find(
      (li) => li.textContent.trim() === page.imgClasses.table,
    );
    option.click();
    await until(() => fake.called('local_table').length === 1 && !page.isOcrProcessing);
    expect(page.imgClass).toBe('table');
    expect(fake.called('local_table')).toEqual([{ lang: 'en-US', dataurl: PICTURE }]);
    expect(fake.called('local_ocr')).toHaveLength(1);
  });

  test('the classifier loads only once classification is switched on', async () => {
    const imageClassifier = await import('../../recognition/imageClassifier.js');
    imageClassifier.loadClassifier.mockClear();
    const { fake, page } = await mountQuick({ should_offline: true, should_parse_img_class: false });
    fake.emit('vextral://screenshot', { data_url: PICTURE });
    await until(() => fake.called('local_ocr').length === 1 && !page.isOcrProcessing);
    expect(imageClassifier.loadClassifier).not.toHaveBeenCalled();
    await fake.invoke('store|set', { key: 'should_parse_img_class', value: true });
    await until(() => imageClassifier.loadClassifier.mock.calls.length === 1);
    await until(() => page.model !== null);
  });

  test('a classifier that failed to load is loaded again by the next run; a second failure is shown translated', async () => {
    const imageClassifier = await import('../../recognition/imageClassifier.js');
    imageClassifier.loadClassifier.mockClear();
    imageClassifier.loadClassifier.mockRejectedValueOnce(new Error('model.json 404'));
    classifier.labels = ['text'];
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { fake, page } = await mountQuick(
      { should_offline: true, should_parse_img_class: true, should_copy_result: false, locale: 'zh' },
      { 'dialog|message': () => null },
    );
    expect(page.model).toBeNull();
    page.imgClass = 'barcode';
    fake.emit('vextral://screenshot', { data_url: PICTURE });
    await until(() => fake.called('local_ocr').length === 1 && !page.isOcrProcessing);
    expect(page.imgClass).toBe('text');
    expect(imageClassifier.loadClassifier).toHaveBeenCalledTimes(2);
    expect(fake.called('dialog|message')).toEqual([]);

    page.model = null;
    page.modelLoading = null;
    imageClassifier.loadClassifier.mockRejectedValueOnce(new Error('model.json 404'));
    fake.emit('vextral://screenshot', { data_url: PICTURE });
    await until(() => fake.called('dialog|message').length > 0);
    expect(fake.called('local_ocr')).toHaveLength(1);
    expect(fake.called('dialog|message')).toEqual([{ title: '', message: messages.zh.quick.ocr_err_classifier }]);
    vi.restoreAllMocks();
  });

  test('formatting pasted into the editor stays out of the copied and exported text', async () => {
    const { fake } = await mountQuick({}, { 'dialog|save': () => '/home/u/out.txt', save_file_b64: () => null });
    resultPane().quill.clipboard.dangerouslyPasteHTML(
      '<h2>Head</h2><ul><li><b>one</b> &amp; more</li><li><a href="https://x.test/?a>b">two</a></li></ul><p><i>end</i></p>',
    );
    const plain = 'Head\none & more\ntwo\nend\n';
    expect(resultPane().copyText('text')).toBe(plain);
    control('export-txt').click();
    await until(() => fake.called('save_file_b64').length === 1);
    expect(Buffer.from(fake.called('save_file_b64')[0].b64, 'base64').toString('utf8')).toBe(plain);
  });

  test('text export proposes the formatted name and writes the copy text as Base64; a cancelled dialog writes nothing', async () => {
    let answer = '/home/u/out.txt';
    const { fake, page } = await mountQuick(
      { export_file_name_format: '{f}_qr' },
      { 'dialog|save': () => answer, save_file_b64: () => null },
    );
    Object.assign(page, { imgClass: 'qrcode', imgDataName: 'scan.final.png', qrcodeResult: { data: ' Grüße ' } });
    await app.vm.$nextTick();
    control('export-txt').click();
    await until(() => fake.called('save_file_b64').length === 1);
    expect(fake.called('dialog|save')).toEqual([{ defaultPath: 'scan.final_qr.txt', filters: [{ name: '*', extensions: ['txt'] }] }]);
    expect(fake.called('save_file_b64')).toEqual([{ file: '/home/u/out.txt', b64: Buffer.from(' Grüße ').toString('base64') }]);
    answer = null;
    control('export-txt').click();
    await until(() => fake.called('dialog|save').length === 2);
    await flush();
    expect(fake.called('save_file_b64')).toHaveLength(1);
    page.qrcodeResult = null;
    await app.vm.$nextTick();
    control('export-txt').click();
    await flush();
    expect(fake.called('dialog|save')).toHaveLength(2);
  });
});
