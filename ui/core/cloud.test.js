import { describe, it, expect, beforeAll, afterAll, beforeEach, vi } from 'vitest';
import { setHost } from './host.js';
import { setConfig } from './config.js';
import { get, post, isOwnService } from './cloud.js';
import { createFakeHost } from '../tests/fakeHost.js';
import { startServer } from '../tests/standInServer.js';
import { blobToBytes } from './bytes.js';

let server;
let fake;

// Routes of the stand-in: the vendor's service under /api/, an engine under /engine.
function route(req) {
  const path = req.url.split('?')[0];
  if (path === '/api/user/logout') return { body: { code: 1, msg: 'ok', data: {} } };
  if (path === '/api/sig-rejected') return { body: { code: 2, msg: 'bad signature', data: {} } };
  if (path === '/api/not-json') return { body: '<html>gateway</html>' };
  if (path === '/api/empty') return { body: '' };
  if (path === '/api/echo') return { body: { code: 1, msg: '', data: { query: req.url } } };
  if (path === '/engine') return { body: { error_code: '202', msg: 'engine says no' } };
  if (path === '/engine-bytes') return { body: Buffer.from([1, 2, 3, 250]), headers: { 'Content-Type': 'image/png' } };
  if (path === '/engine-code') {
    const code = new URL(req.url, 'http://x').searchParams.get('code');
    return { status: 403, body: { header: { code: 1, message: `Request failed: code=1, sid=x, code=${code}` } } };
  }
  if (path === '/hang') return null;
  return { status: 404, body: { code: 404 } };
}

beforeAll(async () => {
  server = await startServer(route);
});
afterAll(() => server.close());

