// The upload service inside the real desktop application under hostile clients: a request line
// that never ends, a body sent after its refusal, slow clients and a web page's request. The
// desktop must keep working and its memory stay put. Also the note beside the listen address.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';
import { App, freshProfile, screenshot } from '../lib/app.mjs';
import { holdPort, sleep, waitFor } from '../lib/webdriver.mjs';

// The host process of this profile (WebKitWebDriver starts it).
function hostPid(profile) {
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!cmd.includes('vextral-desktop') || !cmd.includes('--automation')) continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, 'utf8').includes(profile.dir)) return Number(pid);
    } catch {
      // gone, or not ours
    }
  }
  return null;
}
const rssMiB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

// Writes `head`, then (after the first answer, when `afterAnswer`) `filler` again and again up to
// `total` bytes or until the service stops taking them; resolves with what the service answered
// and how much it took.
function flood(port, head, filler, total, afterAnswer = false) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    let sent = 0;
    let answer = '';
    const done = () => {
      socket.destroy();
      resolve({ sent, answer });
    };
    socket.on('data', (d) => (answer += d.toString('latin1')));
    socket.on('error', done);
    socket.on('close', done);
    socket.on('connect', () => {
      socket.write(head);
      const pump = () => {
        while (sent < total) {
          sent += filler.length;
          if (!socket.write(filler)) return socket.once('drain', pump);
        }
        setTimeout(done, 500);
      };
      if (afterAnswer) socket.once('data', pump);
      else pump();
    });
  });
}

// One request on a fresh connection; the whole answer as text.
function ask(port, raw) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.end(raw));
    let answer = '';
    socket.setTimeout(5000, () => socket.destroy(new Error('no answer within 5 s')));
    socket.on('data', (d) => (answer += d.toString()));
    socket.on('end', () => resolve(answer));
    socket.on('error', reject);
  });
}
const home = (port, headers = 'Host: 127.0.0.1\r\n') => ask(port, `GET / HTTP/1.1\r\n${headers}Connection: close\r\n\r\n`);
const SUCCESS = '{"code":1,"data":null,"msg":"success"}';

describe('upload service in the desktop', () => {
  let app;
  let port;
  let pid;
  before(async () => {
    const held = await holdPort();
    port = held.port;
    const profile = freshProfile({
      settings: { locale: 'en', should_offline: true, should_serve_local: true, serve_local_addr: '127.0.0.1', serve_local_port: port },
    });
    await held.release();
    app = await App.launch({ profile });
    await app.pageLoaded('settings');
    pid = hostPid(profile);
    assert.ok(pid, 'host process found');
    await waitFor(async () => (await home(port).catch(() => '')).endsWith(SUCCESS), { what: 'service up' });
  });
  after(async () => {
    if (app) await app.close();
  });

  test('hostile clients neither kill the desktop nor grow its memory', async () => {
    const before = rssMiB(pid);
    // A request line without end: cut off after a few KiB.
    const line = await flood(port, 'GET /', Buffer.alloc(1 << 16, 'a'), 256 << 20);
    assert.ok(line.sent < 64 << 20, `request line taken up to ${line.sent} bytes`);
    // A body declared too large is answered at once and never read as a next request.
    const refused = await flood(
      port,
      'POST /ocr HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 209715200\r\n\r\n',
      Buffer.from(`GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n${'x'.repeat(65000)}`),
      200 << 20,
      true,
    );
    assert.match(refused.answer, /\{"code":0,"data":null,"msg":"form data not found"\}/);
    assert.ok(!refused.answer.includes(SUCCESS), 'the hidden request was not answered');
    assert.ok(refused.sent < 64 << 20, `refused body taken up to ${refused.sent} bytes`);
    // 64 slow clients hold connections, each with half a request line sent before the
    // well-behaved client connects; it is still answered.
    const slow = await Promise.all(
      Array.from({ length: 64 }, () => new Promise((resolve, reject) => {
        const s = net.connect(port, '127.0.0.1', () => s.write('GET / HT', () => resolve(s)));
        s.once('error', reject);
      })),
    );
    assert.ok((await home(port)).endsWith(SUCCESS));
    slow.forEach((s) => s.destroy());
    const grown = rssMiB(pid) - before;
    assert.ok(grown < 32, `resident memory grew by ${grown.toFixed(1)} MiB`);
    // The desktop itself answers its pages.
    assert.deepEqual(await app.invoke('main', 'g_read', { key: 'capturing' }), { ok: true, value: 'false' });
  });

  test('a web page is refused: an Origin header, or a host name of its own', async () => {
    for (const headers of ['Host: 127.0.0.1\r\nOrigin: https://evil.example\r\n', 'Host: rebind.evil.example:80\r\n']) {
      const answer = await home(port, headers);
      assert.match(answer, /^HTTP\/1\.1 403 /);
      assert.ok(answer.endsWith('"msg":"requests from web pages are not accepted: use the IP address of this machine"}'), answer);
    }
    assert.ok((await home(port, `Host: localhost:${port}\r\n`)).endsWith(SUCCESS));
  });

  test('the settings page says when other machines can reach the service', async () => {
    const note = () => app.run('settings', `return document.querySelector('[data-test="serve-exposed"]') ? document.querySelector('[data-test="serve-exposed"]').textContent.trim() : null;`);
    assert.equal(await note(), null);
    await app.run(
      'settings',
      `const input = document.querySelector('[data-row="local_addr"] input');
       input.value = '0.0.0.0';
       input.dispatchEvent(new Event('input'));
       input.dispatchEvent(new Event('change'));
       return true;`,
    );
    await waitFor(async () => (await note()) !== null, { what: 'exposure note' });
    assert.equal(await note(), 'Other machines on your network can reach this service. Enter 127.0.0.1 to keep it to this computer.');
    assert.deepEqual(await app.invoke('settings', 'store|get', { key: 'serve_local_addr' }), { ok: true, value: '0.0.0.0' });
    await app.invoke('main', 'show_window', { label: 'settings' });
    await waitFor(() => app.isVisible('settings'), { what: 'settings shown' });
    await app.run('settings', `document.querySelector('[data-row="local_addr"]').scrollIntoView(); return true;`);
    await sleep(500);
    await screenshot('settings_serve_exposed.png');
  });

  test("the bridge answers only the application's own pages", async () => {
    const session = await app.in('quick');
    await session.cmd('POST', '/url', { url: 'about:blank' });
    await waitFor(async () => (await app.run('quick', 'return location.href;')) === 'about:blank', { what: 'quick at about:blank' });
    assert.deepEqual(await app.invoke('quick', 'g_read', { key: 'capturing' }), {
      ok: false,
      error: "calls are accepted only from the application's own pages",
    });
    assert.deepEqual(await app.invoke('main', 'g_read', { key: 'capturing' }), { ok: true, value: 'false' });
  });
});
