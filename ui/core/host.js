// The only module that knows how the pages reach the desktop host.
// Inside the webview: a WebKit script message handler with reply ("invoke")
// for calls, and window.__vextralEvent(name, payload) for host events.
// Outside it (tests, vite dev) a stand-in set with setHost() answers the calls.

let standIn = null;
const listeners = new Map();

// Pictures sent before their page listens are held for it: a hidden window's page may still be
// loading its route when a capture or a chosen file arrives (seconds after start on a busy
// machine), and the user's picture must not be lost. The few newest are kept for a minute and
// handed to the first listener. Other events (settings changes, theme) are state that a late
// listener reads for itself.
export const HELD_EVENTS = new Set(['vextral://screenshot', 'vextral://choose_file']);
export const HELD_MAX = 2;
export const HELD_MS = 60000;
let held = [];

// impl: { invoke(cmd, args) -> value or promise }; null restores the webview bridge.
export function setHost(impl) {
  standIn = impl;
}

function bridge() {
  const handlers = typeof window !== 'undefined' && window.webkit && window.webkit.messageHandlers;
  return handlers && handlers.invoke ? handlers.invoke : null;
}

export function hasHost() {
  return Boolean(standIn || bridge());
}

export function invoke(cmd, args = {}) {
  if (standIn) {
    return new Promise((resolve) => resolve(standIn.invoke(cmd, args)));
  }
  const handler = bridge();
  if (!handler) return Promise.reject(new Error(`no host to run "${cmd}"`));
  return handler.postMessage({ cmd, args });
}

function hold(name, payload) {
  const now = Date.now();
  held = held.filter((event) => now - event.at < HELD_MS).concat({ name, payload, at: now });
  if (held.length > HELD_MAX) held = held.slice(held.length - HELD_MAX);
}

function dispatch(name, payload) {
  const set = listeners.get(name);
  if (!set || set.size === 0) {
    if (HELD_EVENTS.has(name)) hold(name, payload);
    return;
  }
  for (const handler of [...set]) {
    try {
      handler(payload);
    } catch (err) {
      console.error(`listener of ${name} failed:`, err);
    }
  }
}

function installDispatcher() {
  if (typeof window !== 'undefined' && window.__vextralEvent !== dispatch) {
    window.__vextralEvent = dispatch;
  }
}
installDispatcher();

// Calls handler(payload) for every host event of that name; returns the unlisten function.
export function listen(event, handler) {
  installDispatcher();
  if (!listeners.has(event)) listeners.set(event, new Set());
  listeners.get(event).add(handler);
  const now = Date.now();
  const waiting = held.filter((e) => e.name === event && now - e.at < HELD_MS);
  if (waiting.length) {
    held = held.filter((e) => e.name !== event);
    // After listen() returns, as a host event would come, in the order they came.
    Promise.resolve().then(() => waiting.forEach((e) => dispatch(e.name, e.payload)));
  }
  return () => {
    const set = listeners.get(event);
    if (set) set.delete(handler);
  };
}

const call = (facility, op) => (args) => invoke(`${facility}|${op}`, args || {});

export const store = {
  get: (key) => invoke('store|get', { key }),
  set: (key, value) => invoke('store|set', { key, value }),
  save: call('store', 'save'),
  has: (key) => invoke('store|has', { key }),
  delete: (key) => invoke('store|delete', { key }),
  clear: call('store', 'clear'),
  reset: call('store', 'reset'),
  keys: call('store', 'keys'),
  values: call('store', 'values'),
  entries: call('store', 'entries'),
  length: call('store', 'length'),
  load: call('store', 'load'),
};

export const events = {
  emit: (event, payload) => invoke('event|emit', { event, payload }),
  emitTo: (label, event, payload) => invoke('event|emit_to', { label, event, payload }),
};

export const appWindow = {
  current: call('window', 'current'),
  label: () => invoke('window|current').then((w) => (w && w.label) || ''),
  show: call('window', 'show'),
  hide: call('window', 'hide'),
  setFocus: call('window', 'set_focus'),
  unminimize: call('window', 'unminimize'),
  isVisible: call('window', 'is_visible'),
  setAlwaysOnTop: (value, label) => invoke('window|set_always_on_top', { label, value }),
  setTitle: (title, label) => invoke('window|set_title', { label, title }),
  close: call('window', 'close'),
  theme: call('window', 'theme'),
  startDrag: call('window', 'start_drag'),
  titleBarAction: call('window', 'title_bar_action'),
};

export const dialog = {
  open: call('dialog', 'open'),
  save: call('dialog', 'save'),
  message: call('dialog', 'message'),
  ask: call('dialog', 'ask'),
  confirm: call('dialog', 'confirm'),
};

export const clipboard = {
  writeText: (text) => invoke('clipboard|write_text', { text }),
  readText: call('clipboard', 'read_text'),
};

export const http = {
  fetch: call('http', 'fetch'),
};

export const shell = {
  open: (url) => invoke('shell|open', { url }),
};

export const os = {
  info: call('os', 'info'),
};

export const app = {
  version: call('app', 'version'),
  config: call('app', 'config'),
  exit: call('app', 'exit'),
  relaunch: call('app', 'relaunch'),
  accountWindow: call('app', 'account_window'),
};

export const autostart = {
  enable: call('autostart', 'enable'),
  disable: call('autostart', 'disable'),
  isEnabled: call('autostart', 'is_enabled'),
};

export const updater = {
  check: call('updater', 'check'),
  install: call('updater', 'install'),
};

export const shortcut = {
  unregister: (s) => invoke('shortcut|unregister', { shortcut: s }),
  isRegistered: (s) => invoke('shortcut|is_registered', { shortcut: s }),
};

export function logWrite(level, message) {
  return invoke('log|write', { level, message });
}
