import Vue from 'vue';
import { countMatching, mergeProps } from './images.js';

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
      if (state.excels[hash]) mergeProps(state.excels[hash], props);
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
