// The one HTTP client of the pages. Requests run through the host's HTTP facility,
// so the webview's cross-origin rules do not apply. Requests to the vendor's cloud
// service carry the token and are signed by the host; other addresses pass unsigned
// and come back as whole responses.
import { invoke, http } from './host.js';
import { getConfig } from './config.js';
import { settings } from './settings.js';
import { CustomErr } from './errors.js';
import { bytesToBase64, base64ToBytes, blobToBase64 } from './bytes.js';
import { recheckUser } from './account.js';

export const TIMEOUT_MS = 60000;

export const SERVICE_ERRORS = Object.freeze({
  10029: '服务调用失败',
  10222: '上传数据超过最大限制',
  10313: 'appid不合法',
  40200: '图片文字过于密集',
  40304: '图片尺寸有问题',
});

const HOST_TIMEOUTS = [
  'failed to execute API: Network Error: Io Error: timed out',
  'failed to execute API: Network Error: Io Error: connection timed out',
];

function originOf(url) {
  try {
    return new URL(url).origin;
  } catch {
    return '';
  }
}

// A URL belongs to the vendor's service when its origin is exactly the service's origin or
// second origin, or when it is relative to the base URL. Only those requests carry the token and
// a signature; a prefix test would also sign for "https://api.example.com.evil.test/".
export function isOwnService(url, config) {
  if (!/^http/.test(url)) return true;
  const origins = [originOf(config.apiBase), originOf(config.apiBaseHttp)].filter(Boolean);
  const origin = originOf(url);
  return origin !== '' && origins.includes(origin);
}

function buildUrl(url, base, params) {
  let full = /^http/.test(url) ? url : base + url;
  if (params && typeof params === 'object') {
    const query = new URLSearchParams();
    for (const [key, value] of Object.entries(params)) {
      if (value !== undefined && value !== null) query.append(key, String(value));
    }
    const text = query.toString();
    if (text) full += (full.includes('?') ? '&' : '?') + text;
  }
  return full;
}

function headerValue(headers, name) {
  const wanted = name.toLowerCase();
  for (const [key, value] of Object.entries(headers || {})) {
    if (key.toLowerCase() === wanted) return value;
  }
  return undefined;
}

function parseJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

async function formPayload(form) {
  const payload = {};
  for (const [name, value] of form.entries()) {
    if (typeof value === 'string') {
      payload[name] = value;
    } else {
      payload[name] = {
        file: await blobToBase64(value),
        filename: value.name || 'blob',
        mime: value.type || 'application/octet-stream',
      };
    }
  }
  return payload;
}

// How a body travels to the host: JSON, text, Base64 bytes or a multipart form.
async function encodeBody(body, headers) {
  if (body === undefined || body === null) return undefined;
  const setType = (type) => {
    if (!headerValue(headers, 'content-type')) headers['Content-Type'] = type;
  };
  if (typeof FormData !== 'undefined' && body instanceof FormData) {
    return { type: 'form', payload: await formPayload(body) };
  }
  if (typeof URLSearchParams !== 'undefined' && body instanceof URLSearchParams) {
    setType('application/x-www-form-urlencoded;charset=utf-8');
    return { type: 'text', payload: body.toString() };
  }
  if (typeof Blob !== 'undefined' && body instanceof Blob) {
    return { type: 'bytes', payload: await blobToBase64(body) };
  }
  if (body instanceof ArrayBuffer || ArrayBuffer.isView(body)) {
    const bytes =
      body instanceof ArrayBuffer ? new Uint8Array(body) : new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
    return { type: 'bytes', payload: bytesToBase64(bytes) };
  }
  if (typeof body === 'string') {
    const parsed = parseJson(body);
    if (parsed !== null && typeof parsed === 'object') {
      setType('application/json');
      return { type: 'json', payload: parsed };
    }
    return { type: 'text', payload: body };
  }
  setType('application/json');
  return { type: 'json', payload: body };
}

