// Builds the page application of one window: store, router, services, language, root view.
import Vue from 'vue';
import ElementLocale from 'element-ui/lib/locale';
import App from './App.vue';
import Sidebar from './components/Sidebar.vue';
import ScreenMask from './components/ScreenMask.vue';
import { createStore } from './store/index.js';
import { createRouter } from './router.js';
import { createI18n } from './i18n.js';
import { createToast } from './toast.js';
import { installServices } from './services.js';
import { settings } from './settings.js';
import { startLocale, relaySettingsChanges } from './locale.js';
import { attachHostLog, installErrorReporters } from './logger.js';
import { setPageStore } from './pageStore.js';
import { appWindow } from './host.js';
import { markStart } from './startMarks.js';

Vue.config.productionTip = false;

export function createPageApp({ el, mode = 'history' } = {}) {
  markStart('script');
  attachHostLog();
  const store = createStore();
  setPageStore(store);
  const router = createRouter(store, mode);
  installErrorReporters(Vue, router);

  const i18n = createI18n('en');
  // The kit's controls are imported by the pages that show them; their texts come from our i18n.
  ElementLocale.i18n((key, value) => i18n.t(key, value));
  Vue.component('Sidebar', Sidebar);
  Vue.component('ScreenMask', ScreenMask);
  installServices(Vue, { settings, toast: createToast({ position: 'center', duration: 1000 }) });

  const language = startLocale(i18n, settings).catch((err) => console.error('locale start err', err));
  appWindow
    .label()
    .then((label) => {
      if (label === 'settings') relaySettingsChanges(settings);
    })
    .catch((err) => console.error('window label err', err));

  const vm = new Vue({ router, store, i18n, render: (h) => h(App) });
  // Mounted once the language is chosen (its table may have to load), so that the page and the
  // window title never show English first.
  if (el) {
    language.then(() => {
      markStart('language');
      vm.$mount(el);
    });
  }
  return { vm, store, router, i18n, language };
}
