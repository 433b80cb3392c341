// The formula page wired to a stand-in host whose HTTP facility plays the cloud service and the
// formula engine: tickets, batches, the engine's replies and failures, the result view, copy and
// the supported-formula link.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { setHost } from '../../core/host.js';
import { createFakeHost, cloudReplies } from '../../tests/fakeHost.js';
import { findComponent, mountPageApp, flush } from '../../tests/mount.js';

// The test document has no canvas: compression hands the picture back unchanged.
vi.mock('../../core/image.js', async (importOriginal) => ({
  ...(await importOriginal()),
  compressImage: vi.fn(async (dataUrl) => dataUrl),
}));

vi.setConfig({ testTimeout: 60000 });

const picture = (n) => `data:image/png;base64,iVBORw0KGgo${'A'.repeat(n)}=`;
const ENGINE = 'http://engine.test/xunfei/formula';
const bytes = (value) => Buffer.from(JSON.stringify(value)).toString('base64');
const formula = (...contents) => ({ code: 0, data: { region: contents.map((content) => ({ type: 'text', recog: { content } })) } });

let app;
afterEach(() => {
  if (app) app.destroy();
  app = null;
  setHost(null);
  document.body.innerHTML = '';
});

// engine(body) -> {status?, reply} for the picture in the request body (its `data.image`).
async function mountLatex({ cloud = {}, engine = () => ({ reply: formula('x') }), handlers = {} } = {}) {
  const requests = { tickets: [], batches: [], engine: [] };
  const service = cloudReplies({
    'user/launch': { code: 1, data: {} },
    'sign/latex': (body) => {
      requests.tickets.push(body);
      return { code: 1, data: { engine: 'xunfei', url: ENGINE, headers: { Digest: body.digestBase64 } } };
    },
    'sign/batch/new': (body) => {
      requests.batches.push(body);
      return { code: 1, data: {} };
    },
    ...cloud,
  });
  const fake = createFakeHost({
    label: 'main',
    settings: { locale: 'en' },
    config: { formulaAppId: 'app01', formulaDocUrl: 'https://vendor.test/formulas' },
    handlers: {
      'http|fetch': async (args) => {
        if (!args.url.startsWith(ENGINE)) return service(args);
        const { type, payload } = args.body;
        const body = type === 'bytes' ? Buffer.from(payload, 'base64').toString('utf8') : payload;
        requests.engine.push({ headers: args.headers, body });
        const image = `data:image/png;base64,${JSON.parse(body).data.image.replace(/\r\n/g, '')}`;
        const { status = 200, reply } = await engine(image);
        return { status, statusText: '', headers: {}, data: bytes(reply) };
      },
      'dialog|message': () => null,
      'clipboard|write_text': () => null,
      'shell|open': () => null,
      ...handlers,
    },
  });
  setHost(fake);
  app = await mountPageApp('/image-to-latex');
  return { fake, page: findComponent(app.vm, 'LatexPage'), requests };
}

const until = async (check, rounds = 300) => {
  for (let i = 0; i < rounds && !check(); i++) await flush();
  expect(check()).toBe(true);
};
const $ = (selector) => app.el.querySelector(selector);
const $$ = (selector) => [...app.el.querySelectorAll(selector)];
const mainButton = () => $('.board-main-button');
const toasts = () => [...document.querySelectorAll('.notices .toast')].map((el) => el.textContent.trim());
const key = (name) => document.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true }));

async function withItems(page, count) {
  for (let n = 1; n <= count; n++) await page.addPicture({ name: `f${n}.png`, size: 1, dataUrl: picture(n) });
  await flush();
}

describe('board', () => {
  test('empty page: hints, inactive main button, paste owner; the supported-formula link opens the configured page', async () => {
    const { fake } = await mountLatex();
    const tips = $('.board-tips').textContent.replace(/\s+/g, ' ');
    expect(tips).toContain('Select Image / Drag Image to this area / Paste from clipboard');
    expect(tips).toContain('Maximum 50. Supported Image format: JPG/PNG/BMP/GIF/SVG');
    expect(mainButton().textContent.trim()).toBe('Begin Convert');
    expect(mainButton().disabled).toBe(true);
    expect(app.store.state.app.onPasteHandler).toMatchObject({ page: 'latex' });
    $('[data-link="supported-formula"]').click();
    await until(() => fake.called('shell|open').length === 1);
    expect(fake.called('shell|open')).toEqual([{ url: 'https://vendor.test/formulas' }]);
  });

  test('the same picture twice is one item; more than 50 are refused with a message', async () => {
    const { fake, page } = await mountLatex();
    await page.addPicture({ name: 'a.png', size: 1, dataUrl: picture(1) });
    await page.addPicture({ name: 'again.png', size: 1, dataUrl: picture(1) });
    expect(page.imagesCounts.all).toBe(1);
    for (let i = 2; i <= 49; i++) await page.addPicture({ name: `p${i}.png`, size: 1, dataUrl: picture(i) });
    expect(page.itemHandler.limit(2)).toBe(true);
    expect(fake.called('dialog|message').map((a) => a.message)).toEqual(['Maximum 50 pictures']);
    expect(page.itemHandler.limit(1)).toBe(false);
  });
});

