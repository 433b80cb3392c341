// The permissions guide: picture timing, title in the chosen language, the help button.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { setHost } from '../../core/host.js';
import { createFakeHost } from '../../tests/fakeHost.js';
import { mountPageApp, flush } from '../../tests/mount.js';
import { startStepCycle } from './stepCycle.js';
import { dragRegionOf } from '../../core/dragRegion.js';

let app;
afterEach(() => {
  vi.useRealTimers();
  if (app) app.destroy();
  app = null;
  setHost(null);
});

describe('step cycle', () => {
  test('the third picture stays four times as long as each of the other two, cycle after cycle', () => {
    vi.useFakeTimers();
    const seen = [];
    const stop = startStepCycle((step) => seen.push([step, Date.now()]));
    const start = Date.now();
    vi.advanceTimersByTime(12000);
    expect(seen.map(([step, at]) => [step, at - start])).toEqual([
      [1, 1000],
      [2, 2000],
      [0, 6000],
      [1, 7000],
      [2, 8000],
      [0, 12000],
    ]);
    stop();
    vi.advanceTimersByTime(10000);
    expect(seen).toHaveLength(6);
  });

  test('stopping during the long pause cancels the restart', () => {
    vi.useFakeTimers();
    const onStep = vi.fn();
    const stop = startStepCycle(onStep);
    vi.advanceTimersByTime(3000);
    stop();
    vi.advanceTimersByTime(10000);
    expect(onStep.mock.calls.map((c) => c[0])).toEqual([1, 2]);
  });
});

describe('permissions page', () => {
  test('titles the window in the chosen language at once on a change; the button opens the help page', async () => {
    const fake = createFakeHost({ label: 'permissions', settings: { locale: 'en' }, config: { helpUrl: 'https://help.example/linux' } });
    setHost(fake);
    app = await mountPageApp('/permissions');
    await flush();
    expect(app.store.state.app.isSidebarShow).toBe(false);
    expect(fake.called('window|set_title').map((a) => a.title)).toEqual(['Screen recording permission required']);
    expect(app.el.querySelector('.guide-title').textContent).toBe('Install a screenshot portal');
    // The guide moves the window; its install commands stay selectable text.
    expect(dragRegionOf(app.el.querySelector('.guide-title'))).toBe(app.el.querySelector('.permissions-page'));
    expect(dragRegionOf(app.el.querySelector('.guide-command'))).toBeNull();

    fake.emit('store://change', { path: 'settings.json', key: 'locale', value: 'zh' });
    // As soon as the Chinese table has loaded, without a reload.
    await vi.waitFor(() =>
      expect(fake.called('window|set_title').map((a) => a.title)).toEqual(['Screen recording permission required', '需要屏幕录制权限']),
    );

    app.el.querySelector('.push-button').click();
    await flush();
    expect(fake.called('shell|open')).toEqual([{ url: 'https://help.example/linux' }]);
  });
});
