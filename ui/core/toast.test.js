import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest';
import { createToast, toastError } from './toast.js';
import { CustomErr, ChainBreakErr } from './errors.js';

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '';
});
afterEach(() => vi.useRealTimers());

const texts = (selector) => [...document.querySelectorAll(`${selector} .toast-text`)].map((e) => e.textContent);

describe('toast', () => {
  it('creates the three holders once and puts the newest toast first in its holder', () => {
    const toast = createToast({ position: 'center', duration: 1000 });
    toast.success('one');
    toast.info('two', { position: 'top-right' });
    toast.warning('three');
    expect([...document.body.children].map((e) => e.className)).toEqual(['notices is-top', 'notices is-bottom', 'notices is-center']);
    expect(texts('.is-center')).toEqual(['three', 'one']);
    expect(texts('.notices.is-top')).toEqual(['two']);
    expect(document.querySelector('.notices.is-top .toast').className).toContain('fade-in-down');
  });

  it('removes a toast 150 ms after its time runs out; errors stay 3000 ms', () => {
    const toast = createToast({ duration: 1000 });
    toast.success('ok');
    toast.error('bad');
    vi.advanceTimersByTime(1000);
    expect(document.querySelector('.toast-success').className).toContain('fade-out');
    vi.advanceTimersByTime(150);
    expect(texts('.is-center')).toEqual(['bad']);
    vi.advanceTimersByTime(2000);
    expect(texts('.is-center')).toEqual([]);
  });

  it('calls onClose and closes on a click only when dismissible; clear closes all', () => {
    const toast = createToast();
    const onClose = vi.fn();
    toast.success('click me', { onClose, duration: 10000 });
    toast.success('stuck', { dismissible: false, duration: 10000 });
    document.querySelectorAll('.toast').forEach((el) => el.click());
    vi.advanceTimersByTime(150);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(texts('.is-center')).toEqual(['stuck']);
    toast.clear();
    vi.advanceTimersByTime(150);
    expect(texts('.is-center')).toEqual([]);
  });

  it('queues behind a toast at the top or bottom, retrying every 250 ms', () => {
    const toast = createToast();
    toast.info('first', { position: 'bottom', duration: 600 });
    toast.info('second', { position: 'bottom', queue: true });
    expect(texts('.is-bottom')).toEqual(['first']);
    vi.advanceTimersByTime(750); // first has faded out and gone
    expect(texts('.is-bottom')).toEqual([]);
    vi.advanceTimersByTime(250);
    expect(texts('.is-bottom')).toEqual(['second']);
  });

  it('shows message text as text, never as markup', () => {
    createToast().error('<img src=x onerror=alert(1)>');
    expect(document.querySelector('.toast img')).toBeNull();
  });

  it('shows errors except chain breaks and silent ones', () => {
    const toast = { error: vi.fn() };
    toastError(toast, new CustomErr('visible'));
    toastError(toast, new CustomErr('hidden', { silent: true }));
    toastError(toast, new ChainBreakErr('never'));
    toastError(toast, 'plain text');
    expect(toast.error.mock.calls.map((c) => c[0])).toEqual(['visible', 'plain text']);
  });
});
