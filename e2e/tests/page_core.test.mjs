// Page core in the real webview: the login form's single sign-in, the sidebar following
// should_offline, and image compression on real canvas-made pictures.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { App, freshProfile } from '../lib/app.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const uiCore = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui/core');
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const ENTER = '\uE007';

async function find(session, css) {
  const found = await session.cmd('POST', '/element', { using: 'css selector', value: css });
  return found[ELEMENT];
}

describe('page core', () => {
  let app;
  before(async () => {
    app = await App.launch({ profile: freshProfile({ settings: { locale: 'en' } }) });
  });
  after(async () => {
    if (app) await app.close();
  });

  test('login: Enter in the password field sends one sign-in and shows the spinner', async () => {
    const opened = await app.invoke('main', 'show_login_window', { section: 'login', service: '' });
    assert.deepEqual(opened, { ok: true, value: null });
    await app.refreshWindows(['main', 'settings', 'quick', 'login']);
    assert.match(await app.pageLoaded('login'), /^\/login\?section=login/);
    const session = await app.in('login');
    await waitFor(() => app.run('login', 'return document.querySelectorAll(".login-form input").length === 2;'),
      { what: 'login form' });
    assert.equal(await app.run('login', 'return document.querySelector(".login-spinner") === null;'), true);

    // Cloud requests from this page are recorded and left unanswered, so the sign-in stays in flight.
    await app.run('login', 'window.__e2eFetches = [];');
    await app.wrapBridge('login', `(message, original) => {
      if (message.cmd !== 'http|fetch') return original(message);
      window.__e2eFetches.push(message.args);
      return new Promise(() => {});
    }`);

    const user = await find(session, 'input[name=username]');
    const password = await find(session, 'input[name=password]');
    await session.cmd('POST', `/element/${user}/value`, { text: 'user@example.com' });
    // A second Enter and a click on the button while the first sign-in runs add nothing.
    await session.cmd('POST', `/element/${password}/value`, { text: `pw 1${ENTER}${ENTER}` });
    await session.cmd('POST', `/element/${await find(session, '.login-button')}/click`, {});

    const fetches = await waitFor(() => app.run('login', 'return window.__e2eFetches.length ? window.__e2eFetches : null;'),
      { what: 'sign-in request' });
    await new Promise((r) => setTimeout(r, 500)); // room for a wrong second request to show up
    const state = await app.run('login', `return {
      count: window.__e2eFetches.length,
      busy: document.querySelector('.login-button').getAttribute('aria-busy'),
      spinner: document.querySelector('.login-spinner') !== null };`);
    assert.deepEqual(state, { count: 1, busy: 'true', spinner: true });
    assert.match(fetches[0].url, /user\/login$/);
    assert.equal(fetches[0].method, 'POST');
    assert.ok(JSON.stringify(fetches[0].body).includes('user@example.com'), 'the account goes out as typed');
  });

  test('sidebar hides the formula link while should_offline is set; tables stay', async () => {
    const links = () => app.run('main', 'return [...document.querySelectorAll(".sidebar-link")].map((a) => a.dataset.group);');
    const expectLinks = (expected) => waitFor(async () => {
      const groups = await links();
      return JSON.stringify(groups) === JSON.stringify(expected) ? groups : null;
    }, { timeout: 2000, interval: 50, what: `sidebar links ${expected}` });

    await expectLinks(['home', 'latex', 'excel']);
    assert.deepEqual(await app.invoke('settings', 'store|set', { key: 'should_offline', value: true }), { ok: true, value: null });
    await expectLinks(['home', 'excel']);
    assert.deepEqual(await app.invoke('settings', 'store|set', { key: 'should_offline', value: false }), { ok: true, value: null });
    await expectLinks(['home', 'latex', 'excel']);
  });

  test('compressImage scales canvas-made pictures in the webview', async () => {
    // The module and its one import are loaded from source as blob modules in the main page.
    const bytesSrc = fs.readFileSync(path.join(uiCore, 'bytes.js'), 'utf8');
    const imageSrc = fs.readFileSync(path.join(uiCore, 'image.js'), 'utf8');
    const cases = [
      { w: 4000, h: 3000, out: [1440, 1080] },
      { w: 800, h: 3000, out: [800, 3000] },
      { w: 1080, h: 12000, out: [891, 9900] },
    ];
    const results = await (await app.in('main')).executeAsync(`
      const [bytesSrc, imageSrc, cases, done] = arguments;
      const moduleUrl = (src) => URL.createObjectURL(new Blob([src], { type: 'text/javascript' }));
      (async () => {
        const bytesUrl = moduleUrl(bytesSrc);
        const { compressImage } = await import(moduleUrl(imageSrc.replace("'./bytes.js'", JSON.stringify(bytesUrl))));
        const out = [];
        for (const { w, h } of cases) {
          const canvas = document.createElement('canvas');
          canvas.width = w;
          canvas.height = h;
          const ctx = canvas.getContext('2d');
          ctx.fillStyle = '#c33';
          ctx.fillRect(0, 0, w / 2, h / 2);
          const result = await compressImage(canvas.toDataURL('image/png'));
          const img = new Image();
          await new Promise((resolve, reject) => { img.onload = resolve; img.onerror = reject; img.src = result; });
          out.push({ type: result.slice(0, 15), size: [img.naturalWidth, img.naturalHeight] });
        }
        return out;
      })().then(done, (e) => done(String(e)));`, [bytesSrc, imageSrc, cases]);
    assert.deepEqual(results, cases.map((c) => ({ type: 'data:image/jpeg', size: c.out })));
  });

  test('a JPEG stored sideways with orientation 6 comes out of compressImage upright', async () => {
    const bytesSrc = fs.readFileSync(path.join(uiCore, 'bytes.js'), 'utf8');
    const imageSrc = fs.readFileSync(path.join(uiCore, 'image.js'), 'utf8');
    // Stored 400x200 with four coloured quarters; orientation 6 means "turn a quarter clockwise to
    // show", so upright it is 200x400 with green, red / yellow, blue from top left. A picture
    // turned the wrong way, mirrored, or turned twice (the webview's own EXIF handling on top of
    // ours) puts other colours in those corners.
    const result = await (await app.in('main')).executeAsync(`
      const [bytesSrc, imageSrc, done] = arguments;
      const moduleUrl = (src) => URL.createObjectURL(new Blob([src], { type: 'text/javascript' }));
      const load = (url) => new Promise((resolve, reject) => {
        const img = new Image();
        img.onload = () => resolve(img);
        img.onerror = reject;
        img.src = url;
      });
      (async () => {
        const bytesUrl = moduleUrl(bytesSrc);
        const { compressImage } = await import(moduleUrl(imageSrc.replace("'./bytes.js'", JSON.stringify(bytesUrl))));
        const stored = document.createElement('canvas');
        stored.width = 400;
        stored.height = 200;
        const ctx = stored.getContext('2d');
        [['#f00', 0, 0], ['#00f', 200, 0], ['#0f0', 0, 100], ['#ff0', 200, 100]].forEach(([colour, x, y]) => {
          ctx.fillStyle = colour;
          ctx.fillRect(x, y, 200, 100);
        });
        const jpeg = Uint8Array.from(atob(stored.toDataURL('image/jpeg', 0.95).split(',')[1]), (c) => c.charCodeAt(0));
        // An Exif segment (little-endian TIFF, one entry: orientation 6) right after the start marker.
        const tiff = [0x49, 0x49, 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0];
        const exif = [0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff];
        const app1 = [0xff, 0xe1, (exif.length + 2) >> 8, (exif.length + 2) & 0xff, ...exif];
        const sideways = new Uint8Array([0xff, 0xd8, ...app1, ...jpeg.slice(2)]);
        let text = '';
        sideways.forEach((b) => { text += String.fromCharCode(b); });
        const out = await load(await compressImage('data:image/jpeg;base64,' + btoa(text)));
        const canvas = document.createElement('canvas');
        canvas.width = out.naturalWidth;
        canvas.height = out.naturalHeight;
        const c2 = canvas.getContext('2d');
        c2.drawImage(out, 0, 0);
        const name = ([r, g, b]) => (r > 128 ? 'r' : '') + (g > 128 ? 'g' : '') + (b > 128 ? 'b' : '');
        const at = (fx, fy) => name(c2.getImageData(Math.round(canvas.width * fx), Math.round(canvas.height * fy), 1, 1).data);
        return { size: [canvas.width, canvas.height], corners: [at(0.25, 0.25), at(0.75, 0.25), at(0.25, 0.75), at(0.75, 0.75)] };
      })().then(done, (e) => done(String(e)));`, [bytesSrc, imageSrc]);
    assert.deepEqual(result, { size: [200, 400], corners: ['g', 'r', 'rg', 'b'] });
  });
});
