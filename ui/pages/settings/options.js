// Choices and small writes of the settings page.
import { setSettings } from '../../core/settings.js';

export const UI_LANGUAGES = Object.freeze([
  { value: 'auto', label: 'Auto' },
  { value: 'zh', label: '简体中文' },
  { value: 'zhtw', label: '繁體中文' },
  { value: 'en', label: 'English' },
  { value: 'ja', label: '日本語' },
]);

const OCR_LANGUAGES = [
  ['zh-Hans,zh-Hant,en-US', 'settings.ocr_lang_zh_en'],
  ['fr-FR', 'settings.ocr_lang_fr'],
  ['de-DE', 'settings.ocr_lang_de'],
  ['it-IT', 'settings.ocr_lang_it'],
  ['es-ES', 'settings.ocr_lang_es'],
  ['pt-BR', 'settings.ocr_lang_br'],
];

// The local engine's languages with labels in the current interface language.
export function ocrLanguages(t) {
  return OCR_LANGUAGES.map(([value, key]) => ({ value, label: t(key) }));
}

export const DEFAULT_PORT = 8888;
export const PORT_MIN = 80;
export const PORT_MAX = 65535;

// Writes the listening port and saves; a value that is not a port, or a failed write,
// puts back 8888. Resolves with the port now stored.
export async function savePort(value, settings) {
  try {
    if (!Number.isInteger(value) || value < PORT_MIN || value > PORT_MAX) throw new Error(`invalid port ${value}`);
    await settings.set('serve_local_port', value);
    await settings.save();
    return value;
  } catch (err) {
    console.error('save port err', err);
    await setSettings({ serve_local_port: DEFAULT_PORT }, settings);
    return DEFAULT_PORT;
  }
}

// Whether a listening address keeps the local server to this computer: loopback only
// (127.0.0.0/8 or ::1). Anything else, and an address the host cannot read (it then listens
// on 0.0.0.0), lets other machines in.
export function isLoopbackAddress(text) {
  const addr = String(text ?? '')
    .trim()
    .toLowerCase();
  if (/^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(addr)) return addr.split('.').every((part) => Number(part) <= 255);
  return addr === '::1' || addr === '0:0:0:0:0:0:0:1';
}

// Offline mode off also turns the local server off.
export function offlineWrites(on) {
  return on ? { should_offline: true } : { should_offline: false, should_serve_local: false };
}

// The colour of a switch that is on.
export const ON_COLOR = '#469456';
