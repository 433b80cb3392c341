import { afterEach, describe, expect, test, vi } from 'vitest';
import { createCopyButton, imagePaneWidth, rotate, wheelZoom, zoomIn, zoomOut } from './view.js';

describe('image view', () => {
  test('zooming out stops once the scale is 0.2 or less; zooming in is unbounded', () => {
    let scale = 1;
    for (let i = 0; i < 20; i++) scale = zoomOut(scale);
    expect(scale).toBe(0.2);
    expect(zoomOut(0.15)).toBe(0.15);
    for (let i = 0; i < 100; i++) scale = zoomIn(scale);
    expect(scale).toBe(10.2);
  });

  test('wheel down zooms out, wheel up zooms in', () => {
    expect(wheelZoom(1, 3)).toBe(0.9);
    expect(wheelZoom(1, -3)).toBe(1.1);
    expect(wheelZoom(0.2, 3)).toBe(0.2);
  });

  test('rotation keeps the remainder of 360', () => {
    expect(rotate(270, 90)).toBe(0);
    expect(rotate(0, -90)).toBe(-90);
    expect(rotate(-270, -90)).toBe(0);
  });

  test('after a resize the image pane keeps its share of the page', () => {
    expect(imagePaneWidth(1012, 300, 700)).toBe(300);
    expect(imagePaneWidth(512, 300, 700)).toBe(150);
    expect(imagePaneWidth(800, 0, 0)).toBe(0);
  });
});

describe('copy button', () => {
  afterEach(() => vi.useRealTimers());

  test('a second click within 2000 ms writes nothing; after that it writes again, untrimmed', async () => {
    vi.useFakeTimers();
    const write = vi.fn();
    const states = [];
    const click = createCopyButton(write, (flag) => states.push(flag));
    expect(await click(' one \n')).toBe(true);
    vi.advanceTimersByTime(1999);
    expect(await click('two')).toBe(false);
    vi.advanceTimersByTime(1);
    expect(await click('three')).toBe(true);
    expect(write.mock.calls).toEqual([[' one \n'], ['three']]);
    expect(states).toEqual([true, false, true]);
  });

  test('a refused write shows no copied state, rejects, and the next click writes again', async () => {
    vi.useFakeTimers();
    const write = vi.fn().mockRejectedValueOnce(new Error('copy to the clipboard failed'));
    const states = [];
    const click = createCopyButton(write, (flag) => states.push(flag));
    await expect(click('one')).rejects.toThrow('copy to the clipboard failed');
    expect(states).toEqual([true, false]);
    expect(await click('two')).toBe(true);
    vi.advanceTimersByTime(2000);
    expect(write.mock.calls).toEqual([['one'], ['two']]);
    expect(states).toEqual([true, false, true, false]);
  });
});
