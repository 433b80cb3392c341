// A stand-in for the desktop host: an in-memory settings store with change notices,
// the window label, build configuration, request signing, and an HTTP facility that
// uses node's fetch. Install it with setHost(fake).
import { SETTINGS_DEFAULTS } from '../core/settings.js';

export const HOST_TIMEOUT_TEXT = 'failed to execute API: Network Error: Io Error: timed out';

function emit(name, payload) {
  if (typeof window.__vextralEvent === 'function') window.__vextralEvent(name, payload);
}

// The test document's FormData belongs to jsdom, which node's fetch cannot send, so the
// stand-in writes the multipart body itself.
function multipart(fields, headers) {
  const boundary = `----vextral${Date.now().toString(16)}`;
  const parts = [];
  for (const [name, value] of Object.entries(fields)) {
    if (typeof value === 'string') {
      parts.push(Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`));
    } else {
      parts.push(
        Buffer.from(
          `--${boundary}\r\nContent-Disposition: form-data; name="${name}"; filename="${value.filename}"\r\n` +
            `Content-Type: ${value.mime}\r\n\r\n`,
        ),
        Buffer.from(value.file, 'base64'),
        Buffer.from('\r\n'),
      );
    }
  }
  parts.push(Buffer.from(`--${boundary}--\r\n`));
  headers['Content-Type'] = `multipart/form-data; boundary=${boundary}`;
  return Buffer.concat(parts);
}

function requestBody(body, headers) {
  if (!body) return undefined;
  switch (body.type) {
    case 'json':
      if (!Object.keys(headers).some((k) => k.toLowerCase() === 'content-type')) {
        headers['Content-Type'] = 'application/json';
      }
      return JSON.stringify(body.payload);
    case 'text':
      return body.payload;
    case 'bytes':
      return Buffer.from(body.payload, 'base64');
    case 'form':
      return multipart(body.payload, headers);
    default:
      throw new Error(`unknown body type ${body.type}`);
  }
}

async function httpFetch({ method, url, headers = {}, body, timeout = 60, responseType = 'json' }) {
  const sendHeaders = { ...headers };
  let res;
  try {
    res = await fetch(url, {
      method,
      headers: sendHeaders,
      body: requestBody(body, sendHeaders),
      signal: AbortSignal.timeout(timeout * 1000),
    });
  } catch (err) {
    if (err.name === 'TimeoutError') throw new Error(HOST_TIMEOUT_TEXT);
    throw new Error(`failed to execute API: Network Error: ${err.cause ? err.cause.code : err.message}`);
  }
  const bytes = Buffer.from(await res.arrayBuffer());
  let data;
  if (responseType === 'binary') data = bytes.toString('base64');
  else if (responseType === 'text') data = bytes.toString('utf8');
  else data = JSON.parse(bytes.toString('utf8'));
  return { status: res.status, statusText: res.statusText, headers: Object.fromEntries(res.headers), data };
}

export function createFakeHost({ label = 'main', settings = {}, config = {}, handlers = {} } = {}) {
  const values = new Map(Object.entries({ ...SETTINGS_DEFAULTS, ...settings }));
  const calls = [];
  const set = (key, value) => {
    values.set(key, value);
    emit('store://change', { path: 'settings.json', key, value });
  };
  const builtIn = {
    'store|get': ({ key }) => (values.has(key) ? values.get(key) : null),
    'store|set': ({ key, value }) => set(key, value),
    'store|save': () => null,
    'store|has': ({ key }) => values.has(key),
    'store|delete': ({ key }) => values.delete(key),
    'store|keys': () => [...values.keys()],
    'store|entries': () => [...values.entries()],
    'store|length': () => values.size,
    'window|current': () => ({ label }),
    'window|theme': () => 'light',
    'app|account_window': () => 'main',
    'app|config': () => ({ apiBase: 'http://127.0.0.1:9/api/', ...config }),
    // Signing adds two fields; the real host computes them from the device identity.
    make_signature: ({ json }) => JSON.stringify({ ...JSON.parse(json), sign: 'signed', ts: 1700000000 }),
    'http|fetch': httpFetch,
  };
  const fake = {
    calls,
    values,
    label,
    emit,
    // The commands called so far with that name, oldest first.
    called: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    invoke(cmd, args) {
      calls.push({ cmd, args });
      const handler = handlers[cmd] || builtIn[cmd];
      return handler ? handler(args, fake) : null;
    },
  };
  return fake;
}

// An http|fetch handler answering the cloud service from a table: path after "/api/" ->
// envelope object, or function(body) returning one (or a promise of one).
export function cloudReplies(table) {
  return async ({ url, body }) => {
    const path = url.replace(/^.*?\/api\//, '').split('?')[0];
    const entry = table[path];
    if (entry === undefined) return { status: 404, statusText: 'Not Found', headers: {}, data: '' };
    const reply = typeof entry === 'function' ? await entry(body ? body.payload : undefined) : entry;
    return {
      status: 200,
      statusText: 'OK',
      headers: { 'content-type': 'application/json' },
      data: Buffer.from(JSON.stringify(reply)).toString('base64'),
    };
  };
}
