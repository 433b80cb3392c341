// Settings read ahead of the page: handed out once, overtaken by changes that arrive meanwhile,
// a failed read reported to the page that takes it.
import { describe, expect, test } from 'vitest';
import { readSettingsAhead } from './settingsAhead.js';
import { mirrorSettings } from './mirroredSettings.js';

function stubSettings(values) {
  const reads = [];
  const handlers = new Set();
  return {
    reads,
    listening: () => handlers.size,
    get: (key) => {
      reads.push(key);
      return key in values ? Promise.resolve(values[key]) : Promise.reject(new Error(`no ${key}`));
    },
    onChange(handler) {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
    onKeyChange: () => () => {},
    change: (key, value) => handlers.forEach((handler) => handler(key, value)),
  };
}

describe('settings read ahead', () => {
  test('every key is read at once and handed out once; later reads and changes go to the service', async () => {
    const service = stubSettings({ should_offline: true, ocr_text_lang: 'en-US' });
    const ahead = readSettingsAhead(service, ['should_offline', 'ocr_text_lang']);
    expect(service.reads).toEqual(['should_offline', 'ocr_text_lang']);
    const vm = { offline: false, lang: '' };
    await mirrorSettings(vm, { offline: ['should_offline', false], lang: ['ocr_text_lang', 'zh-Hans'] }, ahead).ready;
    expect(vm).toEqual({ offline: true, lang: 'en-US' });
    expect(service.reads).toHaveLength(2); // not read a second time
    expect(service.listening()).toBe(0); // all taken: no longer following changes itself
    await ahead.get('should_offline');
    expect(service.reads).toEqual(['should_offline', 'ocr_text_lang', 'should_offline']);
  });

  test('a change that arrives before the page takes the key wins over the read', async () => {
    const service = stubSettings({ should_offline: false });
    const ahead = readSettingsAhead(service, ['should_offline']);
    service.change('should_offline', true);
    service.change('locale', 'ja'); // not one of its keys
    await ahead.answered;
    expect(ahead.known()).toEqual({ should_offline: true });
    expect(await ahead.get('should_offline')).toBe(true);
  });

  test("values already answered are the fields' own from the start: the first render shows them", async () => {
    const service = stubSettings({ should_offline: true, ocr_text_lang: null });
    const get = service.get;
    service.get = (key) => (key === 'should_pop_window' ? new Promise(() => {}) : get(key)); // never answers
    const ahead = readSettingsAhead(service, ['should_offline', 'ocr_text_lang', 'should_pop_window']);
    await new Promise((resolve) => setTimeout(resolve, 0));
    const vm = { offline: false, lang: '', pop: false };
    mirrorSettings(vm, { offline: ['should_offline', false], lang: ['ocr_text_lang', 'zh-Hans'], pop: ['should_pop_window', true] }, ahead);
    // Set before anything was awaited; the one still unanswered keeps its value.
    expect(vm).toEqual({ offline: true, lang: 'zh-Hans', pop: false });
  });

  test('a failed read fails only for the page that takes it', async () => {
    const service = stubSettings({});
    const ahead = readSettingsAhead(service, ['should_offline']);
    await new Promise((resolve) => setTimeout(resolve, 0)); // no unhandled rejection meanwhile
    await expect(ahead.get('should_offline')).rejects.toThrow('no should_offline');
  });
});
