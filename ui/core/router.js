import Vue from 'vue';
import VueRouter from 'vue-router';
import { readQuickSettingsAhead } from '../pages/quick/settingsAhead.js';

Vue.use(VueRouter);

// `lang` in the recognition paths is accepted and ignored: the language comes from the settings.
export const routes = [
  {
    path: '/image-ocr/:lang?',
    alias: '/',
    component: () => import('../pages/text/index.vue'),
    meta: { keepAlive: true, active: 'home', sidebar: true },
  },
  {
    path: '/image-to-latex/:lang?',
    component: () => import('../pages/latex/index.vue'),
    meta: { keepAlive: true, active: 'latex', sidebar: true },
  },
  {
    path: '/image-to-excel/:lang?',
    component: () => import('../pages/excel/index.vue'),
    meta: { keepAlive: true, active: 'excel', sidebar: true },
  },
  { path: '/settings', component: () => import('../pages/settings/index.vue'), meta: {} },
  {
    path: '/quick',
    // Its settings are read while its code loads: a capture's picture may be waiting for both.
    component: () => {
      readQuickSettingsAhead();
      return import('../pages/quick/index.vue');
    },
    meta: {},
  },
  { path: '/permissions', component: () => import('../pages/permissions/index.vue'), meta: {} },
  {
    path: '/login',
    component: () => import('../pages/login/index.vue'),
    props: (route) => ({ section: route.query.section, service: route.query.service }),
    meta: {},
  },
];

export function createRouter(store, mode = 'history') {
  const router = new VueRouter({
    mode,
    base: '/',
    routes,
    scrollBehavior: () => ({ x: 0, y: 0 }),
  });
  // The recognition pages show the sidebar; every other page hides it.
  router.afterEach((to) => store.commit('app/setSidebarShow', Boolean(to.meta.sidebar)));
  return router;
}