beforeEach(() => {
  server.requests.length = 0;
  fake = createFakeHost({ label: 'settings', settings: { token: 'tk-1' } });
  setHost(fake);
  setConfig({ apiBase: `${server.origin}/api/` });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

// The engine is reached under a different origin of the same server.
const engineUrl = (path) => `http://localhost:${server.port}${path}`;

describe('requests to the own service', () => {
  it('signs a body holding only the token when none is given', async () => {
    const reply = await post('user/logout');
    expect(reply).toEqual({ code: 1, msg: 'ok', data: {} });
    expect(server.requests[0].json).toEqual({ token: 'tk-1', sign: 'signed', ts: 1700000000 });
    expect(server.requests[0].headers['content-type']).toMatch(/^application\/json/);
    expect(fake.called('make_signature')).toEqual([{ json: JSON.stringify({ token: 'tk-1' }) }]);
  });

  it('sends the token from the settings, read on every request, over one in the body', async () => {
    await post('user/logout', { token: 'stale', keep: 1 });
    fake.values.set('token', 'tk-2');
    await post('user/logout');
    expect(server.requests.map((r) => [r.json.token, r.json.keep])).toEqual([
      ['tk-1', 1],
      ['tk-2', undefined],
    ]);
  });

  it('treats absolute addresses on the service origin as own and encodes params', async () => {
    const reply = await get(`${server.origin}/api/echo`, { params: { a: '1 2', b: 'x&y' } });
    expect(reply.data.query).toBe('/api/echo?a=1+2&b=x%26y');
    expect(fake.called('make_signature')).toHaveLength(1);
  });

  it.each([
    ['a signature rejection', 'sig-rejected', '接口签名错误', 'CustomErr'],
    ['a body that is not JSON', 'not-json', 'error', 'Error'],
    ['an empty body', 'empty', 'error', 'Error'],
  ])('fails on %s', async (_, path, message, name) => {
    await expect(post(path, {})).rejects.toMatchObject({ message, name });
  });

  it('fails with the host error when signing fails, sending nothing', async () => {
    setHost(
      createFakeHost({
        handlers: {
          make_signature: () => {
            throw new Error('device identity unavailable');
          },
        },
      }),
    );
    await expect(post('user/logout')).rejects.toThrow('device identity unavailable');
    expect(server.requests).toHaveLength(0);
  });
});

describe('which addresses are the own service', () => {
  const config = { apiBase: 'https://api.vextral.test/', apiBaseHttp: 'http://api.vextral.test/' };
  it.each([
    ['user/login', true],
    ['https://api.vextral.test/user/login', true],
    ['HTTPS://API.vextral.test/user/login', true],
    ['http://api.vextral.test/user/login', true],
    ['https://api.vextral.test.evil.example/user/login', false],
    ['https://api.vextral.test:8443/user/login', false],
    ['https://api.vextral.test@evil.example/user/login', false],
    ['https://other.example/api.vextral.test/', false],
  ])('%s -> %s', (url, own) => {
    expect(isOwnService(url, config)).toBe(own);
  });

  it('neither signs nor sends the token to a host that only starts like the service', async () => {
    // The stand-in listens on one port; the same text with a digit more is another origin.
    await post(`${server.origin}0/api/user/logout`).catch(() => {});
    expect(fake.called('make_signature')).toHaveLength(0);
  });
});

describe('requests to other addresses', () => {
  it('sends the body unsigned, without the token, and resolves with the whole response', async () => {
    const res = await post(engineUrl('/engine'), 'q=1&img=abc', {
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    });
    expect(res).toMatchObject({ status: 200, data: { error_code: '202', msg: 'engine says no' } });
    expect(server.requests[0].text).toBe('q=1&img=abc');
    expect(server.requests[0].headers['content-type']).toBe('application/x-www-form-urlencoded');
    expect(fake.called('make_signature')).toHaveLength(0);
  });

  it('returns binary replies as blob and arraybuffer', async () => {
    const blob = await get(engineUrl('/engine-bytes'), { responseType: 'blob' });
    expect(blob.data.type).toBe('image/png');
    expect([...(await blobToBytes(blob.data))]).toEqual([1, 2, 3, 250]);
    const buf = await get(engineUrl('/engine-bytes'), { responseType: 'arraybuffer' });
    expect([...new Uint8Array(buf.data)]).toEqual([1, 2, 3, 250]);
  });

  it('sends multipart forms with files', async () => {
    const form = new FormData();
    form.append('lang', 'en');
    form.append('image', new Blob([new Uint8Array([9, 8, 7])], { type: 'image/jpeg' }), 'a.jpg');
    await post(engineUrl('/engine'), form);
    const req = server.requests[0];
    expect(req.headers['content-type']).toMatch(/^multipart\/form-data; boundary=/);
    expect(req.text).toContain('name="lang"');
    expect(req.text).toContain('filename="a.jpg"');
  });
});

describe('failures', () => {
  it.each([
    ['10313', 'appid不合法', 'CustomErr'],
    ['40304', '图片尺寸有问题', 'CustomErr'],
    ['99999', 'Request failed with status code 403', 'Error'],
  ])('maps the last code=%s of an error header', async (code, message, name) => {
    const err = await post(engineUrl(`/engine-code?code=${code}`), {}).catch((e) => e);
    expect(err).toMatchObject({ message, name });
    if (name === 'Error') expect(err.response.status).toBe(403);
  });

  it('turns the host time-out into the client time-out error', async () => {
    const err = await get(engineUrl('/hang'), { timeout: 1000 }).catch((e) => e);
    expect(err).toMatchObject({ message: 'timeout of 1000ms exceeded', code: 'ECONNABORTED' });
  });

  it('rounds a time-out to whole seconds with a warning', async () => {
    await get(engineUrl('/engine'), { timeout: 1400 });
    expect(fake.called('http|fetch')[0].timeout).toBe(1);
    expect(console.warn).toHaveBeenCalledWith('Timeout of 1400ms rounded to 1000ms');
    expect(fake.called('http|fetch')[0].url).toBe(engineUrl('/engine'));
  });

  it('asks the host for the 60 second time-out by default', async () => {
    await post('user/logout');
    expect(fake.called('http|fetch')[0].timeout).toBe(60);
  });

  it('passes the network error of the host through', async () => {
    const closed = await startServer(route);
    await closed.close();
    await expect(get(`http://localhost:${closed.port}/x`)).rejects.toThrow(/failed to execute API: Network Error/);
  });
});
