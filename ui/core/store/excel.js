import Vue from 'vue';
import { countMatching } from './images.js';

// The table page holds at most one item.
export default {
  namespaced: true,
  state: () => ({ excels: {} }),
  mutations: {
    addExcel(state, item) {
      if (Object.prototype.hasOwnProperty.call(state.excels, item.hash)) return;
      state.excels = { [item.hash]: item };
    },
    removeExcel(state, hash) {
      Vue.delete(state.excels, hash);
    },
    updateExcel(state, { hash, props }) {
      const item = state.excels[hash];
      if (!item) return;
      for (const [key, value] of Object.entries(props || {})) Vue.set(item, key, value);
    },
    removeAllExcels(state) {
      state.excels = {};
    },
  },
  getters: {
    excelsAllCount: (state) => Object.keys(state.excels).length,
    excelsCount: (state) => (criteria) => countMatching(Object.values(state.excels), criteria),
  },
};
