// The cloud path end to end against the stand-in services (tools/standin): tickets signed like
// the host signs them, real engine requests, and each engine's reply read by its adapter.
import { describe, it, expect, beforeAll, afterAll, beforeEach, vi } from 'vitest';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, readFileSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomBytes } from 'node:crypto';
import sha256 from 'crypto-js/sha256.js';
import JSZip from 'jszip';
import { setHost } from '../core/host.js';
import { setConfig } from '../core/config.js';
import { post } from '../core/cloud.js';
import { createFakeHost } from '../tests/fakeHost.js';
import { recognizeTextCloud, recognizeTableCloud, recognizeFormulaCloud } from './recognize.js';
import { newBatch } from './tickets.js';

const here = dirname(fileURLToPath(import.meta.url));
const BIN = process.env.VEXTRAL_STANDIN_BIN || resolve(here, '../../build/debug/bin/vextral-standin');
const present = existsSync(BIN);
const required = Boolean(process.env.VEXTRAL_REQUIRE_STANDIN);
const PASSWORD = 'correct horse battery';

const fixture = (name) => `data:image/png;base64,${readFileSync(join(here, 'fixtures', name)).toString('base64')}`;

// The signing secret of the build the stand-in was made with.
function buildSecret() {
  const header = readFileSync(resolve(dirname(BIN), '../generated/build_config.h'), 'utf8');
  return header.match(/kSignSecret = "([^"]*)"/)[1];
}

// What the host's make_signature does: device fields, time stamp, nonce, the caller's strings
// and numbers, and the SHA-256 of name=value pairs sorted by name.
function makeSigner(secret) {
  return ({ json }) => {
    const body = {
      device_id: 'test-device',
      app_version: '0.3.3',
      timestamp: String(Math.floor(Date.now() / 1000)),
      nonce: randomBytes(24).toString('base64'),
    };
    for (const [key, value] of Object.entries(JSON.parse(json))) {
      if (typeof value === 'string' || typeof value === 'number') body[key] = String(value);
    }
    const fields = { ...body, secret };
    const text = Object.keys(fields)
      .sort()
      .map((key) => `${key}=${fields[key]}`)
      .join('&');
    return JSON.stringify({ ...body, sign: sha256(text).toString() });
  };
}

