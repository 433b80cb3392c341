import { describe, it, expect, beforeAll, afterAll, beforeEach, vi } from 'vitest';
import { setHost } from '../core/host.js';
import { setConfig } from '../core/config.js';
import { createFakeHost } from '../tests/fakeHost.js';
import { startServer } from '../tests/standInServer.js';
import { signText, signLatex, newBatch, signTable } from './tickets.js';

const TICKET = { engine: 'baidu', url: 'http://engine/', params: { access_token: 'a' } };
let server;
let reply;

beforeAll(async () => {
  server = await startServer(() => ({ body: reply }));
});
afterAll(() => server.close());
beforeEach(() => {
  server.requests.length = 0;
  setHost(createFakeHost({ settings: { token: 'tk' } }));
  setConfig({ apiBase: `${server.origin}/api/` });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('recognition tickets', () => {
  it('asks for a text ticket with the fingerprint and, in a batch, its identifier', async () => {
    reply = { code: 1, msg: 'ok', data: TICKET };
    expect(await signText({ base64: 'fp' })).toEqual(TICKET);
    await signText({ base64: 'fp', batchId: 'b-1' });
    await signLatex({ digestBase64: 'SHA-256=x' });
    await signTable({ ymd: '2024-01-02', strToSign: 's' });
    expect(server.requests.map((r) => r.url)).toEqual(['/api/sign/text', '/api/sign/text', '/api/sign/latex', '/api/sign/table']);
    const strip = ({ sign, ts, ...rest }) => rest; // eslint-disable-line no-unused-vars
    expect(server.requests.map((r) => strip(r.json))).toEqual([
      { base64: 'fp', token: 'tk' },
      { base64: 'fp', batchId: 'b-1', token: 'tk' },
      { digestBase64: 'SHA-256=x', token: 'tk' },
      { ymd: '2024-01-02', strToSign: 's', token: 'tk' },
    ]);
  });

  it.each([
    [{ code: 0, msg: 'quota', data: { reason: 'limited' } }, undefined, 'app.ocr_limited'],
    [{ code: 0, msg: 'quota', data: { reason: 'limited' } }, (k) => `T(${k})`, 'T(app.ocr_limited)'],
    [{ code: 0, msg: '请先登录', data: { reason: 'login' } }, undefined, '请先登录'],
  ])('refuses with the limited message or the service text: %j', async (body, t, message) => {
    reply = body;
    const err = await signText({ base64: 'fp' }, t).catch((e) => e);
    expect(err.name).toBe('CustomErr');
    expect(err.message).toBe(message);
  });

  it('registers a batch and stops on a refusal', async () => {
    reply = { code: 1, msg: 'ok', data: {} };
    await newBatch({ batchId: 'b', batchCount: 3, batchNonce: 'oabc12345' });
    expect(server.requests[0].json).toMatchObject({ batchId: 'b', batchCount: 3, batchNonce: 'oabc12345' });
    reply = { code: 0, msg: 'too many', data: {} };
    await expect(newBatch({ batchId: 'b', batchCount: 3 })).rejects.toThrow('too many');
  });
});
