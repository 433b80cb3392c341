// Shortcut recording: the stored text from held keys, completeness, and the register/release/store run.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { setHost } from '../../core/host.js';
import { createSettings } from '../../core/settings.js';
import { createFakeHost } from '../../tests/fakeHost.js';
import { shortcutText, isCompleteShortcut, displaySymbols } from './shortcutKeys.js';
import { recorderState, createRecorder } from './recorder.js';

afterEach(() => setHost(null));

describe('held keys -> shortcut text', () => {
  test.each([
    ['mac', ['MetaLeft', 'ShiftLeft', 'KeyA'], 'Cmd + Shift + A', '⌘ + ⇧ + A'],
    ['mac', ['ShiftRight', 'MetaRight', 'KeyA'], 'Cmd + Shift + A', '⌘ + ⇧ + A'],
    ['linux', ['KeyK', 'ShiftLeft', 'AltLeft', 'ControlLeft', 'MetaLeft'], 'Super + Control + Alt + Shift + K', '⊞ + ⌃ + ⌥ + ⇧ + K'],
    ['win', ['MetaLeft', 'ArrowLeft'], 'Super + ArrowLeft', '⊞ + ←'],
    ['linux', ['AltRight', 'ControlRight', 'Digit1'], 'Control + Alt + 1', '⌃ + ⌥ + 1'],
    ['linux', ['ControlLeft', 'Backspace'], 'Control + Backspace', '⌃ + ⌫'],
    ['linux', ['F5'], 'F5', 'F5'],
    ['linux', ['ControlLeft', 'F12'], 'Control + F12', '⌃ + F12'],
  ])('%s %j -> %s', (platform, codes, text, shown) => {
    expect(shortcutText(codes, platform)).toBe(text);
    expect(isCompleteShortcut(codes, platform)).toBe(true);
    expect(displaySymbols(text)).toBe(shown);
  });

  test.each([[['KeyA']], [['MetaLeft']], [['ControlLeft', 'ShiftLeft']], [['Space']], [['ControlLeft', 'Tab']]])(
    '%j is not a shortcut',
    (codes) => expect(isCompleteShortcut(codes, 'linux')).toBe(false),
  );
});

const key = (code, extra = {}) => ({ code, key: code, repeat: false, preventDefault: vi.fn(), ...extra });

function setup({ settings = {}, handlers = {}, platform = 'linux' } = {}) {
  const fake = createFakeHost({ label: 'settings', settings, handlers });
  setHost(fake);
  const state = recorderState();
  const hooks = { attach: vi.fn(), detach: vi.fn() };
  const log = { error: vi.fn() };
  const recorder = createRecorder(state, { settings: createSettings(), hooks, platform, log });
  return { fake, state, hooks, log, recorder };
}

const hostCalls = (fake) => fake.calls.map((c) => c.cmd).filter((cmd) => !cmd.startsWith('store|get'));

