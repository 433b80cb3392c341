import { describe, it, expect, beforeAll, afterAll, beforeEach, vi } from 'vitest';
import { createHash } from 'node:crypto';
import sha256 from 'crypto-js/sha256.js';
import encBase64 from 'crypto-js/enc-base64.js';
import { setHost } from '../core/host.js';
import { setConfig } from '../core/config.js';
import { createFakeHost } from '../tests/fakeHost.js';
import { startServer } from '../tests/standInServer.js';
import { getAdapter, prepareTableRequest, buildFormulaRequest } from './providers.js';
import { imageFingerprint, batchNonce, base64OfDataUrl } from './fingerprint.js';
import { wrapLines } from './providers/xunfeiFormula.js';

const b64 = (obj) => Buffer.from(JSON.stringify(obj), 'utf8').toString('base64');

// Recorded replies in each engine's published shape.
const YOUDAO_OK = {
  errorCode: '0',
  Result: {
    regions: [
      {
        lines: [
          { boundingBox: '0,0,3,4,3,14,0,10', text: 'slanted', lang: 'en' },
          { boundingBox: '0,20,100,20,100,40,0,40', text: 'two', lang: 'en' },
          { boundingBox: '0,50,100,50,100,70,0,70', text: 'three', lang: 'en' },
        ],
      },
      { lines: [{ boundingBox: '0,90,50,90,50,110,0,110', text: '下一段', lang: 'zh-CHS' }] },
    ],
  },
};

describe('image fingerprint and batch nonce', () => {
  it.each([
    ['', ''],
    ['A'.repeat(20), 'A'.repeat(20)],
    ['0123456789X9876543210', '012345678921' + '9876543210'],
    ['abcdefghij' + 'x'.repeat(80) + 'KLMNOPQRST', 'abcdefghij100KLMNOPQRST'],
  ])('fingerprint of %s', (text, expected) => {
    expect(imageFingerprint(text)).toBe(expected);
  });

  it('takes the Base64 part of a data URL', () => {
    expect(base64OfDataUrl('data:image/png;base64,QUJD')).toBe('QUJD');
  });

  it('draws the nonce letter from a-n for PDF pages and o-z otherwise', () => {
    const at = (r) => () => r;
    expect(batchNonce(true, at(0))[0]).toBe('a');
    expect(batchNonce(true, at(0.9999))[0]).toBe('n');
    expect(batchNonce(false, at(0))[0]).toBe('o');
    expect(batchNonce(false, at(0.9999))[0]).toBe('z');
    for (let i = 0; i < 50; i++) expect(batchNonce(i % 2 === 0)).toMatch(/^[a-z][0-9a-z]{8}$/);
  });
});

