// Identity material the pages send with ticket requests: the image fingerprint (the image itself
// never goes to the vendor's service) and the batch fields.
import { v1 as uuidv1 } from 'uuid';

// The Base64 text of a data URL: everything after the first comma.
export function base64OfDataUrl(dataUrl) {
  const text = String(dataUrl || '');
  const comma = text.indexOf(',');
  return comma < 0 ? text : text.slice(comma + 1);
}

// Short texts stand for themselves; longer ones become head + length + tail.
export function imageFingerprint(base64) {
  const b = String(base64 || '');
  if (b.length <= 20) return b;
  return b.slice(0, 10) + b.length + b.slice(-10);
}

export function newBatchId() {
  return uuidv1();
}

// One letter ("a".."n" for PDF pages, "o".."z" otherwise) and the last eight characters of a
// random base-36 number.
export function batchNonce(fromPdf, random = Math.random) {
  const [first, last] = fromPdf ? ['a', 'n'] : ['o', 'z'];
  const span = last.charCodeAt(0) - first.charCodeAt(0) + 1;
  const letter = String.fromCharCode(first.charCodeAt(0) + Math.floor(random() * span));
  const digits = Math.floor(random() * 36 ** 8)
    .toString(36)
    .padStart(8, '0');
  return letter + digits.slice(-8);
}
