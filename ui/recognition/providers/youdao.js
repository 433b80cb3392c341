// Youdao text recognition: form-encoded request, `errorCode` text, regions of lines.
import { post } from '../../core/cloud.js';
import { YOUDAO_ERRORS, errorMessage } from '../errorTables.js';
import { cornersFromNumbers, lineFromCorners } from '../geometry.js';
import { engineError, required } from './engineError.js';

export function request(ticket, base64) {
  const form = new URLSearchParams();
  for (const [key, value] of Object.entries(ticket.params || {})) {
    if (value !== undefined && value !== null) form.append(key, String(value));
  }
  form.append('img', base64);
  return post(ticket.url, form, { headers: { 'Content-Type': 'application/x-www-form-urlencoded' } });
}

// Only the text "0" means success; the number 0 does not.
export function parse(body) {
  const reply = required(body, 'body');
  if (reply.errorCode !== '0') throw engineError(errorMessage(YOUDAO_ERRORS, reply.errorCode));
  return required(reply.Result, 'Result');
}

export function format({ result }) {
  const lines = [];
  for (const region of required(result.regions, 'regions')) {
    const regionLines = region.lines || [];
    regionLines.forEach((line, index) => {
      const record = lineFromCorners(cornersFromNumbers(line.boundingBox), line.text);
      if (line.lang !== undefined) record.lang = line.lang;
      if (index === regionLines.length - 1) record.break = true;
      lines.push(record);
    });
  }
  return { result: lines };
}
