// The update check: which versions are offered, and what each answer leads to.
import { describe, expect, test, vi } from 'vitest';
import { updateDecision, runUpdateCheck } from './updateCheck.js';

describe('update decision', () => {
  test.each([
    // current, next, manual, expected
    ['1.2.3', '1.2.4', false, { go: false, forced: false }],
    ['1.2.3', '1.2.4', true, { go: true, forced: false }],
    ['1.2.3', '1.3.0', false, { go: true, forced: false }],
    ['1.2.3', '2.0.0', false, { go: true, forced: true }],
    ['1.2.3', '2.0.0', true, { go: true, forced: true }],
    ['1.2.3', '1.2.3', true, { go: false, forced: false }],
    ['1.3.0', '1.2.9', true, { go: false, forced: false }],
    ['2.0.0', '1.9.0', false, { go: false, forced: false }],
    ['1.2.3', 'v1.3', false, null],
    ['nonsense', '1.3.0', true, null],
  ])('%s -> %s manual=%s', (current, next, manual, expected) => {
    expect(updateDecision(current, next, manual)).toEqual(expected);
  });
});

function deps({ current = '0.3.3', found = { available: false }, answers = {}, failCheck = null } = {}) {
  const busy = [];
  const d = {
    app: { version: vi.fn(async () => current), exit: vi.fn(() => new Promise(() => {})), relaunch: vi.fn(async () => null) },
    updater: {
      check: vi.fn(async () => {
        if (failCheck) throw new Error(failCheck);
        return found;
      }),
      install: vi.fn(async () => null),
    },
    dialog: {
      message: vi.fn(async () => null),
      ask: vi.fn(async (text) => (text.includes('Restart') ? (answers.restart ?? true) : (answers.ask ?? true))),
      confirm: vi.fn(async () => answers.confirm ?? true),
    },
    t: (key) =>
      ({
        'settings.update_title': 'New Version!',
        'settings.update_ask': 'Update Now?',
        'settings.update_ask_force': 'Update Now!(otherwise APP will exit)',
        'settings.update_restart_ask': 'Restart Now?',
        'settings.update_restart_title': 'New version installed',
        'settings.update_is_latest': 'App is up to date',
        'settings.update_is_latest_1': 'is the latest.',
      })[key],
    log: { error: vi.fn() },
    setBusy: (b) => busy.push(b),
  };
  return { d, busy };
}

const patch = { available: true, version: '0.3.4', date: '2026-12-01', body: 'Fixes.' };

describe('update check run', () => {
  test('an automatic check finding only a patch stays silent', async () => {
    const { d, busy } = deps({ found: patch });
    expect(await runUpdateCheck(false, d)).toBe('skipped');
    expect([d.dialog.message, d.dialog.ask, d.dialog.confirm, d.updater.install].map((f) => f.mock.calls.length)).toEqual([0, 0, 0, 0]);
    expect(busy).toEqual([true, false]);
  });

  test('a manual check offers the patch; accepting installs and relaunches', async () => {
    const { d } = deps({ found: patch });
    expect(await runUpdateCheck(true, d)).toBe('installed');
    expect(d.dialog.ask.mock.calls[0]).toEqual(['Fixes.\n\nUpdate Now?', { title: 'New Version! v0.3.4' }]);
    expect(d.updater.install).toHaveBeenCalledTimes(1);
    expect(d.dialog.ask.mock.calls[1]).toEqual(['Restart Now?', { title: 'New version installed' }]);
    expect(d.app.relaunch).toHaveBeenCalledTimes(1);
  });

  test('declining an offer or the restart installs or relaunches nothing further', async () => {
    const declined = deps({ found: patch, answers: { ask: false } }).d;
    expect(await runUpdateCheck(true, declined)).toBe('declined');
    expect(declined.updater.install).not.toHaveBeenCalled();
    const noRestart = deps({ found: { ...patch, version: '0.4.0' }, answers: { restart: false } }).d;
    expect(await runUpdateCheck(false, noRestart)).toBe('not-restarted');
    expect(noRestart.updater.install).toHaveBeenCalledTimes(1);
    expect(noRestart.app.relaunch).not.toHaveBeenCalled();
  });

  test('declining a forced update (new major) exits the application with code 0', async () => {
    const { d } = deps({ found: { available: true, version: '1.0.0', body: 'Big.' }, answers: { confirm: false } });
    expect(await runUpdateCheck(false, d)).toBe('exit');
    expect(d.dialog.confirm.mock.calls[0]).toEqual(['Big.\n\nUpdate Now!(otherwise APP will exit)', { title: 'New Version! v1.0.0' }]);
    expect(d.app.exit).toHaveBeenCalledWith({ code: 0 });
    expect(d.updater.install).not.toHaveBeenCalled();
  });

  test('no update: a manual check says so, an automatic one does not', async () => {
    const manual = deps().d;
    expect(await runUpdateCheck(true, manual)).toBe('latest');
    expect(manual.dialog.message).toHaveBeenCalledWith('App is up to date\nv0.3.3 is the latest.');
    const auto = deps().d;
    await runUpdateCheck(false, auto);
    expect(auto.dialog.message).not.toHaveBeenCalled();
  });

  test('check errors and unreadable versions are only logged or end the run quietly', async () => {
    const { d, busy } = deps({ failCheck: 'failed to execute API: Network Error: Io Error: timed out' });
    expect(await runUpdateCheck(true, d)).toBe('error');
    expect(d.log.error).toHaveBeenCalledTimes(1);
    expect(d.dialog.message).not.toHaveBeenCalled();
    expect(busy).toEqual([true, false]);
    const odd = deps({ found: { available: true, version: 'latest' } }).d;
    expect(await runUpdateCheck(true, odd)).toBe('unparsable');
    expect(odd.dialog.ask).not.toHaveBeenCalled();
  });
});
