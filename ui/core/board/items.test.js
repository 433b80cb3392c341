import { describe, expect, test, vi } from 'vitest';
import { createHash } from 'node:crypto';
import { boardCounts, forEachLimited, mainButtonState, makeImageItem, movedHashes, recognizeAll, recognizeItem } from './items.js';
import { itemHash } from './itemHash.js';
import { fitAfterRotation } from './cropFit.js';
import { resultKeyAction } from './resultKeys.js';

const item = (hash, status = 'pending', isSuccess = false) => ({ hash, status, isSuccess });

describe('board counts and the main button', () => {
  test.each([
    ['empty board', [], 'submit'],
    ['pending items', [item('a'), item('b', 'solved', true)], 'submit'],
    ['a failed item', [item('a', 'solved', false), item('b', 'solved', true)], 'submit'],
    ['one item processing', [item('a', 'processing'), item('b', 'solved', true)], 'processing'],
    ['every item succeeded', [item('a', 'solved', true), item('b', 'solved', true)], 'result'],
  ])('%s -> %s', (_, items, state) => {
    expect(mainButtonState(boardCounts(items))).toBe(state);
  });

  test('pending items count as not successful', () => {
    expect(boardCounts([item('a'), item('b', 'processing'), item('c', 'solved', true)])).toEqual({
      all: 3,
      failed: 2,
      processing: 1,
    });
  });
});

describe('item hash', () => {
  test.each([['data:image/png;base64,iVBORw0KGgo='], [''], ['data:text/plain;charset=utf-8,\u00e9\u6587']])(
    'is the lower-case hex SHA-1 of the UTF-8 text %j, with or without the platform digest',
    async (text) => {
      const expected = createHash('sha1').update(text, 'utf8').digest('hex');
      expect(await itemHash(text)).toBe(expected);
      const crypto = globalThis.crypto;
      vi.stubGlobal('crypto', undefined);
      try {
        expect(await itemHash(text)).toBe(expected);
      } finally {
        vi.stubGlobal('crypto', crypto);
      }
    },
  );

  test('a new item is keyed by the data URL as it arrived, sized by the down-scaled one, its tile shows a thumbnail of that', async () => {
    const arrived = 'data:image/png;base64,AAAA';
    const thumbnail = vi.fn(async (dataUrl) => `thumb of ${dataUrl}`);
    const made = await makeImageItem({ name: 'a.png', size: 9, dataUrl: arrived }, async () => 'data:image/jpeg;base64,BB', thumbnail);
    expect(made).toEqual({
      hash: await itemHash(arrived),
      name: 'a.png',
      size: 'data:image/jpeg;base64,BB'.length,
      dataUrl: 'data:image/jpeg;base64,BB',
      dataUrlOrigin: 'data:image/jpeg;base64,BB',
      thumbUrl: 'thumb of data:image/jpeg;base64,BB',
      result: {},
      status: 'pending',
      isSuccess: false,
    });
  });

  test('a record that brings its thumbnail keeps it and makes none', async () => {
    const thumbnail = vi.fn(async () => 'made');
    const record = { name: 'p_1.png', dataUrl: 'data:image/jpeg;base64,PAGE', thumbUrl: 'data:image/jpeg;base64,T' };
    const made = await makeImageItem(record, async (d) => d, thumbnail);
    expect(made).toMatchObject({ dataUrl: record.dataUrl, thumbUrl: record.thumbUrl });
    expect(thumbnail).not.toHaveBeenCalled();
  });
});

test('a limited run keeps at most that many tasks going and finishes them all', async () => {
  let running = 0;
  let most = 0;
  const done = [];
  await forEachLimited([1, 2, 3, 4, 5], 2, async (n) => {
    running += 1;
    most = Math.max(most, running);
    await new Promise((r) => setTimeout(r, 5 * (6 - n)));
    running -= 1;
    done.push(n);
  });
  expect(most).toBe(2);
  expect(done.sort()).toEqual([1, 2, 3, 4, 5]);
});

