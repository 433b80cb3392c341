// Recognition tickets from the vendor's cloud service. The cloud client adds the token, has the
// host sign the body and unwraps the envelope; a refusal (`code` 0) stops the recognition.
import { post } from '../core/cloud.js';
import { CustomErr } from '../core/errors.js';

export const LIMITED_KEY = 'app.ocr_limited';

// t: the page's message lookup (vue-i18n's $t); without it the error carries the key.
export function refusalError(reply, t) {
  if (reply.data && reply.data.reason === 'limited') {
    return new CustomErr(t ? t(LIMITED_KEY) : LIMITED_KEY, { i18nKey: LIMITED_KEY });
  }
  return new CustomErr(reply.msg || '');
}

async function ticket(path, body, t) {
  const reply = await post(path, body);
  if (reply.code === 0) throw refusalError(reply, t);
  if (!reply.data || typeof reply.data !== 'object') throw new CustomErr(reply.msg || 'error');
  return reply.data;
}

// The members that are set: a batch identifier only when the image belongs to a batch.
function defined(body) {
  return Object.fromEntries(Object.entries(body).filter(([, value]) => value !== undefined && value !== null));
}

// -> { engine, url, params }
export function signText({ base64, batchId }, t) {
  return ticket('sign/text', defined({ base64, batchId }), t);
}

// -> { engine, url, params: { signature } }
export function signTable({ ymd, strToSign }, t) {
  return ticket('sign/table', { ymd, strToSign }, t);
}

// -> { engine, url, headers }
export function signLatex({ digestBase64, batchId }, t) {
  return ticket('sign/latex', defined({ digestBase64, batchId }), t);
}

// Registers a batch of more than one image; batchNonce only for the text page.
export async function newBatch({ batchId, batchCount, batchNonce }, t) {
  const reply = await post('sign/batch/new', defined({ batchId, batchCount, batchNonce }));
  if (reply.code === 0) throw refusalError(reply, t);
  return reply;
}