describe('recorder', () => {
  test('a complete shortcut is registered, the old one released, then stored and shown', async () => {
    const { fake, state, hooks, recorder } = setup({ settings: { shortcuts_capture: 'Control + Alt + 1' } });
    state.capture.val = 'Control + Alt + 1';
    recorder.start('capture');
    expect(state.capture.logging).toBe(true);
    expect(hooks.attach).toHaveBeenCalledTimes(1);

    const down = key('ShiftLeft');
    expect(recorder.keyDown(down)).toBeNull();
    expect(down.preventDefault).toHaveBeenCalled();
    expect(recorder.keyDown(key('ShiftLeft', { repeat: true }))).toBeNull();
    expect(recorder.keyDown(key('Space'))).toBeNull();
    expect(recorder.keyDown(key('Enter'))).toBeNull();
    expect(recorder.caption('capture')).toEqual({ text: '⇧' });
    recorder.keyDown(key('ControlLeft'));
    expect(await recorder.keyDown(key('KeyK'))).toBe(true);

    expect(hostCalls(fake)).toEqual(['set_capture_shortcut', 'shortcut|unregister', 'store|set', 'store|save']);
    expect(fake.called('set_capture_shortcut')).toEqual([{ shortcut: 'Control + Shift + K' }]);
    expect(fake.called('shortcut|unregister')).toEqual([{ shortcut: 'Control + Alt + 1' }]);
    expect(fake.values.get('shortcuts_capture')).toBe('Control + Shift + K');
    expect(state.capture).toEqual({ val: 'Control + Shift + K', logging: false, mouseover: false });
    expect(hooks.detach).toHaveBeenCalledTimes(1);
    expect(recorder.caption('capture')).toEqual({ text: '⌃ + ⇧ + K' });
  });

  test('the window shortcut goes to the quick window; with no old shortcut nothing is released', async () => {
    const { fake, state, recorder } = setup();
    recorder.start('toggle_quick');
    expect(recorder.caption('toggle_quick')).toEqual({ tip: 'settings.record_shortcut_tips_2' });
    expect(await recorder.keyDown(key('F5'))).toBe(true);
    expect(fake.called('set_toggle_window_visible_shortcut')).toEqual([{ label: 'quick', shortcut: 'F5' }]);
    expect(fake.called('shortcut|unregister')).toEqual([]);
    expect(fake.values.get('shortcuts_toggle_quick')).toBe('F5');
    expect(state.toggle_quick.val).toBe('F5');
  });

  test('Escape cancels and keeps the previous shortcut', () => {
    const { fake, state, hooks, recorder } = setup({ settings: { shortcuts_capture: 'Control + Alt + 1' } });
    state.capture.val = 'Control + Alt + 1';
    recorder.start('capture');
    expect(recorder.caption('capture')).toEqual({ tip: 'settings.record_shortcut_tips_1' });
    recorder.keyDown(key('ControlLeft'));
    expect(recorder.keyDown(key('Escape'))).toBeNull();
    // Keys after the cancel are not listened to any more.
    expect(recorder.keyDown(key('KeyA'))).toBeNull();
    expect(hostCalls(fake)).toEqual([]);
    expect(state.capture).toEqual({ val: 'Control + Alt + 1', logging: false, mouseover: false });
    expect(state.held).toEqual([]);
    expect(hooks.detach).toHaveBeenCalledTimes(1);
    expect(fake.values.get('shortcuts_capture')).toBe('Control + Alt + 1');
  });

  test('a host refusal keeps the old shortcut in force and the recorder in its recording look', async () => {
    const refuse = () => {
      throw new Error('shortcut "Control + A" could not be registered: another program holds it, or the key is unknown');
    };
    const { fake, state, log, recorder } = setup({
      settings: { shortcuts_capture: 'Alt + Q' },
      handlers: { set_capture_shortcut: refuse },
    });
    state.capture.val = 'Alt + Q';
    recorder.start('capture');
    recorder.keyDown(key('ControlLeft'));
    expect(await recorder.keyDown(key('KeyA'))).toBe(false);
    expect(fake.called('shortcut|unregister')).toEqual([]);
    expect(fake.values.get('shortcuts_capture')).toBe('Alt + Q');
    expect(state.capture.val).toBe('Alt + Q');
    expect(state.capture.logging).toBe(true);
    expect(log.error).toHaveBeenCalledTimes(1);
    // The cancel button ends it.
    recorder.button('capture');
    expect(state.capture.logging).toBe(false);
  });

  test('key up releases a key; recording the same shortcut again only stores it', async () => {
    const { fake, state, recorder } = setup();
    state.capture.val = 'Shift + Alt + Z';
    recorder.start('capture');
    recorder.keyDown(key('ControlLeft'));
    recorder.keyUp(key('ControlLeft'));
    recorder.keyDown(key('AltLeft'));
    recorder.keyDown(key('ShiftLeft'));
    expect(await recorder.keyDown(key('KeyZ'))).toBe(true);
    expect(hostCalls(fake)).toEqual(['store|set', 'store|save']);
    expect(fake.values.get('shortcuts_capture')).toBe('Alt + Shift + Z');
    expect(state.capture).toMatchObject({ val: 'Alt + Shift + Z', logging: false });
  });

  test('clear releases the shortcut and stores an empty text; losing focus ends recording', async () => {
    const { fake, state, hooks, recorder } = setup({ settings: { shortcuts_toggle_quick: 'Alt + W' } });
    state.toggle_quick.val = 'Alt + W';
    await recorder.button('toggle_quick');
    expect(fake.called('shortcut|unregister')).toEqual([{ shortcut: 'Alt + W' }]);
    expect(fake.values.get('shortcuts_toggle_quick')).toBe('');
    expect(state.toggle_quick.val).toBe('');

    recorder.start('capture');
    recorder.start('toggle_quick');
    expect(state.capture.logging).toBe(false);
    recorder.blur();
    expect(state.toggle_quick.logging).toBe(false);
    expect(state.listening).toBeNull();
    expect(hooks.attach.mock.calls.length).toBe(hooks.detach.mock.calls.length);
  });
});