describe('recognition runs', () => {
  test('an item goes processing, then solved with its result or solved without success', async () => {
    const updates = [];
    const errors = [];
    expect(
      await recognizeItem(
        (p) => updates.push(p),
        async () => [{ words: 'x' }],
        (e) => errors.push(e),
      ),
    ).toBe(true);
    expect(
      await recognizeItem(
        (p) => updates.push(p),
        () => Promise.reject(new Error('down')),
        (e) => errors.push(e),
      ),
    ).toBe(false);
    expect(updates).toEqual([
      { status: 'processing' },
      { result: [{ words: 'x' }], status: 'solved', isSuccess: true },
      { status: 'processing' },
      { result: {}, status: 'solved', isSuccess: false },
    ]);
    expect(errors.map((e) => e.message)).toEqual(['down']);
  });

  test('recognise all starts only what lacks success, with the registered batch', async () => {
    const items = [item('a', 'solved', true), item('b'), item('c', 'solved', false)];
    const one = vi.fn(async () => true);
    const register = vi.fn(async () => 'batch-1');
    await recognizeAll(items, register, one);
    expect(register).toHaveBeenCalledWith(2);
    expect(one.mock.calls).toEqual([
      ['b', 'batch-1'],
      ['c', 'batch-1'],
    ]);
  });

  test('nothing is recognised when the batch registration fails or nothing lacks success', async () => {
    const one = vi.fn();
    await expect(recognizeAll([item('a'), item('b')], () => Promise.reject(new Error('refused')), one)).rejects.toThrow('refused');
    const register = vi.fn();
    expect(await recognizeAll([item('a', 'solved', true)], register, one)).toEqual([]);
    expect(one).not.toHaveBeenCalled();
    expect(register).not.toHaveBeenCalled();
  });
});

test.each([
  [0, 2, ['b', 'c', 'a', 'd']],
  [3, 0, ['d', 'a', 'b', 'c']],
  [1, 1, ['a', 'b', 'c', 'd']],
])('dragging the tile at %i to %i stores the order %j', (from, to, order) => {
  expect(
    movedHashes(
      ['a', 'b', 'c', 'd'].map((h) => item(h)),
      from,
      to,
    ),
  ).toEqual(order);
});

describe('crop view fit after a quarter turn', () => {
  test.each([
    // a landscape picture turned upright in a wide container: the height limits the zoom
    [{ containerWidth: 1000, containerHeight: 500, naturalWidth: 800, naturalHeight: 400, rotate: 90 }, 0.625, 375, 0],
    // turned back: the width limits again
    [{ containerWidth: 1000, containerHeight: 500, naturalWidth: 800, naturalHeight: 400, rotate: 180 }, 1.25, 0, 0],
    [{ containerWidth: 600, containerHeight: 600, naturalWidth: 300, naturalHeight: 1200, rotate: -90 }, 0.5, 0, 225],
  ])('%j -> zoom %d at (%d, %d), crop box over the whole picture', (input, zoom, left, top) => {
    const fit = fitAfterRotation(input);
    expect(fit.zoom).toBeCloseTo(zoom);
    expect(fit.left).toBeCloseTo(left);
    expect(fit.top).toBeCloseTo(top);
    expect(fit.left * 2 + fit.width).toBeCloseTo(input.containerWidth);
    expect(fit.top * 2 + fit.height).toBeCloseTo(input.containerHeight);
  });
});

describe('result view keys', () => {
  const both = { hasPrev: true, hasNext: true };
  test.each([
    ['Escape', { ...both, arrowKeys: false }, 'close'],
    ['Escape', { arrowKeys: true }, 'close'],
    ['ArrowLeft', { ...both, arrowKeys: true }, 'prev'],
    ['ArrowRight', { ...both, arrowKeys: true }, 'next'],
    // the editor has the focus: the arrows move its cursor
    ['ArrowLeft', { ...both, arrowKeys: false }, null],
    ['ArrowRight', { hasPrev: true, hasNext: false, arrowKeys: true }, null],
    ['Enter', { ...both, arrowKeys: true }, null],
  ])('%s with %j -> %s', (key, state, action) => {
    expect(resultKeyAction(key, state)).toBe(action);
  });
});
