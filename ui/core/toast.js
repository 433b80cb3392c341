// Toasts in three holders (top, bottom, center), newest first, with an optional queue.
// Written here because the Vue 2 toast plugins offer neither a centre position nor these
// holder classes, which the page styles rely on.
import { errorText, isShownError } from './errors.js';

const TYPES = ['success', 'error', 'info', 'warning', 'default'];
const QUEUE_RETRY_MS = 250;
const EXIT_MS = 150;

function holderKey(position) {
  if (position.startsWith('top')) return 'top';
  if (position.startsWith('bottom')) return 'bottom';
  return 'center';
}

const ENTRY_EFFECT = { top: 'fade-in-down', bottom: 'fade-in-up', center: 'fade-in' };

export function createToast(defaults = {}) {
  let holders = null;
  const active = new Set();

  function ensureHolders(container) {
    if (holders && holders.top.isConnected) return holders;
    const parent = container || document.body;
    holders = {};
    for (const key of ['top', 'bottom', 'center']) {
      const el = document.createElement('div');
      el.className = `notices is-${key}`;
      parent.appendChild(el);
      holders[key] = el;
    }
    return holders;
  }

  function open(options) {
    const opts = {
      type: 'success',
      position: 'center',
      duration: 1000,
      dismissible: true,
      queue: false,
      ...defaults,
      ...(typeof options === 'string' ? { message: options } : options),
    };
    const h = ensureHolders(opts.container);
    if (opts.queue && (h.top.childElementCount > 0 || h.bottom.childElementCount > 0)) {
      setTimeout(() => open(options), QUEUE_RETRY_MS);
      return null;
    }
    const key = holderKey(opts.position);
    const el = document.createElement('div');
    el.className = `toast toast-${opts.type} is-${opts.position} ${ENTRY_EFFECT[key]}`;
    el.setAttribute('role', 'alert');
    const text = document.createElement('p');
    text.className = 'toast-text';
    text.textContent = String(opts.message ?? '');
    el.appendChild(text);
    h[key].insertBefore(el, h[key].firstChild);

    let closed = false;
    const toast = {
      el,
      dismiss() {
        if (closed) return;
        closed = true;
        clearTimeout(timer);
        active.delete(toast);
        el.classList.remove(ENTRY_EFFECT[key]);
        el.classList.add('fade-out');
        setTimeout(() => el.remove(), EXIT_MS);
      },
    };
    const timer = setTimeout(() => toast.dismiss(), opts.duration);
    if (opts.dismissible) {
      el.addEventListener('click', () => {
        if (typeof opts.onClose === 'function') opts.onClose();
        toast.dismiss();
      });
    }
    active.add(toast);
    return toast;
  }

  const service = {
    open,
    clear() {
      for (const toast of [...active]) toast.dismiss();
    },
  };
  for (const type of TYPES) {
    // errors stay longer than the other kinds
    const typeDefaults = type === 'error' ? { duration: 3000 } : {};
    service[type] = (message, options = {}) => open({ ...typeDefaults, ...options, message, type });
  }
  return service;
}

// Shows an error unless it ends a chain silently.
export function toastError(toast, err, options) {
  if (isShownError(err)) toast.error(errorText(err), options);
}