describe('recognition', () => {
  test('a batch of three where one fails: one registration, the batch id on every ticket, no toast', async () => {
    const { page, requests } = await mountLatex({
      engine: (image) =>
        image === picture(2) ? { reply: { code: 10222, data: {} } } : { reply: formula('ifly-latex-begin a ifly-latex-end') },
    });
    await withItems(page, 3);
    mainButton().click();
    mainButton().click(); // a second click while the batch registers starts nothing more
    await until(() => page.imagesCounts.processing === 0 && requests.engine.length === 3);
    await flush();
    expect(requests.batches).toHaveLength(1);
    expect(requests.batches[0]).toMatchObject({ batchCount: 3 });
    expect(requests.batches[0].batchId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-/);
    expect(requests.tickets.map((t) => t.batchId)).toEqual(Array(3).fill(requests.batches[0].batchId));
    expect(requests.tickets[0].digestBase64).toMatch(/^SHA-256=/);
    expect(toasts()).toEqual([]);
    expect($$('.tile-failed').map((el) => el.textContent.trim())).toEqual(['Failed']);
    expect(mainButton().textContent.trim()).toBe('Begin Convert');

    // the one left is recognised without a batch, and its failure is toasted
    mainButton().click();
    await until(() => toasts().length === 1);
    expect(toasts()).toEqual(['上传数据超过最大限制']);
    expect(requests.batches).toHaveLength(1);
    expect(requests.tickets[3]).not.toHaveProperty('batchId');
  });

  test('a refused ticket with reason "limited" shows the busy message; another refusal its own text', async () => {
    let reply = { code: 0, msg: '识别次数已用完', data: { reason: 'limited' } };
    const { page, requests } = await mountLatex({ cloud: { 'sign/latex': () => reply } });
    await withItems(page, 1);
    $('.board-tile [data-action="process"]').click();
    await until(() => toasts().length === 1);
    expect(toasts()).toEqual(['The server is busy, please try again later']);
    expect(requests.engine).toEqual([]);
    reply = { code: 0, msg: 'no formula service today', data: {} };
    $('.board-tile [data-action="reprocess"]').click();
    await flush();
    $('.board-tile [data-action="process"]').click();
    await until(() => toasts().includes('no formula service today'));
  });

  test('an engine status other than 200 shows the page message; a refused batch recognises nothing', async () => {
    const { page, requests } = await mountLatex({
      engine: () => ({ status: 502, reply: { message: 'bad gateway' } }),
      cloud: { 'sign/batch/new': { code: 0, msg: 'batch refused', data: { reason: 'limited' } } },
    });
    await withItems(page, 1);
    await page.recognizeOne(page.imagesList[0].hash);
    await until(() => toasts().includes('Request failed, please try later.'));
    await withItems(page, 2);
    mainButton().click();
    await until(() => toasts().includes('The server is busy, please try again later'));
    expect(requests.tickets).toHaveLength(1);
    expect(page.imagesCounts.processing).toBe(0);
  });
});

describe('result view', () => {
  async function solved() {
    const contents = {
      [picture(1)]: ['ifly-latex-begin x^2 + y^2 ifly-latex-end'],
      [picture(2)]: ['E = mc^2', 'ifly-latex-begin \\frac{1}{ ifly-latex-end'],
    };
    const mounted = await mountLatex({ engine: (image) => ({ reply: formula(...contents[image]) }) });
    await withItems(mounted.page, 2);
    mainButton().click();
    await until(() => mounted.page.mainButtonState === 'result');
    return mounted;
  }
  const shownTex = () => $$('.formula-result p').map((p) => (p.querySelector('annotation') || p).textContent.trim());

  test('one picture: rendered formulas; arrows and keys move between pictures; Escape closes', async () => {
    await solved();
    $$('.board-tile')[0].click();
    await flush();
    expect(app.store.state.app.isScreenMaskShow).toBe(true);
    expect($$('.formula-result .katex')).toHaveLength(1);
    expect(shownTex()).toEqual(['x^2 + y^2']);
    expect($('[data-result="prev"]')).toBeNull();
    key('ArrowRight');
    await flush();
    // the second renders once, and its broken formula shows as text
    expect(shownTex()).toEqual(['E = mc^2', '\\frac{1}{']);
    expect($$('.formula-result .katex')).toHaveLength(1);
    expect($('[data-result="next"]')).toBeNull();
    key('ArrowLeft');
    await flush();
    expect(shownTex()).toEqual(['x^2 + y^2']);
    key('Escape');
    await flush();
    expect($('.result-overlay')).toBeNull();
    expect(app.store.state.app.isScreenMaskShow).toBe(false);
  });

  test('combined: all pictures in order; copy writes the formulas between dollar signs', async () => {
    const { fake } = await solved();
    expect(mainButton().textContent.trim()).toBe('Combine Results');
    mainButton().click();
    await flush();
    expect($$('.result-image')).toHaveLength(2);
    expect($('[data-result="next"]')).toBeNull();
    expect(shownTex()).toEqual(['x^2 + y^2', 'E = mc^2', '\\frac{1}{']);
    $('[data-action="copy"]').click();
    await until(() => toasts().includes('Copied'));
    expect(fake.called('clipboard|write_text')).toEqual([{ text: '$ x^2 + y^2 $\nE = mc^2\n$ \\frac{1}{ $\n' }]);
  });

  test('a refused clipboard is reported; a picture without success copies nothing', async () => {
    const { fake, page } = await mountLatex({
      engine: () => ({ reply: { code: 40304, data: {} } }),
      handlers: {
        'clipboard|write_text': () => {
          throw new Error('no clipboard');
        },
      },
    });
    await withItems(page, 1);
    await page.recognizeOne(page.imagesList[0].hash);
    $$('.board-tile')[0].click();
    await flush();
    expect($('.formula-result').innerHTML).toBe('');
    $('[data-action="copy"]').click();
    await flush();
    expect(fake.called('clipboard|write_text')).toEqual([]);
    page.showResult(null, [{ hash: 'h', name: 'n', dataUrl: picture(1), isSuccess: true, result: formula('a').data }]);
    await flush();
    $('[data-action="copy"]').click();
    await until(() => toasts().includes('Unsupport in this browser, please select to copy'));
  });
});
