import { describe, expect, test, vi } from 'vitest';
import { createTrayBusy } from './trayBusy.js';

// Steps: 'begin' and 'end' of intakes, or ['setting', on]; the host calls that follow.
describe('tray animation of the quick window', () => {
  test.each([
    ['one intake', true, ['begin', 'end'], [true, false]],
    ['overlapping intakes stop it only when the last ends', true, ['begin', 'begin', 'end', 'begin', 'end', 'end'], [true, false]],
    ['setting off mid-run stops it at once, the end adds nothing', true, ['begin', ['setting', false], 'end'], [true, false]],
    ['setting on mid-run starts it for the running intake', false, ['begin', ['setting', true], 'end'], [true, false]],
    ['setting off: nothing', false, ['begin', 'begin', 'end', 'end'], []],
    ['an end without a begin: nothing', true, ['end', 'begin', 'end'], [true, false]],
  ])('%s', async (_, enabled, steps, calls) => {
    const setTrayIcon = vi.fn(async () => null);
    const tray = createTrayBusy(setTrayIcon, { enabled });
    for (const step of steps) {
      if (Array.isArray(step)) await tray.setEnabled(step[1]);
      else await tray[step]();
    }
    expect(setTrayIcon.mock.calls.map(([on]) => on)).toEqual(calls);
  });

  test('a refused host call is logged and the count goes on', async () => {
    const log = { error: vi.fn() };
    const setTrayIcon = vi.fn(async () => {
      throw new Error('no tray');
    });
    const tray = createTrayBusy(setTrayIcon, { log });
    await tray.begin();
    await tray.end();
    expect(setTrayIcon).toHaveBeenCalledTimes(2);
    expect(log.error).toHaveBeenCalledWith('set_tray_icon err', expect.any(Error));
  });
});
