import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest';
import { setHost } from '../../core/host.js';
import { setConfig } from '../../core/config.js';
import { forgetWindowLabel } from '../../core/account.js';
import { createFakeHost, cloudReplies } from '../../tests/fakeHost.js';
import { mountPageApp, flush } from '../../tests/mount.js';

let fake;
let app;
let answer;
let hideFails;

beforeEach(async () => {
  setConfig({ apiBase: 'http://cloud.test/api/' });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  let release;
  answer = new Promise((resolve) => (release = resolve));
  answer.release = release;
  hideFails = false;
  fake = createFakeHost({
    label: 'login',
    handlers: {
      'http|fetch': cloudReplies({ 'user/login': () => answer }),
      'window|hide': () => {
        if (hideFails) throw new Error('window login not found');
        return null;
      },
    },
  });
  setHost(fake);
  forgetWindowLabel();
  app = await mountPageApp('/login?section=login&service=single');
});
afterEach(() => {
  app.destroy();
  vi.restoreAllMocks();
});

const $ = (selector) => app.el.querySelector(selector);
function type(selector, value) {
  $(selector).value = value;
  $(selector).dispatchEvent(new Event('input'));
}
const pressEnter = (selector) => $(selector).dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 13, bubbles: true }));
const logins = () => fake.called('http|fetch').filter((r) => r.url.endsWith('user/login'));

describe('login page', () => {
  it('sends one sign-in for two quick Enters, spins meanwhile, then hands over to the settings window', async () => {
    type('input[name=username]', 'ann@example.com');
    type('input[name=password]', 'secret');
    pressEnter('input[name=username]');
    pressEnter('input[name=password]');
    await app.vm.$nextTick();
    expect($('.login-spinner')).not.toBeNull();

    answer.release({ code: 1, msg: '', data: { token: 'tk', user: { nickname: 'Ann' } } });
    await vi.waitFor(() => expect(fake.called('window|close')).toHaveLength(1));
    expect(logins()).toHaveLength(1);
    expect(logins()[0].body.payload).toMatchObject({ username: 'ann@example.com', password: 'secret', type: 'email' });
    const order = fake.calls.map((c) => c.cmd).filter((c) => ['window|hide', 'show_window', 'window|close'].includes(c));
    expect(order).toEqual(['window|hide', 'show_window', 'window|close']);
    expect(fake.values.get('user')).toEqual({ nickname: 'Ann' });
    await app.vm.$nextTick();
    expect($('.login-spinner')).toBeNull();
  });

  it('a window that fails to hide after a successful sign-in is logged, not shown as a failed sign-in', async () => {
    hideFails = true;
    type('input[name=username]', 'ann@example.com');
    $('.login-button').click();
    answer.release({ code: 1, msg: '', data: { token: 'tk', user: { nickname: 'Ann' } } });
    await vi.waitFor(() => expect(fake.called('window|close')).toHaveLength(1));
    expect(fake.called('show_window')).toEqual([{ label: 'settings' }]);
    expect(fake.called('dialog|message')).toEqual([]);
    expect(console.error).toHaveBeenCalledWith('login window hide err', expect.any(Error));
    expect(fake.values.get('token')).toBe('tk');
    await flush();
    expect($('.login-spinner')).toBeNull();
  });

  it('shows a failure in a message dialog and allows another attempt', async () => {
    type('input[name=username]', '13800000000');
    $('.login-button').click();
    answer.release({ code: 0, msg: '账号或密码错误', data: {} });
    await vi.waitFor(() => expect(fake.called('dialog|message')).toEqual([{ title: '', message: '账号或密码错误' }]));
    await flush();
    expect($('.login-spinner')).toBeNull();
    expect(fake.called('window|close')).toEqual([]);
    $('.login-button').click();
    await vi.waitFor(() => expect(logins()).toHaveLength(2));
    expect(logins()[0].body.payload.type).toBe('mobile');
  });
});
