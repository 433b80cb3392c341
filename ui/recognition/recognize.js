// The whole road of one recognition: ticket, engine request, status check, parse, normalise.
// Pages that need their own steps in between use tickets.js and providers.js directly.
import { invoke } from '../core/host.js';
import { getAdapter, buildTableRequest, buildFormulaRequest } from './providers.js';
import { signText, signTable, signLatex } from './tickets.js';
import { base64OfDataUrl, imageFingerprint } from './fingerprint.js';
import * as local from './providers/local.js';

// An engine answered with a status other than 200; pages show their own message for it.
export class EngineStatusError extends Error {
  constructor(response) {
    super(`API request failed: ${response.status}`);
    this.name = 'EngineStatusError';
    this.status = response.status;
    this.response = response;
  }
}

// True for a failure that the pages report with their own "request failed" message: an engine or
// the cloud service answered with an HTTP status other than 200. Errors the service error table
// named (CustomErr) keep their own message.
export function isStatusFailure(err) {
  if (!err || err.name === 'CustomErr') return false;
  if (err.name === 'EngineStatusError') return true;
  return Boolean(err.response && typeof err.response.status === 'number' && err.response.status !== 200);
}

function bodyOf(response) {
  if (response.status !== 200) throw new EngineStatusError(response);
  return response.data;
}

// -> { result: [WordsLine] }
export async function recognizeTextCloud(dataUrl, { batchId, t } = {}) {
  const base64 = base64OfDataUrl(dataUrl);
  const ticket = await signText({ base64: imageFingerprint(base64), batchId }, t);
  const adapter = getAdapter('text', ticket.engine);
  const response = await adapter.request(ticket, base64);
  return adapter.format({ result: adapter.parse(bodyOf(response)) });
}

// -> { result: [WordsLine] }
export async function recognizeTextLocal(dataUrl, lang) {
  const text = await invoke('local_ocr', { lang, dataurl: dataUrl });
  return local.format({ result: local.parse(text) });
}

// -> { base64 } of the .xlsx workbook
export async function recognizeTableCloud(dataUrl, { t } = {}) {
  const base64 = base64OfDataUrl(dataUrl);
  const prepared = await buildTableRequest(base64);
  const ticket = await signTable({ ymd: prepared.ymd, strToSign: prepared.strToSign }, t);
  const adapter = getAdapter('table', ticket.engine);
  return adapter.parse(bodyOf(await adapter.request(ticket, base64, prepared.headers)));
}

// -> { base64 } of the .xlsx workbook that the host writes from the local engine's table grid
export async function recognizeTableLocal(dataUrl, lang) {
  const result = await invoke('local_table', { lang, dataurl: dataUrl });
  if (!result || typeof result.base64 !== 'string') throw new Error('local_table: no workbook in the answer');
  return { base64: result.base64 };
}

// -> the formula service's `data` ({ region: [{ type, recog: { content } }] })
export async function recognizeFormulaCloud(dataUrl, { batchId, t } = {}) {
  const { params, digestBase64 } = await buildFormulaRequest(base64OfDataUrl(dataUrl));
  const ticket = await signLatex({ digestBase64, batchId }, t);
  const adapter = getAdapter('formula', ticket.engine);
  return adapter.parse(bodyOf(await adapter.request(ticket, params)));
}
