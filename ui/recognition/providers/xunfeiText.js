// iFlytek text recognition: the image goes inside `payload`, the result is Base64 JSON.
import { post } from '../../core/cloud.js';
import { SERVICE_ERRORS, errorMessage } from '../errorTables.js';
import { cornersFromNumbers, lineFromCorners } from '../geometry.js';
import { base64ToBytes } from '../../core/bytes.js';
import { engineError, required } from './engineError.js';

export function request(ticket, base64) {
  const body = JSON.parse(JSON.stringify(ticket.params || {}));
  body.payload = body.payload || {};
  body.payload.image = { ...(body.payload.image || {}), image: base64 };
  return post(ticket.url, body, { headers: { 'Content-Type': 'application/json' } });
}

export function parse(body) {
  const reply = required(body, 'body');
  const code = required(reply.header, 'header').code;
  if (Number(code) !== 0) throw engineError(errorMessage(SERVICE_ERRORS, code));
  const text = required(reply.payload?.recognizeDocumentRes?.text, 'payload.recognizeDocumentRes.text');
  try {
    return JSON.parse(new TextDecoder('utf-8').decode(base64ToBytes(text)));
  } catch {
    throw engineError('识别结果无法解析');
  }
}

export function format({ result }) {
  const lines = required(result.lines, 'lines').map((line) => lineFromCorners(cornersFromNumbers(line.position), line.text));
  return { result: lines };
}