function decodeData(bytes, responseType, headers) {
  switch (responseType) {
    case 'arraybuffer':
      return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    case 'blob':
      return new Blob([bytes], { type: headerValue(headers, 'content-type') || '' });
    case 'text':
      return new TextDecoder('utf-8').decode(bytes);
    default:
      return parseJson(new TextDecoder('utf-8').decode(bytes));
  }
}

function timeoutError(ms) {
  const err = new Error(`timeout of ${ms}ms exceeded`);
  err.code = 'ECONNABORTED';
  return err;
}

function hostError(err, ms) {
  const text = err && err.message !== undefined ? err.message : String(err);
  if (HOST_TIMEOUTS.includes(text)) return timeoutError(ms);
  return err instanceof Error ? err : new Error(text);
}

function httpError(response) {
  const err = new Error(`Request failed with status code ${response.status}`);
  err.response = response;
  return err;
}

// The code after the last "code=" of an error body's header message, looked up in the table.
export function serviceErrorMessage(data) {
  let body = data;
  if (body instanceof ArrayBuffer) body = parseJson(new TextDecoder('utf-8').decode(body));
  if (typeof body === 'string') body = parseJson(body);
  const message = body && body.header && body.header.message;
  if (typeof message !== 'string' || !message.includes('code=')) return undefined;
  const code = parseInt(message.slice(message.lastIndexOf('code=') + 5), 10);
  return SERVICE_ERRORS[code];
}

function wholeSeconds(ms) {
  const seconds = Math.round(ms / 1000);
  if (seconds * 1000 !== ms) {
    console.warn(`Timeout of ${ms}ms rounded to ${seconds * 1000}ms`);
  }
  return seconds;
}

async function send(method, url, body, options = {}) {
  const config = await getConfig();
  const own = isOwnService(url, config);
  const fullUrl = buildUrl(url, config.apiBase || '', options.params);
  const token = await settings.get('token');

  let payload = body;
  if (own) {
    const json = JSON.stringify({ ...(body && typeof body === 'object' ? body : {}), token });
    const signed = await invoke('make_signature', { json });
    payload = typeof signed === 'string' ? JSON.parse(signed) : signed;
  }

  const isLaunch = url === 'user/launch' || fullUrl === (config.apiBase || '') + 'user/launch';
  recheckUser(token, !own || isLaunch).catch(() => {});

  const timeout = options.timeout ?? TIMEOUT_MS;
  const responseType = options.responseType || 'json';
  const headers = { ...(options.headers || {}) };
  const encoded = method === 'GET' ? undefined : await encodeBody(payload, headers);

  let response;
  try {
    const reply = await http.fetch({
      method,
      url: fullUrl,
      headers,
      body: encoded,
      timeout: wholeSeconds(timeout),
      responseType: 'binary',
    });
    const bytes = base64ToBytes(reply.data);
    response = {
      status: reply.status,
      statusText: reply.statusText || '',
      headers: reply.headers || {},
      data: decodeData(bytes, responseType, reply.headers),
    };
    if (responseType !== 'json' && (reply.status < 200 || reply.status > 299)) {
      // Error bodies are read as JSON for the service error table whatever the caller asked for.
      response.errorBody = parseJson(new TextDecoder('utf-8').decode(bytes));
    }
  } catch (err) {
    throw failure(hostError(err, timeout));
  }
  if (response.status < 200 || response.status > 299) throw failure(httpError(response));
  return own ? envelope(response) : response;
}

function envelope(response) {
  const data = response.data;
  if (!data || typeof data !== 'object') throw new Error('error');
  if (data.code === 2) throw new CustomErr('接口签名错误');
  return data;
}

function failure(err) {
  console.error('response error', err);
  console.error('response error.response', err.response);
  if (err.response) {
    const body = err.response.errorBody !== undefined ? err.response.errorBody : err.response.data;
    const message = serviceErrorMessage(body);
    if (message) return new CustomErr(message);
  }
  return err;
}

// url: a path relative to the service base (e.g. "user/login") or an absolute address.
// options: { headers, responseType: "json" | "blob" | "text" | "arraybuffer", params, timeout }.
export function get(url, options) {
  return send('GET', url, undefined, options);
}

export function post(url, body, options) {
  return send('POST', url, body, options);
}

export default { get, post };
