// The desktop shell end to end: start-up, windows, bridge, events and the HTTP facility.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { App, buildVersion, clickCloseButton, freshProfile, mappedWindow, runHost, screenshot } from '../lib/app.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const PERMANENT = ['main', 'quick', 'settings'];

describe('normal start', () => {
  let app;
  before(async () => {
    app = await App.launch({ profile: freshProfile({ settings: { locale: 'en' } }) });
  });
  after(async () => {
    if (app) await app.close();
  });

  test('shows the main window only, every permanent route loads', async () => {
    // Settings' page waits until first needed; the harness opened it.
    const log = path.join(app.profile.env.XDG_STATE_HOME, 'com.quorv.vextralmac', 'VextralDesktop.log');
    assert.match(fs.readFileSync(log, 'utf8'), /pages at start: main, quick$/m);
    assert.equal(await app.pageLoaded('main'), '/');
    assert.equal(await app.pageLoaded('quick'), '/quick');
    assert.equal(await app.pageLoaded('settings'), '/settings');
    await waitFor(() => app.isVisible('main'), { what: 'main window shown' });
    assert.equal(await app.isVisible('quick'), false);
    assert.equal(await app.isVisible('settings'), false);
  });

  test('the scheme answers routes with the page and missing assets with 404', async () => {
    const result = await (await app.in('main')).executeAsync(`
      const done = arguments[0];
      Promise.all(['/permissions', '/login?section=a&service=b', '/quick/en', '/assets/missing.js']
        .map((p) => fetch(p).then((r) => r.text().then((t) => [r.status, r.headers.get('content-type'),
          t.includes('id="app"')]))))
        .then(done, (e) => done(String(e)));`);
    assert.deepEqual(result, [
      [200, 'text/html; charset=utf-8', true],
      [200, 'text/html; charset=utf-8', true],
      [200, 'text/html; charset=utf-8', true],
      [404, 'text/plain; charset=utf-8', false],
    ]);
  });

  test('unknown commands and facility calls reject with "command X not found"', async () => {
    for (const cmd of ['no_such_command', 'G_READ', 'store|nope', 'nope|get']) {
      assert.deepEqual(await app.invoke('main', cmd), { ok: false, error: `command ${cmd} not found` });
    }
    const bad = await app.invoke('main', 'set_tray_icon', { isProcessing: 'true' });
    assert.equal(bad.ok, false);
    assert.match(bad.error, /isProcessing/);
  });

  test('malformed messages are refused, each with one answer, and the bridge goes on', async () => {
    const replies = await (await app.in('main')).executeAsync(`
      const done = arguments[0];
      const handler = window.webkit.messageHandlers.invoke;
      const ask = (message) => handler.postMessage(message).then(
        (value) => ['ok', value], (err) => ['error', err instanceof Error ? err.message : String(err)]);
      Promise.all(['x', {}, { cmd: 5 }, { cmd: null, args: {} }, ['window|current'], 7, { args: {} }].map(ask))
        .then(done, (err) => done(String(err)));`);
    assert.equal(replies.length, 7);
    for (const reply of replies) assert.deepEqual(reply, ['error', 'invalid message: expected {cmd, args}']);
    assert.deepEqual(await app.invoke('main', 'window|current'), { ok: true, value: { label: 'main' } });
  });

  test('a reply reaches only the calling window', async () => {
    for (const label of PERMANENT) await app.recordEvents(label);
    // Both windows ask at once (a slow call in settings is still open while main asks); each
    // gets its own answer.
    const start = `window.__e2eReply = null;
      window.webkit.messageHandlers.invoke.postMessage({ cmd: arguments[0], args: arguments[1] })
        .then((v) => { window.__e2eReply = v; });`;
    await app.run('settings', start, ['read_file_dataurl', { file: '/proc/self/status' }]);
    await app.run('main', start, ['window|current', {}]);
    const reply = (label) =>
      waitFor(() => app.run(label, 'return window.__e2eReply;'), { what: `reply in ${label}` });
    assert.deepEqual(await reply('main'), { label: 'main' });
    assert.match(await reply('settings'), /^data:/);
    assert.deepEqual(await app.invoke('quick', 'g_insert', { key: 'e2e', value: 'quick' }), { ok: true, value: null });
    assert.deepEqual(await app.invoke('main', 'g_read', { key: 'e2e' }), { ok: true, value: 'quick' });
    assert.deepEqual(await app.invoke('main', 'g_read', { key: 'capturing' }), { ok: true, value: 'false' });
    for (const label of PERMANENT) assert.deepEqual(await app.events(label), [], `events in ${label}`);
  });

  test('"store://change" reaches every window and the store persists on save', async () => {
    for (const label of PERMANENT) await app.recordEvents(label);
    assert.deepEqual(await app.invoke('settings', 'store|get', { key: 'serve_local_port' }), { ok: true, value: 8888 });
    assert.deepEqual(await app.invoke('settings', 'store|set', { key: 'locale', value: 'ja' }), { ok: true, value: null });
    assert.deepEqual(await app.invoke('settings', 'store|save'), { ok: true, value: null });
    const expected = { name: 'store://change', payload: { path: 'settings.json', key: 'locale', value: 'ja' } };
    for (const label of PERMANENT) {
      const events = await waitFor(async () => {
        const list = await app.events(label);
        return list.length ? list : null;
      }, { what: `store event in ${label}` });
      assert.deepEqual(events, [expected], `events in ${label}`);
    }
    const saved = JSON.parse(fs.readFileSync(path.join(app.profile.dataDir, 'settings.json'), 'utf8'));
    assert.equal(saved.locale, 'ja');
    assert.equal(saved.export_file_name_format, '{y}{m}{d}_{f}');
  });

  test('a picture sent while the page has no dispatcher arrives once and whole when one is there', async () => {
    // The page's own dispatcher stands aside; a recording one comes back after the host has
    // asked a few times, and the real one is restored at the end.
    await app.run('quick', `window.__e2eDispatch = window.__vextralEvent; delete window.__vextralEvent;`);
    const dataUrl = `data:image/png;base64,${'A'.repeat(3 * 1024 * 1024)}`;
    try {
      const sent = await app.invoke('main', 'event|emit_to', {
        label: 'quick', event: 'vextral://screenshot', payload: { data_url: dataUrl },
      });
      assert.equal(sent.ok, true, sent.error);
      await new Promise((r) => setTimeout(r, 1000));
      await app.run('quick', `window.__e2eGot = [];
        window.__vextralEvent = (name, payload) => window.__e2eGot.push(payload && payload.data_url
          ? [name, payload.data_url.length, /^data:image\\/png;base64,A+$/.test(payload.data_url)]
          : [name, payload]);`);
      await waitFor(() => app.run('quick', 'return window.__e2eGot.length > 0;'), { what: 'the held picture' });
      // A later event, after which a second copy of the picture would have come.
      const later = await app.invoke('main', 'event|emit_to', { label: 'quick', event: 'e2e://after', payload: 1 });
      assert.equal(later.ok, true, later.error);
      const got = await waitFor(
        () => app.run('quick', `return window.__e2eGot.some(([name]) => name === 'e2e://after') ? window.__e2eGot : null;`),
        { what: 'the later event' });
      assert.deepEqual(got, [['vextral://screenshot', dataUrl.length, true], ['e2e://after', 1]]);
    } finally {
      await app.run('quick', `window.__vextralEvent = window.__e2eDispatch;`);
    }
  });

  test('the HTTP facility answers, and times out with the fixed text', async () => {
    const server = http.createServer((req, res) => {
      if (req.url === '/hang') return; // never answers
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        res.writeHead(201, { 'content-type': 'application/json', 'x-echo': req.headers['x-test'] || '' });
        res.end(JSON.stringify({ method: req.method, body: JSON.parse(body || 'null') }));
      });
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const base = `http://127.0.0.1:${server.address().port}`;
    try {
      const ok = await app.invoke('main', 'http|fetch', {
        method: 'POST', url: `${base}/echo`, headers: { 'X-Test': 'yes' },
        body: { type: 'json', payload: { a: 1 } }, timeout: 10,
      });
      assert.equal(ok.ok, true, ok.error);
      assert.equal(ok.value.status, 201);
      assert.equal(ok.value.headers['x-echo'], 'yes');
      assert.deepEqual(ok.value.data, { method: 'POST', body: { a: 1 } });

      const started = Date.now();
      const slow = await app.invoke('main', 'http|fetch', { method: 'GET', url: `${base}/hang`, timeout: 1 });
      assert.deepEqual(slow, { ok: false, error: 'failed to execute API: Network Error: Io Error: timed out' });
      assert.ok(Date.now() - started < 5000, 'the time-out of 1 s is kept');
    } finally {
      server.closeAllConnections();
      server.close();
    }
  });

  test('large files and replies cross the bridge up to their caps, and one byte more is refused', async () => {
    // The page keeps the value and hands back only its length: WebDriver need not carry it.
    const sizeOf = (label, cmd, args) =>
      app.in(label).then((session) => session.executeAsync(
        `const [cmd, args, done] = arguments;
         window.webkit.messageHandlers.invoke.postMessage({ cmd, args }).then(
           (value) => done({ ok: true, length: (typeof value === 'string' ? value : value.data).length }),
           (err) => done({ ok: false, error: err.message }));`,
        [cmd, args],
      ));
    const base64Length = (n) => 4 * Math.ceil(n / 3);

    // read_file_dataurl: 200 MiB at most (sparse files, no disk space used).
    const limit = 200 * 1024 * 1024;
    const dir = fs.mkdtempSync(path.join(app.profile.dir, 'big-'));
    const sparse = (name, size) => {
      const file = path.join(dir, name);
      fs.closeSync(fs.openSync(file, 'w'));
      fs.truncateSync(file, size);
      return file;
    };
    const atLimit = await sizeOf('main', 'read_file_dataurl', { file: sparse('at.bin', limit) });
    assert.deepEqual(atLimit, { ok: true, length: 'data:application/octet-stream;base64,'.length + base64Length(limit) });
    fs.rmSync(path.join(dir, 'at.bin'));
    assert.deepEqual(await sizeOf('main', 'read_file_dataurl', { file: sparse('over.bin', limit + 1) }), {
      ok: false,
      error: 'File too large (os error 27)',
    });

    // http|fetch: the caller's maxBytes, and 32 MiB without one.
    const server = http.createServer((req, res) => {
      const size = Number(new URL(req.url, 'http://x').searchParams.get('size'));
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': size });
      res.end(Buffer.alloc(size, 7));
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const url = (size) => `http://127.0.0.1:${server.address().port}/?size=${size}`;
    const fetchSize = (size, maxBytes) =>
      sizeOf('main', 'http|fetch', { method: 'GET', url: url(size), responseType: 'binary', timeout: 60, ...(maxBytes ? { maxBytes } : {}) });
    const tooLarge = (n) => ({ ok: false, error: `failed to execute API: Network Error: response larger than ${n} bytes` });
    try {
      const mib = 1024 * 1024;
      assert.deepEqual(await fetchSize(mib, mib), { ok: true, length: base64Length(mib) });
      assert.deepEqual(await fetchSize(mib + 1, mib), tooLarge(mib));
      assert.deepEqual(await fetchSize(32 * mib), { ok: true, length: base64Length(32 * mib) });
      assert.deepEqual(await fetchSize(32 * mib + 1), tooLarge(32 * mib));
    } finally {
      server.closeAllConnections();
      server.close();
    }
  });

  test('desktop facilities answer from the page', async () => {
    assert.deepEqual(await app.invoke('quick', 'clipboard|write_text', { text: 'Grüße 1' }), { ok: true, value: null });
    assert.deepEqual(await app.invoke('main', 'clipboard|read_text'), { ok: true, value: 'Grüße 1' });
    assert.deepEqual(await app.invoke('main', 'app|version'), { ok: true, value: buildVersion() });
    assert.deepEqual(await app.invoke('main', 'window|theme'), { ok: true, value: 'light' });
    const info = await app.invoke('main', 'os|info');
    assert.equal(info.value.platform, 'linux');
    assert.equal(info.value.family, 'unix');
    const config = await app.invoke('main', 'app|config');
    assert.equal(config.value.productName, 'VextralDesktop');
    assert.ok(!JSON.stringify(config.value).includes('signing-secret'), 'no signing secret');
    assert.deepEqual(await app.invoke('main', 'autostart|is_enabled'), { ok: true, value: false });
    assert.deepEqual(await app.invoke('main', 'autostart|enable'), { ok: true, value: null });
    const entry = fs.readFileSync(
      path.join(app.profile.env.XDG_CONFIG_HOME, 'autostart', 'vextral-desktop.desktop'), 'utf8');
    assert.match(entry, /^Exec=".*vextral-desktop" --hidden$/m);
    assert.deepEqual(await app.invoke('main', 'autostart|disable'), { ok: true, value: null });
  });

  test('close hides main, quick and settings; showing again finds the same page', async () => {
    for (const label of PERMANENT) {
      await app.run(label, 'window.__e2eMarker = arguments[0];', [label]);
      assert.deepEqual(await app.invoke('main', 'show_window', { label }), { ok: true, value: null });
      await waitFor(() => app.isVisible(label), { what: `${label} shown` });
      await clickCloseButton(app, label);
      await waitFor(async () => !(await app.isVisible(label)), { what: `${label} hidden by its close button` });
      assert.deepEqual(await app.invoke('main', 'show_window', { label }), { ok: true, value: null });
      assert.equal(await app.isVisible(label), true);
      assert.equal(await app.run(label, 'return window.__e2eMarker;'), label, `${label} kept its page`);
      await app.invoke('main', 'window|hide', { label });
    }
    await app.invoke('main', 'show_window', { label: 'main' });
  });

  test('login window: one at a time with the first section; closed and asked again, a new one', async () => {
    const first = await app.invoke('main', 'show_login_window', { section: 'login', service: 'single' });
    assert.deepEqual(first, { ok: true, value: null });
    await app.invoke('main', 'show_login_window', { section: 'other', service: 'x y&z' });
    const windows = await app.refreshWindows(['login']);
    assert.equal(Object.keys(windows).filter((l) => l === 'login').length, 1);
    assert.equal(await app.pageLoaded('login'), '/login?section=login&service=single');
    const handle = windows.login;

    assert.deepEqual(await app.invoke('main', 'window|close', { label: 'login' }), { ok: true, value: null });
    await waitFor(async () => !(await app.session.handles()).includes(handle), { what: 'login destroyed' });
    await app.invoke('main', 'show_login_window', { section: 'other', service: 'x y&z' });
    const again = await app.refreshWindows(['login']);
    assert.notEqual(again.login, handle);
    // The values arrive escaped as query values.
    assert.equal(await app.pageLoaded('login'), '/login?section=other&service=x%20y%26z');
    await app.invoke('main', 'window|close', { label: 'login' });
  });

  test('a second copy exits 0 and leaves the first unchanged', async () => {
    const before = await Promise.all(PERMANENT.map((l) => app.isVisible(l)));
    await app.run('main', 'window.__e2eSecond = 1;');
    const second = await runHost(app.profile);
    assert.equal(second.code, 0, second.stderr);
    assert.equal(second.stderr.trim(), '');
    assert.deepEqual(await Promise.all(PERMANENT.map((l) => app.isVisible(l))), before);
    assert.equal(await app.run('main', 'return window.__e2eSecond;'), 1);
  });

  test('picture of the three permanent windows', async () => {
    const places = { main: { x: 0, y: 0 }, quick: { x: 960, y: 0 }, settings: { x: 980, y: 650 } };
    for (const label of PERMANENT) {
      await app.invoke('main', 'show_window', { label });
      await (await app.in(label)).setRect(places[label]);
    }
    // Each window mapped and viewable on the X server, at its place and its own size.
    const sizes = { main: [950, 650], quick: [850, 620], settings: [800, 500] };
    for (const label of PERMANENT) {
      const shown = await mappedWindow(app, label);
      assert.deepEqual([shown.x, shown.y, shown.width, shown.height], [places[label].x, places[label].y, ...sizes[label]], label);
    }
    await screenshot('permanent-windows.png');
  });
});

describe('settings across a quit', () => {
  test('overlapping saves, a quit and a new start on the same profile read the last values', async () => {
    const profile = freshProfile({ settings: { locale: 'en' } });
    let app = await App.launch({ profile });
    try {
      // Two saves in flight at once, with changes between them: the second one's values must win.
      const saved = await (await app.in('settings')).executeAsync(`
        const done = arguments[0];
        const call = (cmd, args = {}) => window.webkit.messageHandlers.invoke.postMessage({ cmd, args });
        call('store|set', { key: 'serve_local_port', value: 9001 });
        const first = call('store|save');
        call('store|set', { key: 'serve_local_port', value: 9002 });
        call('store|set', { key: 'locale', value: 'fr' });
        const second = call('store|save');
        Promise.all([first, second]).then(() => done('saved'), (e) => done(String(e)));`);
      assert.equal(saved, 'saved');
      // The host may be gone before WebDriver hears back from the script.
      await app
        .run('main', `window.webkit.messageHandlers.invoke.postMessage({ cmd: 'app|exit', args: { code: 0 } }); return true;`)
        .catch(() => null);
      await waitFor(() => !app.hostRunning(), { timeout: 20000, what: 'the host quit' });
    } finally {
      await app.close();
    }
    app = await App.launch({ profile });
    try {
      assert.deepEqual(await app.invoke('settings', 'store|get', { key: 'serve_local_port' }), { ok: true, value: 9002 });
      assert.deepEqual(await app.invoke('settings', 'store|get', { key: 'locale' }), { ok: true, value: 'fr' });
    } finally {
      await app.close();
    }
  });
});

describe('start with --hidden', () => {
  let app;
  before(async () => {
    const profile = freshProfile({ settings: { locale: 'en' } });
    profile.env.XDG_RUNTIME_DIR = path.join(profile.dir, 'run');
    fs.mkdirSync(profile.env.XDG_RUNTIME_DIR, { mode: 0o700 });
    app = await App.launch({ args: ['--hidden'], profile });
  });
  after(async () => {
    if (app) await app.close();
  });

  test('no window becomes visible and no page loads until a window is shown', async () => {
    const log = path.join(app.profile.env.XDG_STATE_HOME, 'com.quorv.vextralmac', 'VextralDesktop.log');
    const read = () => fs.readFileSync(log, 'utf8');
    await waitFor(() => /\] started hidden$/m.test(read()), { what: 'host started' });
    assert.match(read(), /pages at start: none$/m);
    assert.deepEqual(app.windows, {});

    // Shown by a second copy (as the desktop's launcher does), main loads its page and works as
    // usual; the host ran the account start-up, so the page does not; the others still wait.
    const second = await runHost(app.profile, ['--show']);
    assert.equal(second.code, 0, second.stderr);
    await app.refreshWindows(['main']);
    assert.equal(await app.pageLoaded('main'), '/');
    await waitFor(() => app.isVisible('main'), { what: 'main shown' });
    for (const label of ['quick', 'settings']) assert.equal(await app.isVisible(label), false, label);
    assert.deepEqual(await app.invoke('main', 'app|account_window'), { ok: true, value: 'host' });
    assert.doesNotMatch(read(), /page (opened|loaded): (quick|settings)$/m);
  });

  test('a refused connection rejects with a network error', async () => {
    const port = await new Promise((resolve) => {
      const s = net.createServer().listen(0, '127.0.0.1', () => {
        const p = s.address().port;
        s.close(() => resolve(p));
      });
    });
    const reply = await app.invoke('main', 'http|fetch', { method: 'GET', url: `http://127.0.0.1:${port}/` });
    assert.equal(reply.ok, false);
    assert.match(reply.error, /^failed to execute API: Network Error: /);
  });
});
