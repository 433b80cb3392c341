import { describe, it, expect } from 'vitest';
import { messages } from './index.js';
import { createI18n, selectLanguage } from '../core/i18n.js';

const GROUPS = ['app', 'sidebar', 'login', 'text', 'latex', 'excel', 'quick', 'permissions', 'settings'];

function flatten(table) {
  return Object.entries(table).flatMap(([group, entries]) => Object.entries(entries).map(([key, value]) => [`${group}.${key}`, value]));
}

describe('message tables', () => {
  it('have the nine groups and exactly the same keys in all four languages', () => {
    const enKeys = flatten(messages.en)
      .map(([k]) => k)
      .sort();
    expect(Object.keys(messages).sort()).toEqual(['en', 'ja', 'zh', 'zhtw']);
    for (const [lang, table] of Object.entries(messages)) {
      expect(Object.keys(table).sort(), lang).toEqual([...GROUPS].sort());
      expect(
        flatten(table)
          .map(([k]) => k)
          .sort(),
        lang,
      ).toEqual(enKeys);
    }
    expect(Object.keys(messages.en.settings)).toHaveLength(76); // with the note beside the listen address
  });

  it('hold non-empty texts that the lookup returns unchanged', async () => {
    const i18n = createI18n();
    for (const [lang, table] of Object.entries(messages)) {
      await selectLanguage(i18n, lang);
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

// The settings page's English texts as users know them from the product.
const SETTINGS_EN = {
  title: 'Settings',
  menu_general: 'General',
  menu_quick: 'Quick',
  menu_about: 'About',
  general_title: 'General settings',
  quick_title: 'Quick settings',
  about_title: 'About',
  not_login_tip: 'not login',
  do_login: 'Login',
  do_logout: 'Logout',
  label_lang: 'UI Language',
  label_autostart: 'Auto Start',
  label_offline: 'Offline mode',
  label_ocr_text_lang: 'OCR target language',
  label_ocr_serve_local: 'Local Server',
  label_ocr_serve_api_doc: 'API Documentation',
  label_local_addr: 'IP Address',
  label_local_port: 'Listening port',
  label_shortcut: 'Screenshot Shortcuts',
  label_toggle_quick_shortcut: 'Show/Hide Window Shortcuts',
  label_capture_mode: 'Screenshot Mode',
  label_loading: 'Statusbar Loading',
  label_tooltip: 'Button Tips',
  label_classify: 'Classify Images',
  label_pop_window: 'Pop-up Results After OCR',
  label_auto_copy: 'Copy Results After OCR',
  label_export_name: 'Export File Name',
  about_app_name: 'Vextral Desktop',
  label_check_update: 'Check Updates',
  label_feedback: 'Feedback',
  record_shortcut_tips_1: 'Set New Shortcuts',
  record_shortcut_tips_2: 'Set Shortcuts',
  record_shortcut_tips_3: 'Cancel',
};

describe('settings texts', () => {
  it('are the English texts of the settings page', () => {
    const shown = Object.fromEntries(Object.keys(SETTINGS_EN).map((key) => [key, messages.en.settings[key]]));
    expect(shown).toEqual(SETTINGS_EN);
  });
});

function i18nEn(key) {
  const [group, name] = key.split('.');
  return messages.en[group][name];
}

describe('languages loaded when chosen', () => {
  it("start with English only; a chosen language brings our table and the kit's texts", async () => {
    const i18n = createI18n();
    expect(i18n.availableLocales).toEqual(['en']);
    expect(i18n.t('el.select.noData')).toBe('No data');
    await selectLanguage(i18n, 'zh');
    expect(i18n.locale).toBe('zh');
    expect(i18n.t('app.ocr_limited')).toBe(messages.zh.app.ocr_limited);
    expect(i18n.t('el.select.noData')).toBe('无数据');
  });

  it('the last of two quick choices stays selected, whichever table arrives last', async () => {
    const i18n = createI18n();
    const first = selectLanguage(i18n, 'ja');
    const second = selectLanguage(i18n, 'en');
    await Promise.all([first, second]);
    expect(i18n.locale).toBe('en');
    await Promise.all([selectLanguage(i18n, 'en'), selectLanguage(i18n, 'zhtw')]);
    expect(i18n.locale).toBe('zhtw');
  });
});
