// Small text, date and data-URL helpers shared by the pages.

const pad2 = (n) => (n < 10 ? `0${n}` : String(n));
const WEEKDAYS = ['日', '一', '二', '三', '四', '五', '六'];
export const DEFAULT_TIME_PATTERN = '{y}-{m}-{d} {h}:{i}:{s}';

function toDate(time) {
  if (time instanceof Date) return time;
  let value = time;
  if (typeof value === 'string' && /^\d+$/.test(value)) value = parseInt(value, 10);
  if (typeof value === 'number' && String(Math.trunc(Math.abs(value))).length === 10) value *= 1000;
  return new Date(value);
}

// Replaces {y} {m} {d} {h} {i} {s} {a} (a letter may repeat, e.g. {yyyy}) with parts of the time.
export function formatTime(time, pattern = DEFAULT_TIME_PATTERN) {
  if (time === undefined || time === null) return undefined;
  const date = toDate(time);
  const parts = {
    y: date.getFullYear(),
    m: date.getMonth() + 1,
    d: date.getDate(),
    h: date.getHours(),
    i: date.getMinutes(),
    s: date.getSeconds(),
    a: date.getDay(),
  };
  return (pattern || DEFAULT_TIME_PATTERN).replace(/\{(y+|m+|d+|h+|i+|s+|a+)\}/g, (_, group) => {
    const key = group[0];
    return key === 'a' ? WEEKDAYS[parts.a] : pad2(parts[key]);
  });
}

export function makeExportFileName(pattern, baseName, extension, now = new Date()) {
  const name = formatTime(now, pattern || DEFAULT_TIME_PATTERN).replace(/\{f\}/g, () => baseName);
  return `${name}.${extension}`;
}

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#039;' };
export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

const ENTITIES = { amp: '&', lt: '<', le: '≤', gt: '>', ge: '≥', quot: '"', '#039': "'" };
// Known entities become their characters in one pass; every other entity is dropped.
export function unescapeHtml(text) {
  return String(text).replace(/&(#?[a-zA-Z0-9]+);/g, (_, name) => ENTITIES[name] ?? '');
}

export function isUrl(text) {
  return /^(https?|ftp):\/\/[^\s"]+$/.test(String(text));
}

const INERT_TAGS = 'script,style,template,iframe,object,embed,noscript,link,meta,img,video,audio,source,svg';

// Rendered plain text of an HTML fragment. The fragment is parsed in an inert document and
// stripped of attributes and active elements before it meets the live page, so pasted
// markup cannot run handlers or load anything.
export function htmlToText(html) {
  const parsed = new DOMParser().parseFromString(String(html ?? ''), 'text/html');
  parsed.body.querySelectorAll(INERT_TAGS).forEach((el) => el.remove());
  parsed.body.querySelectorAll('*').forEach((el) => {
    for (const attr of [...el.attributes]) el.removeAttribute(attr.name);
  });
  const holder = document.createElement('div');
  holder.style.cssText = 'position:fixed;left:-100000px;top:0;white-space:normal;';
  holder.append(...[...parsed.body.childNodes].map((n) => document.importNode(n, true)));
  document.body.appendChild(holder);
  try {
    return typeof holder.innerText === 'string' ? holder.innerText : holder.textContent;
  } finally {
    holder.remove();
  }
}

export function formatYmd(date) {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

// Cuts text into runs of at most width characters, a line break ending a run; every run,
// and an empty one at each break and at the end, is followed by the separator.
export function wrapLines(text, width = 76, separator = '\r\n') {
  const w = Math.floor(width);
  if (!(w >= 1)) return false;
  return String(text)
    .match(new RegExp(`.{1,${w}}|`, 'g'))
    .join(separator);
}

export function randomInt(min, max) {
  return Math.floor(Math.random() * (max - min + 1)) + min;
}

export function isImageDataUrl(text) {
  return /^data:image\/[a-zA-Z]*;base64,[^"]*$/.test(String(text));
}

export function isPdfDataUrl(text) {
  return /^data:application\/pdf;base64,[^"]*$/.test(String(text));
}

// A PDF is encrypted when its last dictionary (the trailer) names /Encrypt.
export function isEncryptedPdf(dataUrl) {
  const binary = atob(String(dataUrl).slice(String(dataUrl).indexOf(',') + 1));
  const start = binary.lastIndexOf('<<');
  const end = binary.lastIndexOf('>>');
  if (start < 0 || end < start) return false;
  return binary.slice(start, end).includes('/Encrypt');
}

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';
function randomBase36(length) {
  const bytes = new Uint8Array(length * 2);
  crypto.getRandomValues(bytes);
  let out = '';
  // Two bytes per character keep the modulo bias negligible.
  for (let i = 0; i < length; i++) out += BASE36[((bytes[2 * i] << 8) | bytes[2 * i + 1]) % 36];
  return out;
}

function nameWithExtension(prefix, extension, now = new Date()) {
  const date = `${now.getFullYear()}${pad2(now.getMonth() + 1)}${pad2(now.getDate())}`;
  const time = `${pad2(now.getHours())}${pad2(now.getMinutes())}${pad2(now.getSeconds())}`;
  return `${prefix || 'img'}_${date}_${time}_${randomBase36(8)}.${extension}`;
}

// The subtype of a MIME type ("image/svg+xml; charset=x" -> "svg+xml").
function subtypeOf(mime) {
  const type = String(mime || '')
    .split(';')[0]
    .trim();
  return type.slice(type.indexOf('/') + 1);
}

// prefix_YYYYMMDD_HHMMSS_xxxxxxxx.ext, ext the data URL's subtype or png.
export function makeImageName(prefix, dataUrl) {
  if (!dataUrl) return nameWithExtension(prefix, 'png');
  const mime = String(dataUrl).slice(5, String(dataUrl).indexOf(';'));
  return nameWithExtension(prefix, subtypeOf(mime));
}

const IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'gif', 'bmp', 'svg'];

export function nameFromUrl(url, contentType) {
  const segment = String(url).split(/[?#]/)[0].split('/').pop();
  const extension = segment.includes('.') ? segment.slice(segment.lastIndexOf('.') + 1) : '';
  if (IMAGE_EXTENSIONS.includes(extension) && segment.length <= 100) return segment;
  const prefix = String(url)
    .replace('http://', '')
    .replace('https://', '')
    .replace('ftp://', '')
    .replace(/[:@.]/g, '_')
    .split(/[/?#]/)[0];
  return nameWithExtension(prefix, subtypeOf(contentType));
}

// The translation of an element's CSS transform: [x, y] for a 2D matrix, [ty] (the
// fourteenth value) for a 3D matrix, [0, 0] otherwise.
export function getTranslate(element) {
  const transform = getComputedStyle(element).transform || '';
  const match = transform.match(/^matrix(3d)?\(([^)]*)\)$/);
  if (!match) return [0, 0];
  const values = match[2].split(',').map((v) => parseFloat(v));
  return match[1] ? [values[13]] : [values[4], values[5]];
}
