import Vue from 'vue';
import { byName, byHashList } from './sorting.js';

// Items for which at least one named field loosely equals the given value.
export function countMatching(items, criteria) {
  const pairs = Object.entries(criteria || {});
  // eslint-disable-next-line eqeqeq
  return items.filter((item) => pairs.some(([field, value]) => item[field] == value)).length;
}

// Merges props into a stored item, each key reactive.
export function mergeProps(item, props) {
  for (const [key, value] of Object.entries(props || {})) Vue.set(item, key, value);
}

// The item list of the text and formula pages: items by hash plus an optional manual order.
export function createImagesModule() {
  return {
    namespaced: true,
    state: () => ({ images: {}, imagesHashList: [] }),
    mutations: {
      addImage(state, item) {
        if (Object.prototype.hasOwnProperty.call(state.images, item.hash)) return;
        Vue.set(state.images, item.hash, item);
        if (state.imagesHashList.length > 0) state.imagesHashList.push(item.hash);
      },
      removeImage(state, hash) {
        Vue.delete(state.images, hash);
        state.imagesHashList = state.imagesHashList.filter((h) => h !== hash);
      },
      updateImage(state, { hash, props }) {
        if (state.images[hash]) mergeProps(state.images[hash], props);
      },
      removeAllImages(state) {
        state.images = {};
        state.imagesHashList = [];
      },
      updateHashList(state, list) {
        state.imagesHashList = [...(list || [])];
      },
    },
    getters: {
      imagesAllCount: (state) => Object.keys(state.images).length,
      imagesCount: (state) => (criteria) => countMatching(Object.values(state.images), criteria),
      imagesListByOrder: (state) => (order) => Object.values(state.images).sort(byName(order)),
      imagesListByHashList: (state) => (list) => Object.values(state.images).sort(byHashList(list || [])),
    },
  };
}
