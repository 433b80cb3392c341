// Page calls answered after a quiet spell on the bridge. WebKit drops the script context it makes
// the host's values in some ten seconds after the last bridge traffic; an answer that comes after
// that must still arrive whole, and the host must live on.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import { App, freshProfile } from '../lib/app.mjs';

// Longer than WebKit keeps an unused script context (ten seconds), with room for a slow machine.
const QUIET_MS = 12500;

// Many objects with many property names: what a recognition result or a parsed reply looks like.
function answerBody(round) {
  const items = [];
  for (let i = 0; i < 1500; i++) {
    items.push({ [`key${i % 250}`]: `value ${round}-${i}`, text: `line ${i}`, box: [i, i + 1, 2, 3] });
  }
  return { round, items };
}

describe('answers after a quiet bridge', () => {
  let app;
  let server;
  let base;

  before(async () => {
    server = http.createServer((req, res) => {
      const round = Number(new URL(req.url, 'http://x').searchParams.get('round'));
      setTimeout(() => {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify(answerBody(round)));
      }, QUIET_MS);
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    base = `http://127.0.0.1:${server.address().port}`;
    app = await App.launch({ profile: freshProfile({ settings: { locale: 'en' } }) });
    await app.pageLoaded('main');
  });
  after(async () => {
    if (app) await app.close();
    if (server) {
      server.closeAllConnections();
      server.close();
    }
  });

  test('every late answer reaches its page whole, round after round', async () => {
    const stored = await app.invoke('main', 'store|set', { key: 'e2e-bulk', value: answerBody(0) });
    assert.equal(stored.ok, true, stored.error);
    for (let round = 1; round <= 3; round++) {
      // Two calls at once (the worker pool's size on a two-core machine); the page then makes no
      // call until the answers come.
      const replies = await (await app.in('main')).executeAsync(
        `const [url, done] = arguments;
         const call = () => window.webkit.messageHandlers.invoke
           .postMessage({ cmd: 'http|fetch', args: { method: 'GET', url, timeout: 60 } })
           .then((v) => ({ ok: true, v }), (e) => ({ ok: false, error: String(e && e.message) }));
         Promise.all([call(), call()]).then(done);`,
        [`${base}/slow?round=${round}`],
      );
      // Then a burst of calls answered at once with large values, as a busy page makes them.
      const burst = await (await app.in('main')).executeAsync(
        `const done = arguments[0];
         const handler = window.webkit.messageHandlers.invoke;
         (async () => {
           let items = 0;
           for (let i = 0; i < 30; i++) {
             const v = await handler.postMessage({ cmd: 'store|get', args: { key: 'e2e-bulk' } });
             items += v.items.length;
           }
           return items;
         })().then(done, (e) => done(String(e)));`,
      );
      assert.equal(burst, 30 * 1500, `round ${round}: a quick answer arrived changed`);
      const expected = answerBody(round);
      for (const reply of replies) {
        assert.equal(reply.ok, true, reply.error);
        assert.equal(reply.v.status, 200);
        assert.deepEqual(reply.v.data, expected, `round ${round}: the answer arrived changed`);
      }
      assert.ok(app.hostRunning(), `the host ended in round ${round}`);
    }
    // The bridge still answers at once after the rounds.
    const current = await app.invoke('main', 'window|current');
    assert.equal(current.ok, true, current.error);
    assert.equal(current.value.label, 'main');
  });
});
