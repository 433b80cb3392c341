import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest';
import { setHost } from './host.js';
import { createSettings, resolveLocale, setSettings, SETTINGS_DEFAULTS } from './settings.js';
import { startLocale, relaySettingsChanges } from './locale.js';
import { createFakeHost } from '../tests/fakeHost.js';
import { createI18n } from './i18n.js';

function systemLanguages(list) {
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(list);
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(list[0] || '');
}

let fake;
let unlisten = [];
beforeEach(() => {
  fake = createFakeHost();
  setHost(fake);
});
afterEach(() => {
  unlisten.forEach((f) => f());
  unlisten = [];
  vi.restoreAllMocks();
});

describe('resolveLocale', () => {
  it.each([
    ['auto', ['zh-HK', 'en'], 'zhtw'],
    ['auto', ['zh-TW'], 'zhtw'],
    ['auto', ['zh-CN'], 'zh'],
    ['auto', ['ja-JP'], 'ja'],
    ['auto', ['fr-FR', 'ja'], 'en'],
    ['auto', [], 'en'],
    ['ja', ['fr-FR'], 'ja'],
    ['klingon', ['zh-HK'], 'zhtw'],
  ])('%s on a system preferring %j gives %s', (value, langs, expected) => {
    systemLanguages(langs);
    expect(resolveLocale(value, 'en')).toBe(expected);
  });
});

describe('settings service', () => {
  it('reads defaults from a fresh store', async () => {
    fake.values.clear();
    const settings = createSettings();
    expect(await settings.get('export_file_name_format')).toBe('{y}{m}{d}_{f}');
    expect(await settings.get('serve_local_port')).toBe(8888);
    expect(await settings.get('should_serve_local')).toBeNull();
    expect(Object.keys(SETTINGS_DEFAULTS)).toHaveLength(20);
  });

  it('writes a group of keys in order and saves once', async () => {
    await setSettings({ token: 't', user: { nickname: 'n' } });
    expect(fake.calls.map((c) => c.cmd)).toEqual(['store|set', 'store|set', 'store|save']);
    expect(fake.called('store|set')).toEqual([
      { key: 'token', value: 't' },
      { key: 'user', value: { nickname: 'n' } },
    ]);
  });

  it('stops a grouped write at the first failure without saving, and reports success', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failing = createFakeHost({
      handlers: {
        'store|set': ({ key }) => {
          if (key === 'b') throw new Error('disk full');
        },
      },
    });
    setHost(failing);
    await expect(setSettings({ a: 1, b: 2, c: 3 })).resolves.toBeUndefined();
    expect(failing.calls.map((c) => c.args.key || c.cmd)).toEqual(['a', 'b']);
    expect(error).toHaveBeenCalledWith('setSettings err', expect.objectContaining({ message: 'disk full' }));
  });

  it('tells key listeners about their key only and ignores other stores', async () => {
    const settings = createSettings();
    const seen = [];
    const all = [];
    unlisten.push(settings.onKeyChange('locale', (v) => seen.push(v)));
    unlisten.push(settings.onChange((k, v) => all.push([k, v])));
    await settings.set('token', 'x');
    await settings.set('locale', 'ja');
    fake.emit('store://change', { path: 'other.json', key: 'locale', value: 'zh' });
    expect(seen).toEqual(['ja']);
    expect(all).toEqual([
      ['token', 'x'],
      ['locale', 'ja'],
    ]);
  });
});

describe('language start-up', () => {
  it('resolves "auto" from the system, tells the tray, and follows later changes', async () => {
    systemLanguages(['zh-HK']);
    const i18n = createI18n();
    unlisten.push(await startLocale(i18n, createSettings()));
    expect(i18n.locale).toBe('zhtw');
    expect(fake.called('update_tray_locale')).toEqual([{ locale: 'zhtw' }]);
    await fake.invoke('store|set', { key: 'locale', value: 'ja' });
    await vi.waitFor(() => expect(i18n.locale).toBe('ja'));
    expect(fake.called('update_tray_locale')).toEqual([{ locale: 'zhtw' }, { locale: 'ja' }]);
  });

  it('does not retitle the tray at start for a chosen language', async () => {
    fake.values.set('locale', 'zh');
    const i18n = createI18n();
    unlisten.push(await startLocale(i18n, createSettings()));
    expect(i18n.locale).toBe('zh');
    expect(fake.called('update_tray_locale')).toEqual([]);
  });

  it('relays every change to the host listeners from the settings window', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    unlisten.push(relaySettingsChanges(createSettings()));
    await fake.invoke('store|set', { key: 'serve_local_port', value: 9000 });
    expect(fake.called('trigger_global')).toEqual([
      { event: 'store://change', payload: '{"path":"settings.json","key":"serve_local_port","value":9000}' },
    ]);
  });
});
