// Window drag regions with the real pointer: a press and move on the main window's sidebar moves
// the window; a press on a link inside it does not; a double click asks for the desktop's
// title-bar action. Xvfb runs no window manager, so the move is GDK's own emulation of one.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { App, freshProfile, mappedWindow } from '../lib/app.mjs';
import { waitFor } from '../lib/webdriver.mjs';
import { doubleClickAt, dragBy, moveDriverWindowAside, screenPoint } from '../lib/pointer.mjs';

// A page point where the region element itself (no child, no control) is hit.
const BARE_POINT = `
  const region = document.querySelector(arguments[0]);
  const r = region.getBoundingClientRect();
  for (let y = Math.floor(r.bottom) - 6; y > r.top; y -= 6)
    for (let x = Math.ceil(r.left) + 6; x < r.right; x += 12)
      if (document.elementFromPoint(x, y) === region) return { x, y };
  return null;`;
const CENTRE = `
  const r = document.querySelector(arguments[0]).getBoundingClientRect();
  return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`;

// Records the drag calls a page makes and how the host answers them.
const RECORD_DRAG_CALLS = `(message, original) => {
  const reply = original(message);
  if (message.cmd === 'window|start_drag' || message.cmd === 'window|title_bar_action') {
    const calls = (window.__e2eDragCalls = window.__e2eDragCalls || []);
    reply.then((value) => calls.push({ cmd: message.cmd, value }), (err) => calls.push({ cmd: message.cmd, error: err.message }));
  }
  return reply;
}`;

describe('window drag regions', () => {
  let app;
  const position = async (label) => {
    const { x, y } = await (await app.in(label)).rect();
    return { x, y };
  };
  const calls = (label) => app.run(label, 'return window.__e2eDragCalls || [];');
  const pagePoint = async (label, script, selector) => {
    const point = await waitFor(() => app.run(label, script, [selector]), { what: `point in ${selector}` });
    return screenPoint(app, label, point);
  };

  before(async () => {
    app = await App.launch({ profile: freshProfile({ settings: { locale: 'en' } }) });
    await app.pageLoaded('main');
    await waitFor(() => app.run('main', 'return document.querySelector(".sidebar") !== null;'), { what: 'sidebar' });
    await moveDriverWindowAside(app);
    await (await app.in('main')).setRect({ x: 40, y: 40 });
    await mappedWindow(app, 'main');
    await app.wrapBridge('main', RECORD_DRAG_CALLS);
  });
  after(async () => {
    if (app) await app.close();
  });

  test('pressing the sidebar and moving moves the main window with the pointer', async () => {
    const start = await position('main');
    const from = await pagePoint('main', BARE_POINT, '.sidebar');
    await dragBy(from, 160, 90);
    const moved = await waitFor(async () => {
      const now = await position('main');
      return now.x !== start.x ? now : null;
    }, { what: 'window moved' });
    assert.ok(Math.abs(moved.x - start.x - 160) <= 2 && Math.abs(moved.y - start.y - 90) <= 2, JSON.stringify({ start, moved }));
    assert.deepEqual(await calls('main'), [{ cmd: 'window|start_drag', value: true }]);
  });

  test('a press and move on a link inside the sidebar leaves the window where it is', async () => {
    const start = await position('main');
    const link = await pagePoint('main', CENTRE, '.sidebar-link[data-group="home"]');
    // A link dragged is the page's own drag and drop, which ends with "dragend" (a plain press
    // ends with "mouseup"). The page sees either only when no window move took the pointer: by
    // then any move the press could have started is over.
    await app.run('main', `window.__e2eUp = null;
      for (const name of ['mouseup', 'dragend'])
        window.addEventListener(name, () => { window.__e2eUp = window.__e2eUp || name; }, true);`);
    await dragBy(link, 120, 60);
    await waitFor(() => app.run('main', 'return window.__e2eUp;'), { what: 'release seen by the page' });
    assert.deepEqual(await position('main'), start);
    assert.deepEqual(await calls('main'), [{ cmd: 'window|start_drag', value: true }]);
  });

  test('a double click on a region asks for the title-bar action: maximise for main, none for settings', async () => {
    await doubleClickAt(await pagePoint('main', BARE_POINT, '.sidebar'));
    await waitFor(async () => (await calls('main')).length === 2, { what: 'title bar action' });
    assert.deepEqual((await calls('main'))[1], { cmd: 'window|title_bar_action', value: 'toggle-maximize' });

    await app.invoke('main', 'show_window', { label: 'settings' });
    await (await app.in('settings')).setRect({ x: 1000, y: 700 });
    await mappedWindow(app, 'settings');
    await app.wrapBridge('settings', RECORD_DRAG_CALLS);
    await doubleClickAt(await pagePoint('settings', BARE_POINT, '.settings-nav'));
    await waitFor(async () => (await calls('settings')).length === 1, { what: 'settings title bar action' });
    assert.deepEqual(await calls('settings'), [{ cmd: 'window|title_bar_action', value: 'none' }]);

    // The settings column moves its window too.
    const start = await position('settings');
    await dragBy(await pagePoint('settings', BARE_POINT, '.settings-nav'), -200, -100);
    await waitFor(async () => (await position('settings')).x !== start.x, { what: 'settings moved' });
    const moved = await position('settings');
    assert.ok(Math.abs(moved.x - start.x + 200) <= 2 && Math.abs(moved.y - start.y + 100) <= 2, JSON.stringify({ start, moved }));
  });
});
