// Shortcut recording without the DOM: which physical keys count, how held keys become the
// stored text, when that text is complete, and how it is drawn on screen.

import { platformOf } from '../../core/platform.js';

// Physical key code -> key name; only these keys take part in a shortcut.
export const KEY_NAMES = Object.freeze({
  MetaLeft: 'Meta',
  MetaRight: 'Meta',
  AltLeft: 'Alt',
  AltRight: 'Alt',
  ControlLeft: 'Control',
  ControlRight: 'Control',
  ShiftLeft: 'Shift',
  ShiftRight: 'Shift',
  ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, `F${i + 1}`])),
  ...Object.fromEntries(Array.from({ length: 10 }, (_, i) => [`Digit${i}`, String(i)])),
  ...Object.fromEntries(Array.from({ length: 26 }, (_, i) => String.fromCharCode(65 + i)).map((c) => [`Key${c}`, c])),
  Comma: ',',
  Period: '.',
  Slash: '/',
  Quote: "'",
  Semicolon: ';',
  BracketLeft: '[',
  BracketRight: ']',
  Minus: '-',
  Equal: '=',
  ArrowLeft: 'ArrowLeft',
  ArrowRight: 'ArrowRight',
  ArrowUp: 'ArrowUp',
  ArrowDown: 'ArrowDown',
  Backspace: 'Backspace',
});

export const MODIFIERS = Object.freeze(['Meta', 'Control', 'Alt', 'Shift']);

// How the Meta key is written in a stored shortcut on each platform.
const META_WORD = { mac: 'Cmd', win: 'Super', linux: 'Super' };

// The key names of the held codes (press order): modifiers first in their fixed order,
// then the other keys in press order.
export function shortcutParts(heldCodes, platform = platformOf()) {
  const names = heldCodes.map((code) => KEY_NAMES[code]).filter(Boolean);
  const unique = [...new Set(names)];
  const modifiers = MODIFIERS.filter((m) => unique.includes(m)).map((m) => (m === 'Meta' ? META_WORD[platform] : m));
  const keys = unique.filter((name) => !MODIFIERS.includes(name));
  return { modifiers, keys };
}

export function shortcutText(heldCodes, platform = platformOf()) {
  const { modifiers, keys } = shortcutParts(heldCodes, platform);
  return [...modifiers, ...keys].join(' + ');
}

// Complete: a function key, or at least one modifier with at least one other key.
export function isCompleteShortcut(heldCodes, platform = platformOf()) {
  const { modifiers, keys } = shortcutParts(heldCodes, platform);
  if (keys.some((k) => /^F\d{1,2}$/.test(k))) return true;
  return modifiers.length > 0 && keys.length > 0;
}

// What a key-down does while recording: 'cancel' (Escape), 'ignore' (auto-repeat, a key held
// already, a key outside the table) or 'add'.
export function keyDownAction(event, heldCodes) {
  if (event.repeat) return 'ignore';
  if (event.code === 'Escape' || event.key === 'Escape') return 'cancel';
  if (!KEY_NAMES[event.code] || heldCodes.includes(event.code)) return 'ignore';
  return 'add';
}

const SYMBOLS = [
  ['Super', '⊞'],
  ['Cmd', '⌘'],
  ['Alt', '⌥'],
  ['Control', '⌃'],
  ['Shift', '⇧'],
  ['ArrowLeft', '←'],
  ['ArrowRight', '→'],
  ['ArrowUp', '↑'],
  ['ArrowDown', '↓'],
  ['Backspace', '⌫'],
];

// The on-screen form of a shortcut text: every word of the symbol table replaced.
export function displaySymbols(text) {
  let out = String(text || '');
  for (const [word, symbol] of SYMBOLS) out = out.split(word).join(symbol);
  return out;
}

// Two texts name the same shortcut when they differ only in spacing, case or modifier order.
export function sameShortcut(a, b) {
  const norm = (t) =>
    String(t || '')
      .split('+')
      .map((p) => p.trim().toLowerCase())
      .filter(Boolean)
      .sort()
      .join('+');
  return norm(a) !== '' && norm(a) === norm(b);
}
