// The page log (written into the host log) and the reporters of script errors.
import { logWrite, listen } from './host.js';

const LEVELS = ['trace', 'debug', 'info', 'warn', 'error'];

// Every level: the message, a blank, and the JSON array of the extra arguments.
function write(level, message, ...args) {
  return logWrite(level, `${message} ${JSON.stringify(args)}`).catch((err) => console.warn('log write failed', err));
}

export const log = Object.fromEntries(LEVELS.map((level) => [level, (message, ...args) => write(level, message, ...args)]));

// The record of one script error: {err, url, userAgent}.
export function errorRecord(error, { url, line, col, info } = {}) {
  const hasMessage = Boolean(error && error.message);
  const err = {
    msg: hasMessage ? error.message : error,
    file: hasMessage ? error.fileName || false : 'unknown',
    ln: (hasMessage && error.lineNumber) || line || false,
    col: (hasMessage && error.columnNumber) || col || false,
    url: url || false,
    info: info !== undefined && info !== null ? JSON.stringify(info) : false,
  };
  return { err, url: window.location.href, userAgent: navigator.userAgent };
}

export function reportError(error, context) {
  console.error(error);
  const record = errorRecord(error, context);
  return log.error(String(record.err.msg), record);
}

// Uncaught document errors, component errors (with the route's full path) and routing errors.
export function installErrorReporters(Vue, router) {
  window.onerror = (message, source, line, col, error) => {
    reportError(error || message, { url: source, line, col });
    return true;
  };
  Vue.config.errorHandler = (error, vm, info) => {
    const route = router && router.currentRoute;
    reportError(error, { url: route ? route.fullPath : undefined, info });
  };
  if (router) router.onError((error) => reportError(error, { info: 'router' }));
}

// eslint-disable-next-line no-control-regex
const ANSI = /\u001b\[[0-9;]*m/g;

// Prints host log lines sent as "log://log" events; the host currently sends none.
export function attachHostLog() {
  return listen('log://log', (payload) => {
    const level = payload && LEVELS.includes(payload.level) ? payload.level : 'info';
    const print = { trace: 'debug', debug: 'debug', info: 'info', warn: 'warn', error: 'error' }[level];
    console[print](String((payload && payload.message) || '').replace(ANSI, ''));
  });
}
