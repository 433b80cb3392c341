import { store, listen, invoke } from './host.js';

export const SETTINGS_PATH = 'settings.json';

// The host registers these defaults too; the page falls back to them when a key reads as null.
export const SETTINGS_DEFAULTS = Object.freeze({
  user: null,
  token: '',
  locale: 'auto',
  ocr_text_lang: 'zh-Hans,zh-Hant,en-US',
  should_pop_window: true,
  should_compose_text: true,
  should_window_pin: false,
  should_img_display: true,
  should_tray_loading: true,
  should_show_btn_tips: true,
  export_file_name_format: '{y}{m}{d}_{f}',
  shortcuts_capture: '',
  shortcuts_toggle_quick: '',
  capture_mode: 'general',
  should_copy_result: true,
  should_parse_img_class: false,
  should_offline: false,
  serve_local_addr: '0.0.0.0',
  serve_local_port: 8888,
  should_serve_local: null,
});

export const LOCALES = ['en', 'zh', 'zhtw', 'ja'];

function systemLanguage() {
  if (typeof navigator === 'undefined') return '';
  return (navigator.languages && navigator.languages[0]) || navigator.language || '';
}

export function resolveLocale(value, fallback) {
  if (value !== 'auto' && LOCALES.includes(value)) return value;
  const sys = systemLanguage();
  const lang = sys === 'zh-TW' || sys === 'zh-HK' ? 'zhtw' : sys.slice(0, 2);
  return LOCALES.includes(lang) ? lang : fallback;
}

// The settings service of one window, over the host's key-value store.
export function createSettings() {
  const onStoreChange = (handler) =>
    listen('store://change', (payload) => {
      if (payload && payload.path === SETTINGS_PATH) handler(payload.key, payload.value);
    });

  return {
    async get(key) {
      const value = await store.get(key);
      return value === null || value === undefined ? (SETTINGS_DEFAULTS[key] ?? null) : value;
    },
    set: (key, value) => store.set(key, value),
    save: () => store.save(),
    has: (key) => store.has(key),
    delete: (key) => store.delete(key),
    clear: () => store.clear(),
    reset: () => store.reset(),
    keys: () => store.keys(),
    values: () => store.values(),
    entries: () => store.entries(),
    length: () => store.length(),
    load: () => store.load(),
    // handler(value) for every change of key; returns the unlisten function.
    onKeyChange: (key, handler) =>
      onStoreChange((changed, value) => {
        if (changed === key) handler(value);
      }),
    // handler(key, value) for every change; returns the unlisten function.
    onChange: (handler) => onStoreChange(handler),
  };
}

export const settings = createSettings();

// Grouped write: each pair set in order, then one save. A failure ends the chain
// and is only logged; the caller always sees success.
export async function setSettings(values, service = settings) {
  try {
    for (const [key, value] of Object.entries(values)) {
      await service.set(key, value);
    }
    await service.save();
  } catch (err) {
    console.error('setSettings err', err);
  }
}

// Tells the tray which language to use.
export function updateTrayLocale(locale) {
  return invoke('update_tray_locale', { locale });
}
