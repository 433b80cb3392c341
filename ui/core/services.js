// Page services installed on every component: $settings, $toast, $dialog, $copyText, $modalHelper.
import { dialog, clipboard } from './host.js';

export const pageDialog = {
  message: (text, options = {}) => dialog.message({ title: '', ...options, message: text }),
  ask: (text, options = {}) => dialog.ask({ ...options, message: text }),
  confirm: (text, options = {}) => dialog.confirm({ ...options, message: text }),
  open: (options) => dialog.open(options),
  save: (options) => dialog.save(options),
};

export function copyText(text) {
  return clipboard.writeText(String(text));
}

// Keeps the page from jumping when a full-window overlay hides the scroll bar.
export const modalHelper = {
  afterOpen() {
    const main = document.querySelector('.main');
    if (main && main.scrollHeight > main.clientHeight) {
      main.style.paddingRight = '6px';
      main.style.overflow = 'hidden';
    }
  },
  beforeClose() {
    const main = document.querySelector('.main');
    if (main) {
      main.style.paddingRight = '0';
      main.style.overflow = 'auto';
    }
  },
};

export function installServices(Vue, { settings, toast }) {
  Object.defineProperties(Vue.prototype, {
    $settings: { value: settings, configurable: true },
    $toast: { value: toast, configurable: true },
    $dialog: { value: pageDialog, configurable: true },
    $copyText: { value: copyText, configurable: true },
    $modalHelper: { value: modalHelper, configurable: true },
  });
}
