import { describe, it, expect } from 'vitest';
import { messages } from './index.js';
import { createI18n } from '../core/i18n.js';

const GROUPS = ['app', 'sidebar', 'login', 'text', 'latex', 'excel', 'quick', 'permissions', 'settings'];

function flatten(table) {
  return Object.entries(table).flatMap(([group, entries]) =>
    Object.entries(entries).map(([key, value]) => [`${group}.${key}`, value]),
  );
}

describe('message tables', () => {
  it('have the nine groups and exactly the same keys in all four languages', () => {
    const enKeys = flatten(messages.en).map(([k]) => k).sort();
    expect(Object.keys(messages).sort()).toEqual(['en', 'ja', 'zh', 'zhtw']);
    for (const [lang, table] of Object.entries(messages)) {
      expect(Object.keys(table).sort(), lang).toEqual([...GROUPS].sort());
      expect(flatten(table).map(([k]) => k).sort(), lang).toEqual(enKeys);
    }
    expect(Object.keys(messages.en.settings)).toHaveLength(75);
  });

  it('hold non-empty texts that the lookup returns unchanged', () => {
    const i18n = createI18n();
    for (const [lang, table] of Object.entries(messages)) {
      for (const [key, value] of flatten(table)) {
        expect(typeof value === 'string' && value.trim() !== '', `${lang} ${key}`).toBe(true);
        // braces or "@:" would be read as placeholders or links by the lookup
        expect(i18n.t(key, lang), `${lang} ${key}`).toBe(value);
      }
    }
  });

  it('translate every text of the other three tables except product names', () => {
    const names = ['sidebar.title', 'settings.about_app_name'];
    for (const lang of ['zh', 'zhtw', 'ja']) {
      const copied = flatten(messages[lang]).filter(([key, value]) => !names.includes(key) && value === i18nEn(key));
      expect(copied, lang).toEqual([]);
    }
    expect(messages.zh.sidebar.title).toBe('Vextral');
    expect(messages.zh.app.ocr_limited).toBe('服务器压力过大，请稍后再试');
  });
});

function i18nEn(key) {
  const [group, name] = key.split('.');
  return messages.en[group][name];
}
