// The two shortcut recorders of the settings page: recording, registering with the host,
// clearing. Plain state so the page can make it reactive and tests can drive it directly.
import { invoke, shortcut } from '../../core/host.js';
import { setSettings } from '../../core/settings.js';
import { platformOf } from '../../core/platform.js';
import { shortcutText, isCompleteShortcut, keyDownAction, displaySymbols, sameShortcut } from './shortcutKeys.js';

// Recorder name -> settings key and the host call that registers its shortcut.
export const RECORDERS = Object.freeze({
  capture: {
    key: 'shortcuts_capture',
    register: (text) => invoke('set_capture_shortcut', { shortcut: text }),
  },
  toggle_quick: {
    key: 'shortcuts_toggle_quick',
    register: (text) => invoke('set_toggle_window_visible_shortcut', { label: 'quick', shortcut: text }),
  },
});

export function recorderState() {
  const record = () => ({ val: '', logging: false, mouseover: false });
  return { capture: record(), toggle_quick: record(), held: [], listening: null };
}

// state: recorderState(); hooks.attach()/detach() install and remove the key listeners;
// settings: the settings service the new texts are written through.
export function createRecorder(state, { settings, hooks = {}, platform = platformOf(), log = console } = {}) {
  const attach = hooks.attach || (() => {});
  const detach = hooks.detach || (() => {});

  function stopListening() {
    if (state.listening) detach();
    state.listening = null;
    state.held.splice(0);
  }

  function start(name) {
    if (state.listening && state.listening !== name) cancel(state.listening);
    state[name].logging = true;
    state.held.splice(0);
    if (!state.listening) attach();
    state.listening = name;
  }

  function cancel(name) {
    state[name].logging = false;
    state[name].mouseover = false;
    if (state.listening === name) stopListening();
  }

  // Register the new text, release the old one, store the new one. Any refusal leaves the
  // previous shortcut in force and the recorder in its recording look until cancelled.
  async function commit(name, text) {
    const record = state[name];
    const previous = record.val;
    try {
      // The host already holds an equivalent text: registering it again would be refused.
      if (!sameShortcut(previous, text)) {
        await RECORDERS[name].register(text);
        if (previous) await shortcut.unregister(previous);
      }
      await setSettings({ [RECORDERS[name].key]: text }, settings);
      record.val = text;
      record.logging = false;
      record.mouseover = false;
      return true;
    } catch (err) {
      log.error(`set ${name} shortcut err`, err);
      return false;
    }
  }

  // Returns the commit promise when the keys completed a shortcut, else null.
  function keyDown(event) {
    const name = state.listening;
    if (!name) return null;
    if (event.preventDefault) event.preventDefault();
    const action = keyDownAction(event, state.held);
    if (action === 'cancel') {
      cancel(name);
      return null;
    }
    if (action === 'ignore') return null;
    state.held.push(event.code);
    if (!isCompleteShortcut(state.held, platform)) return null;
    const text = shortcutText(state.held, platform);
    stopListening();
    return commit(name, text);
  }

  function keyUp(event) {
    const at = state.held.indexOf(event.code);
    if (at >= 0) state.held.splice(at, 1);
  }

  // The window lost focus: recording of the listening recorder ends.
  function blur() {
    if (state.listening) cancel(state.listening);
  }

  async function clear(name) {
    const record = state[name];
    try {
      if (record.val) await shortcut.unregister(record.val);
      await setSettings({ [RECORDERS[name].key]: '' }, settings);
      record.val = '';
    } catch (err) {
      log.error(`clear ${name} shortcut err`, err);
    }
  }

  // The small button: cancel while recording, clear otherwise.
  function button(name) {
    return state[name].logging ? cancel(name) : clear(name);
  }

  // The recorder's caption: {text} to show as it is, or {tip} a locale key.
  function caption(name) {
    const record = state[name];
    if (record.logging) {
      if (record.mouseover) return { tip: 'settings.record_shortcut_tips_3' };
      if (state.listening === name && state.held.length > 0) {
        return { text: displaySymbols(shortcutText(state.held, platform)) };
      }
      return { tip: record.val ? 'settings.record_shortcut_tips_1' : 'settings.record_shortcut_tips_2' };
    }
    return record.val ? { text: displaySymbols(record.val) } : { tip: 'settings.record_shortcut_tips_2' };
  }

  return { start, cancel, keyDown, keyUp, blur, clear, button, caption, commit };
}
