import Vue from 'vue';
import VueI18n from 'vue-i18n';
import elementEn from 'element-ui/lib/locale/lang/en';
import en from '../locales/en.js';

Vue.use(VueI18n);

// English is the fallback and always there; another language's table (ours plus the component
// kit's own texts, its "el" group) loads when that language is first chosen.
const LOADERS = {
  zh: () => Promise.all([import('../locales/zh.js'), import('element-ui/lib/locale/lang/zh-CN')]),
  zhtw: () => Promise.all([import('../locales/zhtw.js'), import('element-ui/lib/locale/lang/zh-TW')]),
  ja: () => Promise.all([import('../locales/ja.js'), import('element-ui/lib/locale/lang/ja')]),
};

// The kit's language files are CommonJS modules whose default export is the table.
const tableOf = (module) => (module.default && module.default.default) || module.default;

export function createI18n(locale = 'en') {
  return new VueI18n({ locale, fallbackLocale: 'en', messages: { en: { ...elementEn, ...en } }, silentTranslationWarn: true });
}

// Loads `lang`'s table once and selects it. When languages are chosen quickly one after the
// other, the last choice stays selected whichever table arrives last.
const latest = new WeakMap();
export async function selectLanguage(i18n, lang) {
  latest.set(i18n, lang);
  const loader = LOADERS[lang];
  if (loader && !i18n.availableLocales.includes(lang)) {
    const [ours, kit] = await loader();
    i18n.setLocaleMessage(lang, { ...tableOf(kit), ...tableOf(ours) });
  }
  if (latest.get(i18n) === lang) i18n.locale = lang;
}
