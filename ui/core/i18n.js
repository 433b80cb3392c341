import Vue from 'vue';
import VueI18n from 'vue-i18n';
import elementEn from 'element-ui/lib/locale/lang/en';
import elementZh from 'element-ui/lib/locale/lang/zh-CN';
import elementZhtw from 'element-ui/lib/locale/lang/zh-TW';
import elementJa from 'element-ui/lib/locale/lang/ja';
import { messages } from '../locales/index.js';

Vue.use(VueI18n);

const elementMessages = { en: elementEn, zh: elementZh, zhtw: elementZhtw, ja: elementJa };

// Our tables plus the component kit's own texts ("el" group) for each language.
export function createI18n(locale = 'en') {
  const all = {};
  for (const [lang, table] of Object.entries(messages)) {
    all[lang] = { ...elementMessages[lang], ...table };
  }
  return new VueI18n({ locale, fallbackLocale: 'en', messages: all, silentTranslationWarn: true });
}
