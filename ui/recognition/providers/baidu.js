// Baidu text recognition: lines already come in the pages' own form.
import { post } from '../../core/cloud.js';
import { BAIDU_ERRORS, UNKNOWN_ERROR, errorMessage } from '../errorTables.js';
import { codeOf, engineError, required } from './engineError.js';

export function request(ticket, base64) {
  return post(ticket.url, { ...(ticket.params || {}), base64 }, { headers: { 'Content-Type': 'application/json' } });
}

export function parse(body) {
  const reply = required(body, 'body');
  if (codeOf(reply.code) !== 0) throw engineError(reply.message || UNKNOWN_ERROR);
  const errorCode = codeOf(reply.error_code);
  if (errorCode !== 0) throw engineError(errorMessage(BAIDU_ERRORS, errorCode));
  return reply;
}

export function format({ result }) {
  const lines = required(result.words_result, 'words_result').map((entry) => ({
    location: entry.location,
    words: entry.words,
    vertexes_location: entry.vertexes_location,
    breakReason: [],
  }));
  return { result: lines };
}