describe.skipIf(!present && !required)('stand-in cloud services', () => {
  let child;
  let dir;
  let origins;
  let fake;
  let sign;

  const control = (path, body) => fetch(`${origins.api}/standin/${path}`, { method: 'POST', body: JSON.stringify(body) });
  const signIn = async (username) => {
    const reply = await post('user/login', { username, password: PASSWORD, type: 'email' });
    fake.values.set('token', reply.data.token);
    return reply;
  };

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'vextral-standin-'));
    const entry = (user, limited) => ({ ...JSON.parse(execFileSync(BIN, ['hash-password', user], { input: `${PASSWORD}\n` })), limited });
    writeFileSync(join(dir, 'accounts.json'), JSON.stringify({ accounts: [entry('user@test', false), entry('limited@test', true)] }));
    child = spawn(BIN, ['--accounts', join(dir, 'accounts.json'), '--api-port', '0', '--engine-port', '0', '--lang', 'en-US'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const line = await new Promise((done, fail) => {
      child.stdout.once('data', (data) => done(String(data)));
      child.once('exit', (code) => fail(new Error(`stand-in exited with ${code}`)));
    });
    const [, api, engines] = line.match(/cloud (http:\/\/\S+)\/api\/ engines (http:\/\/\S+)\//);
    origins = { api, engines };
    sign = makeSigner(buildSecret());
  }, 60000);

  afterAll(() => {
    if (child) child.kill('SIGTERM');
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  beforeEach(async () => {
    fake = createFakeHost({ handlers: { make_signature: (args) => sign(args) } });
    setHost(fake);
    setConfig({
      apiBase: `${origins.api}/api/`,
      tableHost: origins.engines.replace('http://', ''),
      tableSecretId: 'AKIDstandin0000000000000000000000000',
      formulaAppId: 'standin01',
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await control('text-engine', { engine: 'rotate' });
  });

  it('signs in, rejects a wrong password, and refuses tickets without a token', async () => {
    await expect(recognizeTextCloud(fixture('hello.png'))).rejects.toThrow('请先登录');
    expect((await post('user/login', { username: 'user@test', password: 'wrong' })).code).toBe(0);
    const reply = await signIn('user@test');
    expect(reply.code).toBe(1);
    expect((await post('user/check')).data.logout).toBe(false);
    expect((await post('user/logout')).code).toBe(1);
    expect((await post('user/launch', { source: 'startup' })).code).toBe(3);
  });

  it.each(['youdao', 'xunfei', 'baidu'])(
    'recognises text through the %s engine',
    async (engine) => {
      await signIn('user@test');
      await control('text-engine', { engine });
      const { result } = await recognizeTextCloud(fixture('hello.png'));
      expect(result.map((l) => l.words).join(' ')).toMatch(/Hello stand-in/);
      expect(result[0].vertexes_location).toHaveLength(4);
      expect(result[0].location.width).toBeGreaterThan(100);
    },
    60000,
  );

  it('recognises a table into an .xlsx workbook of its cells', async () => {
    await signIn('user@test');
    const { base64 } = await recognizeTableCloud(fixture('table.png'));
    const zip = await JSZip.loadAsync(Buffer.from(base64, 'base64'));
    const sheet = await zip.file('xl/worksheets/sheet1.xml').async('string');
    const cells = [...sheet.matchAll(/<c r="([A-Z]+\d+)"[^>]*>(?:<v>([^<]*)<\/v>|<is><t[^>]*>([^<]*)<\/t><\/is>)/g)].map((m) => [
      m[1],
      m[2] ?? m[3],
    ]);
    expect(cells).toEqual([
      ['A1', 'Name'],
      ['B1', 'Count'],
      ['A2', 'Apples'],
      ['B2', '42'],
    ]);
  }, 60000);

  it('recognises a formula with the digest and signed headers', async () => {
    await signIn('user@test');
    const data = await recognizeFormulaCloud(fixture('hello.png'), { batchId: 'b-1' });
    expect(data.region[0].recog.content).toMatch(/ifly-latex-begin .*Hello.* ifly-latex-end/);
  }, 60000);

  it('answers a fixed workbook or formula when told to, until told no more', async () => {
    await signIn('user@test');
    const book = Buffer.from('PK\u0003\u0004 any workbook bytes').toString('base64');
    await control('canned', { engine: 'tencent', result: book });
    expect((await recognizeTableCloud(fixture('table.png'))).base64).toBe(book);
    const data = { region: [{ type: 'text', recog: { content: '\\frac{a}{b}' } }] };
    await control('canned', { engine: 'formula', result: data });
    expect(await recognizeFormulaCloud(fixture('hello.png'))).toEqual(data);
    await control('canned', { engine: 'formula', result: null });
    await control('canned', { engine: 'tencent', result: null });
    expect((await recognizeFormulaCloud(fixture('hello.png'))).region[0].recog.content).toMatch(/Hello/);
    expect((await control('canned', { engine: 'youdao', result: 'x' })).status).toBe(400);
  }, 60000);

  it('answers the engines’ error codes it is told to', async () => {
    await signIn('user@test');
    const cases = [
      ['baidu', 'baidu', 216201, '上传的图片格式错误'],
      ['youdao', 'youdao', '1004', '识别图片过大'],
      ['xunfei', 'xunfei', 10313, 'appid不合法'],
    ];
    for (const [engine, failing, code, message] of cases) {
      await control('text-engine', { engine });
      await control('fail', { engine: failing, code });
      await expect(recognizeTextCloud(fixture('hello.png'))).rejects.toThrow(message);
    }
    await control('fail', { engine: 'formula', code: 40304 });
    await expect(recognizeFormulaCloud(fixture('hello.png'))).rejects.toThrow('图片尺寸有问题');
    await control('fail', { engine: 'tencent', code: 'FailedOperation' });
    await expect(recognizeTableCloud(fixture('table.png'))).rejects.toThrow('forced failure');
  }, 60000);

  it('refuses a limited account and registers batches', async () => {
    await signIn('user@test');
    expect((await newBatch({ batchId: 'b-2', batchCount: 2, batchNonce: 'oabcdefgh' })).code).toBe(1);
    await signIn('limited@test');
    await expect(recognizeTextCloud(fixture('hello.png'), { t: (k) => `T:${k}` })).rejects.toThrow('T:app.ocr_limited');
  });

  it('rejects a wrong signature, an old time stamp and a repeated nonce with code 2', async () => {
    await signIn('user@test');
    const signed = JSON.parse(sign({ json: JSON.stringify({ token: fake.values.get('token'), source: 'x' }) }));
    const send = (body) => fetch(`${origins.api}/api/user/launch`, { method: 'POST', body: JSON.stringify(body) }).then((r) => r.json());
    expect((await send({ ...signed, source: 'changed' })).code).toBe(2);
    expect((await send(signed)).code).toBe(1);
    expect((await send(signed)).code).toBe(2);
    const old = String(Math.floor(Date.now() / 1000) - 301);
    const stale = JSON.parse(sign({ json: JSON.stringify({ token: 't', timestamp: old }) }));
    expect(await send(stale)).toMatchObject({ code: 2, msg: '请求已过期' });
    await expect(post('user/check', {}, {})).resolves.toMatchObject({ code: 1 });
    sign = (
      (real) => (args) =>
        JSON.stringify({ ...JSON.parse(real(args)), sign: '0'.repeat(64) })
    )(sign);
    await expect(post('user/check')).rejects.toThrow('接口签名错误');
    sign = makeSigner(buildSecret());
  });
});
