// Tencent table recognition, signed with TC3-HMAC-SHA256. The pages prepare the canonical
// request and the string to sign; the vendor's service, which holds the secret key, returns the
// signature in the ticket, and `request` appends it to the prepared Authorization header.
import sha256 from 'crypto-js/sha256.js';
import { post } from '../../core/cloud.js';
import { getConfig } from '../../core/config.js';
import { engineError, required } from './engineError.js';

const ALGORITHM = 'TC3-HMAC-SHA256';
const CONTENT_TYPE = 'application/json';
const SIGNED_HEADERS = 'content-type;host';

const hexSha256 = (text) => sha256(text).toString();

// The exact text whose hash is signed; `request` sends the same text.
export function tableBody(base64) {
  return JSON.stringify({ ImageBase64: base64 });
}

export function utcYmd(ms) {
  return new Date(ms).toISOString().slice(0, 10);
}

// config: { tableHost, tableSecretId }; now: milliseconds since 1970.
export function prepareTableRequest(base64, config, now = Date.now()) {
  const timestamp = String(Math.round(now / 1000));
  // The date of the rounded time stamp, so that both name the same day.
  const ymd = utcYmd(Number(timestamp) * 1000);
  const canonicalRequest = [
    'POST',
    '/',
    '',
    `content-type:${CONTENT_TYPE}`,
    `host:${config.tableHost}`,
    '',
    SIGNED_HEADERS,
    hexSha256(tableBody(base64)),
  ].join('\n');
  const scope = `${ymd}/ocr/tc3_request`;
  const strToSign = [ALGORITHM, timestamp, scope, hexSha256(canonicalRequest)].join('\n');
  const headers = {
    'X-TC-Action': 'RecognizeTableAccurateOCR',
    'X-TC-Region': 'ap-beijing',
    'X-TC-Timestamp': timestamp,
    'X-TC-Version': '2018-11-19',
    'Content-Type': CONTENT_TYPE,
    Host: config.tableHost,
    Authorization: `${ALGORITHM} Credential=${config.tableSecretId}/${scope}, SignedHeaders=${SIGNED_HEADERS}, Signature=`,
  };
  return { ymd, strToSign, headers };
}

// The table request builder: reads the host and access-key identifier from the build configuration.
export async function buildTableRequest(base64, now = Date.now()) {
  return prepareTableRequest(base64, await getConfig(), now);
}

export function request(ticket, base64, headers) {
  const signature = required(ticket.params?.signature, 'params.signature');
  const sent = { ...headers, Authorization: headers.Authorization + signature };
  // Sent as bytes so that the body is byte for byte the text that was hashed.
  return post(ticket.url, new TextEncoder().encode(tableBody(base64)), { headers: sent });
}

// Returns { base64 } of the recognised .xlsx workbook.
export function parse(body) {
  const response = required(required(body, 'body').Response, 'Response');
  if (response.Error) throw engineError(response.Error.Message || '表格识别失败');
  return { base64: response.Data || '' };
}
