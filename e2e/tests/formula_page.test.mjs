// The formula page in the real main window against the stand-in services: pictures through the
// file dialog, a batch of three where the engine fails one (no toast), the rendered LaTeX copied
// with dollar signs, a formula KaTeX cannot render shown as text, and a refused ticket.
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { App, freshProfile } from '../lib/app.mjs';
import { waitFor } from '../lib/webdriver.mjs';
import { StandIn, signIn, USER, LIMITED_USER } from '../lib/standin.mjs';
import { answerOpen, click, openBoardPage, pressKey, toasts, untilState, windowShot } from '../lib/board.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const fixture = (name) => path.join(here, '../fixtures', name);
// Printed in a TeX font; the last one photographed-like (tilted, paper tone, noise, JPEG).
const PICTURES = [fixture('formula_ab42.png'), fixture('formula_mc2.png'), fixture('formula_y3x1_photo.jpg')];

const PAGE = `
  const find = (vm) => (vm.$options.name === 'LatexPage' ? vm : vm.$children.map(find).find(Boolean));
  const page = find(document.querySelector('#root').__vue__);`;
const STATE = `${PAGE}
  return {
    names: [...document.querySelectorAll('.board-tile .tile-name')].map((el) => el.textContent),
    statuses: page.imagesList.map((i) => i.status + (i.isSuccess ? '+' : '')),
    main: document.querySelector('.board-main-button').textContent.trim(),
    failed: [...document.querySelectorAll('.tile-failed')].map((el) => el.textContent.trim()),
    view: Boolean(document.querySelector('.result-overlay')),
    mask: Boolean(document.querySelector('.screen-mask')),
    katex: document.querySelectorAll('.formula-result .katex').length,
    tex: [...document.querySelectorAll('.formula-result p')].map((p) => (p.querySelector('annotation') || p).textContent.trim()),
  };`;

describe('formula page', () => {
  let app;
  let standin;
  const until = (check, what, timeout) => untilState(app, STATE, check, what, timeout);

  before(async () => {
    standin = await StandIn.start();
    app = await App.launch({ profile: freshProfile({ settings: { locale: 'en' } }) });
    await openBoardPage(app, '/image-to-latex', `${PAGE} return Boolean(page && page.itemHandler);`);
    await signIn(app, USER);
  });
  after(async () => {
    if (app) await app.close();
    if (standin) await standin.stop();
  });

  test('a batch of three where the engine fails one: no toast, one Failed picture; again, then rendered and copied', async () => {
    await answerOpen(app, PICTURES);
    await click(app, '.board-select');
    let s = await until((x) => x.names.length === 3, 'three pictures');
    assert.equal(s.main, 'Begin Convert');
    await windowShot(app, 'formula-page-board.png');

    await standin.control('fail', { engine: 'formula', code: 10029 });
    await click(app, '.board-main-button');
    s = await until((x) => x.statuses.every((st) => st.startsWith('solved')), 'batch finished');
    assert.deepEqual(s.failed, ['Failed']);
    assert.equal(s.statuses.filter((st) => st === 'solved+').length, 2);
    assert.deepEqual(await toasts(app), [], 'no toast inside a batch');
    assert.equal(s.main, 'Begin Convert');
    await windowShot(app, 'formula-page-one-failed.png');

    await click(app, '.board-main-button');
    s = await until((x) => x.main === 'Combine Results', 'all recognised');
    await click(app, '.board-main-button');
    s = await until((x) => x.view && x.tex.length === 3, 'combined result view');
    assert.equal(s.katex, 3, 'every formula rendered by KaTeX');
    // What the engine read, as LaTeX: letters, digits and the operators of the three pictures.
    // (listed by the number in their names: mc2, y3x1, ab42)
    assert.match(s.tex.join(' | '), /^E\s*=\s*mc2 \| y\s*=\s*3x\s*\+\s*1 \| a\s*\+\s*b\s*=\s*42$/);
    await windowShot(app, 'formula-page-result.png');

    await click(app, '[data-action="copy"]');
    await waitFor(async () => (await toasts(app)).includes('Copied'), { what: 'copied toast' });
    const copied = await app.invoke('main', 'clipboard|read_text');
    assert.equal(copied.ok, true);
    const lines = copied.value.split('\n');
    assert.equal(lines.length, 4);
    assert.equal(lines[3], '');
    // each region as the engine gave it, blanks collapsed, markers turned into dollar signs
    for (const line of lines.slice(0, 3)) assert.match(line, /^ ?\$ \S.* \$ ?$/);
    await pressKey(app, 'Escape');
    await until((x) => !x.view && !x.mask, 'view closed');
  });

  test('one picture at a time: a formula KaTeX cannot render is shown as its text; arrows move, Escape closes', async () => {
    await standin.control('canned', { engine: 'formula', result: { region: [{ type: 'text', recog: { content: ' ifly-latex-begin \\frac{1}{ <b>x</b> ifly-latex-end ' } }] } });
    try {
      await click(app, '.board-tile:nth-child(2) [data-action="reprocess"]');
      await click(app, '.board-tile:nth-child(2) [data-action="process"]');
      await until((x) => x.statuses[1] === 'solved+', 'second picture again');
    } finally {
      await standin.control('canned', { engine: 'formula', result: null });
    }
    await click(app, '.board-tile:nth-child(2) .tile-name');
    let s = await until((x) => x.view, 'single view');
    assert.deepEqual(s.tex, ['\\frac{1}{ <b>x</b>']);
    assert.equal(s.katex, 0);
    assert.equal(await app.run('main', 'return document.querySelectorAll(".formula-result b").length;'), 0, 'no markup from the engine');
    await windowShot(app, 'formula-page-unrenderable.png');
    await pressKey(app, 'ArrowLeft');
    s = await until((x) => x.katex === 1, 'previous picture');
    await pressKey(app, 'Escape');
    await until((x) => !x.view && !x.mask, 'view closed');
  });

  test('a refused ticket with reason "limited" shows the busy message and fails the picture', async () => {
    await signIn(app, LIMITED_USER);
    await click(app, '.board-tile:nth-child(1) [data-action="reprocess"]');
    await click(app, '.board-tile:nth-child(1) [data-action="process"]');
    const s = await until((x) => x.statuses[0] === 'solved', 'refused');
    assert.deepEqual(s.failed, ['Failed']);
    await waitFor(async () => (await toasts(app)).includes('The server is busy, please try again later'), { what: 'busy toast' });
    await windowShot(app, 'formula-page-limited.png');
  });
});
