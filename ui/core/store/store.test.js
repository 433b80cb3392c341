import { describe, it, expect } from 'vitest';
import { createStore } from './index.js';

const item = (hash, name, size = 1, extra = {}) => ({ hash, name, size, ...extra });
const names = (list) => list.map((i) => i.name);

describe('image item modules', () => {
  it.each(['ocr', 'latex'])('%s: adding a known hash changes nothing; a manual order gets new items at its end', (mod) => {
    const store = createStore();
    store.commit(`${mod}/addImage`, item('a', 'x1'));
    store.commit(`${mod}/addImage`, item('a', 'other'));
    expect(store.state[mod].images.a.name).toBe('x1');
    expect(store.state[mod].imagesHashList).toEqual([]);

    store.commit(`${mod}/addImage`, item('b', 'x2'));
    expect(store.state[mod].imagesHashList).toEqual([]);
    store.commit(`${mod}/updateHashList`, ['b', 'a']);
    store.commit(`${mod}/addImage`, item('c', 'x3'));
    expect(store.state[mod].imagesHashList).toEqual(['b', 'a', 'c']);

    store.commit(`${mod}/removeImage`, 'a');
    expect(store.state[mod].imagesHashList).toEqual(['b', 'c']);
    expect(store.getters[`${mod}/imagesAllCount`]).toBe(2);
  });

  it('merges updates only into known items and clears everything at once', () => {
    const store = createStore();
    store.commit('ocr/addImage', item('a', 'p', 1, { status: 'new' }));
    store.commit('ocr/updateImage', { hash: 'a', props: { status: 'done', text: 'hi' } });
    store.commit('ocr/updateImage', { hash: 'zz', props: { status: 'done' } });
    expect(store.state.ocr.images).toEqual({ a: item('a', 'p', 1, { status: 'done', text: 'hi' }) });
    store.commit('ocr/updateHashList', ['a']);
    store.commit('ocr/removeAllImages');
    expect(store.state.ocr).toEqual({ images: {}, imagesHashList: [] });
    // the two modules are separate
    expect(store.state.latex.images).toEqual({});
  });

  it('counts items where any named field loosely equals its value', () => {
    const store = createStore();
    store.commit('latex/addImage', item('a', 'n', 1, { status: 1 }));
    store.commit('latex/addImage', item('b', 'n', 2, { status: '1' }));
    store.commit('latex/addImage', item('c', 'n', 3, { status: 2, failed: true }));
    const count = store.getters['latex/imagesCount'];
    expect(count({ status: 1 })).toBe(2);
    expect(count({ status: 9, failed: true })).toBe(1);
    expect(count({})).toBe(0);
  });

  it('sorts by the number in the name, then name, then size, and reverses for desc', () => {
    const store = createStore();
    const items = [
      item('1', 'page10.png'),
      item('2', 'page2.png'),
      item('3', 'cover.png', 5),
      item('4', 'back.png'),
      item('5', 'scan_002.png', 9),
      item('6', 'scan_002.png', 3),
      item('7', 'img_20240303_123456789012345678.png'),
      item('8', 'img_20240303_123456789012345677.png'),
    ];
    items.forEach((i) => store.commit('ocr/addImage', i));
    const asc = store.getters['ocr/imagesListByOrder']('asc');
    expect(asc.map((i) => i.hash)).toEqual(['4', '3', '2', '6', '5', '1', '8', '7']);
    expect(names(store.getters['ocr/imagesListByOrder']('desc'))).toEqual(names(asc).reverse());
  });

  it('sorts by manual order, unknown hashes counting as the first position', () => {
    const store = createStore();
    [item('a', 'a3'), item('b', 'b1'), item('c', 'c2', 2), item('d', 'd2', 1)].forEach((i) => store.commit('ocr/addImage', i));
    const list = store.getters['ocr/imagesListByHashList'];
    expect(list(['b', 'a', 'c', 'd']).map((i) => i.hash)).toEqual(['b', 'a', 'c', 'd']);
    // c and d are absent: position 0 like b; then by name number, then size
    expect(list(['b', 'a']).map((i) => i.hash)).toEqual(['b', 'd', 'c', 'a']);
  });
});

describe('table item module', () => {
  it('keeps at most one item and ignores a repeated hash', () => {
    const store = createStore();
    store.commit('excel/addExcel', item('a', 't1'));
    store.commit('excel/addExcel', item('a', 'changed'));
    store.commit('excel/addExcel', item('b', 't2', 1, { status: 'done' }));
    expect(Object.keys(store.state.excel.excels)).toEqual(['b']);
    expect(store.getters['excel/excelsCount']({ status: 'done' })).toBe(1);
    store.commit('excel/updateExcel', { hash: 'b', props: { status: 'failed' } });
    store.commit('excel/updateExcel', { hash: 'x', props: { status: 'failed' } });
    expect(store.getters['excel/excelsCount']({ status: 'failed' })).toBe(1);
    store.commit('excel/removeExcel', 'b');
    expect(store.getters['excel/excelsAllCount']).toBe(0);
  });
});

describe('app module', () => {
  it('toggles the window flags and the paste owner', () => {
    const store = createStore();
    const handler = { page: 'home' };
    store.commit('app/showScreenMask');
    store.commit('app/setSidebarShow', true);
    store.commit('app/setOnPasteHandler', handler);
    expect(store.state.app).toMatchObject({ isScreenMaskShow: true, isSidebarShow: true, onPasteHandler: handler });
    store.commit('app/hideScreenMask');
    store.commit('app/setOnPasteHandler', null);
    expect(store.state.app).toMatchObject({ isScreenMaskShow: false, onPasteHandler: null });
  });
});
