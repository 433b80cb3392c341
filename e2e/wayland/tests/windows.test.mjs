// The permanent windows on Wayland: the compositor maps and unmaps them as the host shows, hides
// and closes them, and a shown window keeps its page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { App, freshProfile } from '../../lib/app.mjs';
import { sleep, waitFor } from '../../lib/webdriver.mjs';
import { compositorWindows, moveDriverWindowAway, screenshot } from '../session.mjs';

const PERMANENT = ['main', 'quick', 'settings'];

describe('windows on Wayland', () => {
  let app;
  before(async () => {
    app = await App.launch({ profile: freshProfile({ settings: { locale: 'en' } }) });
  });
  after(async () => {
    if (app) await app.close();
  });

  // The labels of the permanent windows the compositor shows, told apart by title (main and
  // quick share theirs, so a label stands for "one more window with this title").
  const TITLES = { main: 'Tessaly', quick: 'Tessaly', settings: 'Settings' };
  const onScreen = async () =>
    (await compositorWindows())
      .filter((w) => w.visible && Object.values(TITLES).includes(w.title))
      .map((w) => w.title)
      .sort()
      .join();
  const expect = (...labels) => labels.map((l) => TITLES[l]).sort().join();
  const until = (...labels) =>
    waitFor(async () => (await onScreen()) === expect(...labels), { what: `on screen: ${labels.join() || 'none'}` });

  test('at start the compositor shows the main window only', async () => {
    for (const label of PERMANENT) await app.pageLoaded(label);
    await until('main');
    assert.equal(await app.isVisible('quick'), false);
    assert.equal(await app.isVisible('settings'), false);
    await moveDriverWindowAway();
    await sleep(1000); // the page paints after the window is mapped
    await screenshot('windows-start.png');
  });

  test('show, hide and close: the compositor follows and the page stays', async () => {
    await app.invoke('main', 'window|hide', { label: 'main' });
    await until();
    for (const label of PERMANENT) {
      await app.run(label, 'window.__e2eMarker = arguments[0];', [label]);
      assert.deepEqual(await app.invoke('main', 'show_window', { label }), { ok: true, value: null });
      await until(label);
      assert.deepEqual(await app.invoke('main', 'window|hide', { label }), { ok: true, value: null });
      await until();
      // The close button's path: a close request hides the permanent windows.
      await app.invoke('main', 'show_window', { label });
      await until(label);
      assert.deepEqual(await app.invoke(label, 'window|close'), { ok: true, value: null });
      await until();
      assert.equal(await app.isVisible(label), false);
      await app.invoke('main', 'show_window', { label });
      await until(label);
      assert.equal(await app.run(label, 'return window.__e2eMarker;'), label, `${label} kept its page`);
      await app.invoke('main', 'window|hide', { label });
      await until();
    }
  });
});
