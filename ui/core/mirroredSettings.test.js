// Following settings: the first read, later changes, a change that overtakes the read, a failed
// read, and stopping.
import { describe, expect, test, vi } from 'vitest';
import { mirrorSettings } from './mirroredSettings.js';

// A settings service whose reads answer when the test says so.
function stubSettings() {
  const handlers = new Map();
  const reads = new Map();
  return {
    reads,
    get: (key) => new Promise((resolve, reject) => reads.set(key, { resolve, reject })),
    onKeyChange(key, handler) {
      handlers.set(key, handler);
      return () => handlers.delete(key);
    },
    change: (key, value) => handlers.get(key)?.(value),
  };
}

describe('mirrored settings', () => {
  test('fields take the stored value, the fallback for a missing one, and every later change', async () => {
    const settings = stubSettings();
    const vm = { $settings: settings, pin: 'unset', format: 'unset' };
    const { ready } = mirrorSettings(vm, { pin: ['should_window_pin', false], format: ['export_file_name_format', '{f}'] });
    settings.reads.get('should_window_pin').resolve(true);
    settings.reads.get('export_file_name_format').resolve(null);
    await ready;
    expect(vm).toMatchObject({ pin: true, format: '{f}' });
    settings.change('should_window_pin', false);
    settings.change('export_file_name_format', undefined);
    expect(vm).toMatchObject({ pin: false, format: '{f}' });
  });

  test('a change that arrives before the first read answers wins over that read', async () => {
    const settings = stubSettings();
    const vm = { $settings: settings, offline: false };
    const { ready } = mirrorSettings(vm, { offline: ['should_offline', false] });
    settings.change('should_offline', true);
    settings.reads.get('should_offline').resolve(false);
    await ready;
    expect(vm.offline).toBe(true);
  });

  test('a failed read keeps the field and still follows changes; stop ends following', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const settings = stubSettings();
    const vm = { $settings: settings, lang: 'en-US' };
    const { ready, stop } = mirrorSettings(vm, { lang: ['ocr_text_lang', 'zh-Hans'] });
    settings.reads.get('ocr_text_lang').reject(new Error('store closed'));
    await ready;
    expect(vm.lang).toBe('en-US');
    settings.change('ocr_text_lang', 'fr-FR');
    expect(vm.lang).toBe('fr-FR');
    stop();
    settings.change('ocr_text_lang', 'de-DE');
    expect(vm.lang).toBe('fr-FR');
    vi.restoreAllMocks();
  });
});