describe('text adapters: parse and normalise recorded replies', () => {
  it('youdao: corner distances, region breaks and languages', () => {
    const youdao = getAdapter('text', 'youdao');
    const { result } = youdao.format({ result: youdao.parse(YOUDAO_OK) });
    expect(result[0].location).toEqual({ left: 0, top: 0, width: 5, height: 10 });
    expect(result[0].vertexes_location).toEqual([
      { x: 0, y: 0 },
      { x: 3, y: 4 },
      { x: 3, y: 14 },
      { x: 0, y: 10 },
    ]);
    expect(result.map((l) => l.break)).toEqual([undefined, undefined, true, true]);
    expect(result.map((l) => l.lang)).toEqual(['en', 'en', 'en', 'zh-CHS']);
    expect(result.every((l) => Array.isArray(l.breakReason) && l.breakReason.length === 0)).toBe(true);
    expect('break' in result[0]).toBe(false);
  });

  it('xunfei: decodes the embedded Base64 JSON document', () => {
    const xunfei = getAdapter('text', 'xunfei');
    const doc = { lines: [{ position: [10, 10, 110, 10, 110, 30, 10, 30], text: '识别文字' }] };
    const reply = { header: { code: 0 }, payload: { recognizeDocumentRes: { text: b64(doc) } } };
    const { result } = xunfei.format({ result: xunfei.parse(reply) });
    expect(result).toEqual([
      {
        location: { left: 10, top: 10, width: 100, height: 20 },
        words: '识别文字',
        vertexes_location: [
          { x: 10, y: 10 },
          { x: 110, y: 10 },
          { x: 110, y: 30 },
          { x: 10, y: 30 },
        ],
        breakReason: [],
      },
    ]);
  });

  it('baidu: takes lines unchanged', () => {
    const baidu = getAdapter('text', 'baidu');
    const entry = {
      location: { left: 1, top: 2, width: 3, height: 4 },
      words: 'w',
      vertexes_location: [1, 2, 3, 4].map((x) => ({ x, y: x })),
    };
    const { result } = baidu.format({ result: baidu.parse({ words_result: [entry], words_result_num: 1 }) });
    expect(result).toEqual([{ ...entry, breakReason: [] }]);
  });

  it('local: corners on the last pixel of the box', () => {
    const local = getAdapter('text', 'local');
    const text = JSON.stringify({
      lines: [
        {
          text: 'hi',
          confidence: 0.9,
          boundingBox: [
            [10, 20],
            [100, 30],
          ],
        },
      ],
      size: [200, 100],
    });
    const [line] = local.format({ result: local.parse(text) }).result;
    expect(line.location).toEqual({ left: 10, top: 20, width: 100, height: 30 });
    expect(line.vertexes_location).toEqual([
      { x: 10, y: 20 },
      { x: 109, y: 20 },
      { x: 109, y: 49 },
      { x: 10, y: 49 },
    ]);
  });

  it.each([
    ['youdao', { errorCode: '1004' }, '识别图片过大'],
    ['youdao', { errorCode: '99999' }, '未知错误'],
    ['youdao', { errorCode: 0, Result: YOUDAO_OK.Result }, '未知错误'],
    ['youdao', { errorCode: '5006' }, '文件为空'],
    ['xunfei', { header: { code: 10313 } }, 'appid不合法'],
    ['xunfei', { header: { code: 11200 } }, '未知错误'],
    ['xunfei', { header: { code: 0 }, payload: {} }, /payload/],
    ['baidu', { error_code: 216201 }, '上传的图片格式错误'],
    ['baidu', { code: '5', message: '服务繁忙' }, '服务繁忙'],
    ['baidu', { code: 7 }, '未知错误'],
    ['baidu', { code: 'x', error_code: 123456 }, '未知错误'],
  ])('%s fails on %j', (engine, reply, message) => {
    const adapter = getAdapter('text', engine);
    let caught;
    try {
      adapter.parse(reply);
    } catch (err) {
      caught = err;
    }
    expect(caught && caught.name).toBe('CustomErr');
    expect(caught.message).toMatch(message);
  });

  it('rejects an engine the table lacks', () => {
    expect(() => getAdapter('text', 'tencent')).toThrow(/text\/tencent/);
    expect(() => getAdapter('formula', 'constructor')).toThrow();
  });

  it('table and formula parse', () => {
    const tencent = getAdapter('table', 'tencent');
    expect(tencent.parse({ Response: { Data: 'UEsD', RequestId: 'r' } })).toEqual({ base64: 'UEsD' });
    expect(tencent.parse({ Response: { RequestId: 'r' } })).toEqual({ base64: '' });
    expect(() => tencent.parse({ Response: { Error: { Code: 'AuthFailure', Message: '签名错误' } } })).toThrow('签名错误');
    const formula = getAdapter('formula', 'xunfei');
    expect(formula.parse({ code: 0, data: { region: [] } })).toEqual({ region: [] });
    expect(() => formula.parse({ code: 40304, data: {} })).toThrow('图片尺寸有问题');
    expect(() => formula.parse({ code: 1, data: {} })).toThrow('数学公式识别失败');
  });
});

describe('request builders', () => {
  it('prepares the TC3 canonical request and string to sign', () => {
    const config = { tableHost: 'ocr.example.test', tableSecretId: 'AKIDxxxx' };
    // 1700000000.6 s rounds up to the next second.
    const { ymd, strToSign, headers } = prepareTableRequest('QUJD', config, 1700000000600);
    const bodyHash = sha256('{"ImageBase64":"QUJD"}').toString();
    const canonical = `POST\n/\n\ncontent-type:application/json\nhost:ocr.example.test\n\ncontent-type;host\n${bodyHash}`;
    expect(ymd).toBe('2023-11-14');
    expect(strToSign).toBe(`TC3-HMAC-SHA256\n1700000001\n2023-11-14/ocr/tc3_request\n${sha256(canonical).toString()}`);
    expect(Object.keys(headers)).toEqual([
      'X-TC-Action',
      'X-TC-Region',
      'X-TC-Timestamp',
      'X-TC-Version',
      'Content-Type',
      'Host',
      'Authorization',
    ]);
    expect(headers['X-TC-Timestamp']).toBe('1700000001');
    expect(headers.Authorization).toBe(
      'TC3-HMAC-SHA256 Credential=AKIDxxxx/2023-11-14/ocr/tc3_request, SignedHeaders=content-type;host, Signature=',
    );
  });

  it.each([
    [0, ''],
    [76, 'a'.repeat(76) + '\r\n'],
    [77, 'a'.repeat(76) + '\r\na\r\n'],
    [152, 'a'.repeat(76) + '\r\n' + 'a'.repeat(76) + '\r\n'],
  ])('wraps %i characters of formula image', (n, expected) => {
    expect(wrapLines('a'.repeat(n))).toBe(expected);
  });

  it('orders the formula body and digests its JSON text', async () => {
    const { params, digestBase64 } = await buildFormulaRequest('QUJD', 'abcd1234');
    const text = '{"common":{"app_id":"abcd1234"},"business":{"ent":"teach-photo-print","aue":"raw"},"data":{"image":"QUJD\\r\\n"}}';
    expect(JSON.stringify(params)).toBe(text);
    expect(digestBase64).toBe('SHA-256=' + sha256(text).toString(encBase64));
  });
});

