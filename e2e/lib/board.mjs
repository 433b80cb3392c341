// Driving the board pages of the main window: real clicks, the native open and save dialogs
// answered by the test, the toasts a page showed, and pictures of the window.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { mappedWindow, outDir } from './app.mjs';
import { sleep, waitFor } from './webdriver.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// In front of the bridge: the open and save dialogs answer window.__e2eOpen / __e2eSave (what the
// save dialog was asked is kept in window.__e2eSaveAsked), and every http|fetch reply is kept in
// window.__e2eFetched ({url, status, data}).
const BRIDGE = `(message, original) => {
  if (message.cmd === 'dialog|open') return Promise.resolve(window.__e2eOpen ?? null);
  if (message.cmd === 'dialog|save') {
    window.__e2eSaveAsked.push(message.args);
    return Promise.resolve(window.__e2eSave ?? null);
  }
  if (message.cmd !== 'http|fetch') return original(message);
  return original(message).then((reply) => {
    window.__e2eFetched.push({ url: message.args.url, status: reply.status, data: reply.data });
    return reply;
  });
}`;

// Every toast the page shows, with its type, in window.__e2eToasts.
const WATCH_TOASTS = `
  window.__e2eToasts = [];
  window.__e2eFetched = [];
  window.__e2eSaveAsked = [];
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node.classList && node.classList.contains('toast')) {
          window.__e2eToasts.push({ text: node.textContent.trim(), type: [...node.classList].find((c) => c.startsWith('toast-')) });
        }
      }
    }
  }).observe(document.body, { childList: true, subtree: true });`;

// Opens a page of the main window through its sidebar link and prepares the bridge and the toast
// record; the window gets a fixed size for the pictures.
export async function openBoardPage(app, link, ready) {
  await app.pageLoaded('main');
  await app.run('main', WATCH_TOASTS);
  await app.wrapBridge('main', BRIDGE);
  await moveBlankAside(app);
  await (await app.in('main')).setRect({ x: 0, y: 0, width: 1280, height: 860 });
  await click(app, `.sidebar-link[href="${link}"]`);
  await waitFor(() => app.run('main', ready), { what: `page ${link}` });
}

// A WebDriver click on the element (so it must be visible and not covered).
export async function click(app, css, label = 'main') {
  const session = await app.in(label);
  const found = await session.cmd('POST', '/element', { using: 'css selector', value: css });
  try {
    await session.cmd('POST', `/element/${found[ELEMENT]}/click`, {});
  } catch (err) {
    const over = await app.run(
      label,
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       const el = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
       return el ? el.outerHTML.slice(0, 200) : null;`,
      [css],
    );
    throw new Error(`${err.message} (${css} under ${over})`);
  }
}

// Waits until `check` holds for what the page script `state` returns (in the main window), and
// resolves that state.
export const untilState = (app, state, check, what, timeout = 90000) =>
  waitFor(
    async () => {
      const s = await app.run('main', state);
      return check(s) ? s : null;
    },
    { timeout, interval: 200, what },
  );

// Presses a key in the main window's page.
export const pressKey = (app, key) =>
  app.run('main', 'document.dispatchEvent(new KeyboardEvent("keydown", { key: arguments[0], bubbles: true }));', [key]);

export const answerOpen = (app, paths) => app.run('main', 'window.__e2eOpen = arguments[0];', [paths]);
export const answerSave = (app, file) => app.run('main', 'window.__e2eSave = arguments[0];', [file]);
export const toasts = (app) => app.run('main', 'return window.__e2eToasts.map((t) => t.text);');
export const fetched = (app) => app.run('main', 'return window.__e2eFetched;');
export const saveAsked = (app) => app.run('main', 'return window.__e2eSaveAsked;');

// A picture of one window, cut out of the virtual screen.
export async function windowShot(app, name, label = 'main') {
  // Fonts loaded and two frames painted, then a moment for the view to reach the screen.
  await (await app.in(label)).executeAsync(
    `const done = arguments[0];
     document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`,
  );
  await sleep(300);
  // The window's frame as the X server shows it: WebDriver's rectangle has the page's size at the
  // frame's corner, so a crop by it left the bottom of the page out (the title bar's height).
  const { frame } = await mappedWindow(app, label);
  fs.mkdirSync(outDir, { recursive: true });
  const file = path.join(outDir, name);
  execFileSync('import', ['-window', 'root', '-crop', `${frame.width}x${frame.height}+${frame.x}+${frame.y}`, '+repage', file]);
  return file;
}

// WebDriver's own blank window goes to the bottom-right corner of the virtual screen, where it
// covers none of the application's windows (there is no window manager to stack them).
async function moveBlankAside(app) {
  const known = new Set(Object.values(app.windows));
  for (const handle of await app.session.handles()) {
    if (known.has(handle)) continue;
    await app.session.switchTo(handle);
    await app.session.setRect({ x: 1500, y: 1000, width: 400, height: 300 });
  }
  app.current = null;
}
