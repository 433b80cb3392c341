import Vue from 'vue';
import Vuex from 'vuex';
import app from './app.js';
import excel from './excel.js';
import { createImagesModule } from './images.js';

Vue.use(Vuex);

// One store per window: app, ocr (text page), latex (formula page), excel (table page).
export function createStore() {
  return new Vuex.Store({
    modules: {
      app,
      ocr: createImagesModule(),
      latex: createImagesModule(),
      excel,
    },
  });
}
