// iFlytek formula recognition. The request is authorised by headers from the ticket, which
// include a digest of the body: the body is sent byte for byte as it was digested.
import sha256 from 'crypto-js/sha256.js';
import encBase64 from 'crypto-js/enc-base64.js';
import { post } from '../../core/cloud.js';
import { wrapLines } from '../../core/utils.js';
import { getConfig } from '../../core/config.js';
import { SERVICE_ERRORS, errorMessage } from '../errorTables.js';
import { engineError, required } from './engineError.js';

const FAILED = '数学公式识别失败';

// The Base64 text travels in lines of at most 76 characters, each ended by CR LF.
export { wrapLines };

export function formulaBody(base64, appId) {
  return {
    common: { app_id: appId },
    business: { ent: 'teach-photo-print', aue: 'raw' },
    data: { image: wrapLines(base64) },
  };
}

export function digestOf(params) {
  return 'SHA-256=' + sha256(JSON.stringify(params)).toString(encBase64);
}

// The formula request builder: { params, digestBase64 }.
export async function buildFormulaRequest(base64, appId) {
  const id = appId ?? (await getConfig()).formulaAppId;
  const params = formulaBody(base64, id);
  return { params, digestBase64: digestOf(params) };
}

export function request(ticket, params) {
  const headers = { ...(ticket.headers || {}) };
  if (!Object.keys(headers).some((name) => name.toLowerCase() === 'content-type')) {
    headers['Content-Type'] = 'application/json';
  }
  return post(ticket.url, new TextEncoder().encode(JSON.stringify(params)), { headers });
}

export function parse(body) {
  const reply = required(body, 'body');
  if (Number(reply.code) !== 0) throw engineError(errorMessage(SERVICE_ERRORS, reply.code, FAILED));
  return required(reply.data, 'data');
}