describe('engine requests on the wire', () => {
  let server;
  let fake;
  beforeAll(async () => {
    server = await startServer(() => ({ body: { ok: true } }));
  });
  afterAll(() => server.close());
  beforeEach(() => {
    server.requests.length = 0;
    fake = createFakeHost({ settings: { token: 'secret-token' } });
    setHost(fake);
    setConfig({
      apiBase: 'http://127.0.0.1:9/api/',
      tableHost: `127.0.0.1:${server.port}`,
      tableSecretId: 'AKIDtest',
      formulaAppId: 'f00dbabe',
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  const url = (path) => `${server.origin}${path}`;

  it('youdao sends the ticket params and the image form-encoded, unsigned', async () => {
    const image = 'ab+/cd==';
    const response = await getAdapter('text', 'youdao').request({ url: url('/ocrapi'), params: { appKey: 'k', salt: 's 1' } }, image);
    expect(response.status).toBe(200);
    const [req] = server.requests;
    expect(req.headers['content-type']).toBe('application/x-www-form-urlencoded');
    expect(Object.fromEntries(new URLSearchParams(req.text))).toEqual({ appKey: 'k', salt: 's 1', img: image });
    expect(req.text).not.toContain('secret-token');
    expect(fake.called('make_signature')).toEqual([]);
  });

  it('xunfei and baidu put the image into the ticket params', async () => {
    const params = { header: { app_id: 'x' }, payload: { image: { encoding: 'jpg', image: '' } } };
    await getAdapter('text', 'xunfei').request({ url: url('/x'), params }, 'IMG');
    await getAdapter('text', 'baidu').request({ url: url('/b'), params: { access_token: 't' } }, 'IMG');
    expect(server.requests[0].json).toEqual({ header: { app_id: 'x' }, payload: { image: { encoding: 'jpg', image: 'IMG' } } });
    expect(params.payload.image.image).toBe('');
    expect(server.requests[1].json).toEqual({ access_token: 't', base64: 'IMG' });
  });

  it('tencent appends the ticket signature and sends the hashed body byte for byte', async () => {
    const prepared = prepareTableRequest('QUJD/+==', { tableHost: `127.0.0.1:${server.port}`, tableSecretId: 'AKIDtest' });
    await getAdapter('table', 'tencent').request({ url: url('/'), params: { signature: 'f00d' } }, 'QUJD/+==', prepared.headers);
    const [req] = server.requests;
    expect(req.headers.authorization).toBe(prepared.headers.Authorization + 'f00d');
    expect(req.headers['x-tc-action']).toBe('RecognizeTableAccurateOCR');
    expect(req.headers.host).toBe(`127.0.0.1:${server.port}`);
    const bodyLine = prepared.strToSign.split('\n')[3];
    const canonical = `POST\n/\n\ncontent-type:application/json\nhost:127.0.0.1:${server.port}\n\ncontent-type;host\n${sha256(req.text).toString()}`;
    expect(sha256(canonical).toString()).toBe(bodyLine);
  });

  it('formula sends the ticket headers unchanged and the digested text', async () => {
    const { params, digestBase64 } = await buildFormulaRequest('x'.repeat(100));
    const headers = { Digest: digestBase64, Authorization: 'api_key="k"', 'X-Date': 'now' };
    await getAdapter('formula', 'xunfei').request({ url: url('/itr'), headers }, params);
    const [req] = server.requests;
    expect('SHA-256=' + createHash('sha256').update(req.raw).digest('base64')).toBe(digestBase64);
    expect(req.headers.digest).toBe(digestBase64);
    expect(req.headers.authorization).toBe('api_key="k"');
    expect(req.headers['content-type']).toBe('application/json');
  });
});
