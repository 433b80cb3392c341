import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest';
import { setHost } from './host.js';
import { setConfig } from './config.js';
import { setPageStore } from './pageStore.js';
import { createStore } from './store/index.js';
import { login, launch, logout, recheckUser, forgetWindowLabel, RECHECK_INTERVAL_MS } from './account.js';
import { post } from './cloud.js';
import { createFakeHost, cloudReplies } from '../tests/fakeHost.js';

const USER = { nickname: 'Ann', avatars: ['https://x/a.png'] };
let fake;
let store;

function useHost({ label = 'main', replies = {}, settings = { token: 'tk', user: USER } } = {}) {
  fake = createFakeHost({ label, settings, handlers: { 'http|fetch': cloudReplies(replies) } });
  setHost(fake);
  forgetWindowLabel();
}
const sent = (path) =>
  fake
    .called('http|fetch')
    .filter((r) => r.url.endsWith(`/api/${path}`))
    .map((r) => r.body.payload);
const signedIn = () => [fake.values.get('token'), fake.values.get('user')];

beforeEach(() => {
  setConfig({ apiBase: 'http://cloud.test/api/' });
  store = createStore();
  setPageStore(store);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  setPageStore(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('sign in', () => {
  it.each([
    ['ann@example.com', 'email'],
    ['13800000000', 'mobile'],
    [' 138 0000 ', 'mobile'],
  ])('sends %j as typed with type %s and stores the sign-in with one save', async (username, type) => {
    useHost({ settings: {}, replies: { 'user/login': { code: 1, msg: '', data: { token: 'new', user: USER } } } });
    await login(username, ' pw ');
    expect(sent('user/login')[0]).toMatchObject({ username, password: ' pw ', type, token: '' });
    expect(signedIn()).toEqual(['new', USER]);
    expect(fake.called('store|save')).toHaveLength(1);
  });

  it('fails with the reply message and keeps the old state', async () => {
    useHost({ replies: { 'user/login': { code: 0, msg: '密码错误', data: {} } } });
    await expect(login('a', 'b')).rejects.toMatchObject({ name: 'CustomErr', message: '密码错误' });
    expect(signedIn()).toEqual(['tk', USER]);
  });
});

describe('launch', () => {
  it('stores a refreshed sign-in on code 1', async () => {
    useHost({ replies: { 'user/launch': { code: 1, data: { token: 'fresh', user: { nickname: 'B' } } } } });
    await launch('userinfo');
    expect(sent('user/launch')[0]).toMatchObject({ source: 'userinfo', token: 'tk' });
    expect(signedIn()).toEqual(['fresh', { nickname: 'B' }]);
  });

  it('changes nothing on code 1 with an empty token', async () => {
    useHost({ replies: { 'user/launch': { code: 1, data: { token: '' } } } });
    await launch('startup');
    expect(fake.called('store|set')).toEqual([]);
    expect(fake.called('show_window')).toEqual([]);
  });

  it('signs out and opens the settings window when refused with relaunch', async () => {
    useHost({ replies: { 'user/launch': { code: 3, msg: '账号已在其他设备登录', data: { relaunch: true } } } });
    await expect(launch('startup')).rejects.toMatchObject({ name: 'CustomErr', message: '账号已在其他设备登录' });
    expect(signedIn()).toEqual(['', null]);
    expect(fake.called('show_window')).toEqual([{ label: 'settings' }]);
  });

  it.each([
    [{ code: 3, data: { relaunch: false } }, 'CustomErr', ''],
    [{ code: 0, msg: 'nope', data: {} }, 'ChainBreakErr', 'nope'],
  ])('fails without signing out on %j', async (reply, name, message) => {
    useHost({ replies: { 'user/launch': reply } });
    await expect(launch('startup')).rejects.toMatchObject({ name, message });
    expect(signedIn()).toEqual(['tk', USER]);
  });
});

describe('sign out', () => {
  it('clears the sign-in on code 1 and fails with the message otherwise', async () => {
    useHost({ replies: { 'user/logout': { code: 0, msg: 'later', data: {} } } });
    await expect(logout()).rejects.toMatchObject({ name: 'CustomErr', message: 'later' });
    expect(signedIn()).toEqual(['tk', USER]);
    useHost({ replies: { 'user/logout': { code: 1, msg: '', data: {} } } });
    await logout();
    expect(signedIn()).toEqual(['', null]);
  });
});

describe('re-check', () => {
  const replies = { 'user/check': { code: 1, data: { logout: false } }, 'sign/text': { code: 1, data: {} } };

  it('checks once before the first own request of the quick window, not again within ten minutes', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    useHost({ label: 'quick', replies });
    await post('sign/text', {});
    await vi.waitFor(() => expect(sent('user/check')).toHaveLength(1));
    await post('sign/text', {});
    await post('sign/text', {});
    expect(sent('user/check')).toHaveLength(1);
    vi.advanceTimersByTime(RECHECK_INTERVAL_MS);
    await post('sign/text', {});
    await vi.waitFor(() => expect(sent('user/check')).toHaveLength(2));
  });

  it.each([
    ['the settings window', 'settings', 'tk', 'sign/text'],
    ['an empty token', 'main', '', 'sign/text'],
    ['a launch request', 'main', 'tk', 'user/launch'],
    ['another address', 'main', 'tk', 'http://engine.test/ocr'],
  ])('is never made for %s', async (_, label, token, url) => {
    useHost({ label, replies: { ...replies, 'user/launch': { code: 0, data: {} } }, settings: { token } });
    fake.invoke = ((inner) => (cmd, args) =>
      cmd === 'http|fetch' && !args.url.includes('/api/') ? { status: 200, headers: {}, data: '' } : inner(cmd, args))(fake.invoke);
    await post(url, {});
    await new Promise((r) => setTimeout(r, 10));
    expect(sent('user/check')).toEqual([]);
    expect(store.state.app.isUserChecked).toBe(false);
  });

  it('signs out when the service says the token is gone, and ignores failures', async () => {
    useHost({ replies: { 'user/check': { code: 1, data: { logout: true } } } });
    await recheckUser('tk', false);
    expect(signedIn()).toEqual(['', null]);

    store = createStore();
    setPageStore(store);
    useHost({ replies: {} }); // user/check answers 404
    await expect(recheckUser('tk', false)).resolves.toBeUndefined();
    expect(signedIn()).toEqual(['tk', USER]);
  });
});
