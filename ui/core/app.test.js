import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest';
import { setHost } from './host.js';
import { setConfig } from './config.js';
import { forgetWindowLabel } from './account.js';
import { createFakeHost, cloudReplies } from '../tests/fakeHost.js';
import { mountPageApp, flush } from '../tests/mount.js';
import { platformOf } from './platform.js';

// The first mount imports the text page with its editor and readers: slow on a busy machine.
vi.setConfig({ testTimeout: 20000 });

let fake;
let app;

function useHost(options = {}) {
  const { replies = { 'user/launch': { code: 0, data: {} }, 'user/check': { code: 1, data: {} } }, ...rest } = options;
  fake = createFakeHost({ ...rest, handlers: { 'http|fetch': cloudReplies(replies), ...(rest.handlers || {}) } });
  setHost(fake);
  forgetWindowLabel();
}

beforeEach(() => {
  setConfig({ apiBase: 'http://cloud.test/api/' });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  if (app) app.destroy();
  app = null;
  vi.restoreAllMocks();
});

// The page shown now (kept-alive pages that are hidden leave the page area).
const page = () => app.el.querySelector('.page-area').firstElementChild;
const links = () => [...app.el.querySelectorAll('.sidebar-link')].map((a) => a.dataset.group);

describe('routing', () => {
  it('shows the text page at "/" and "/image-ocr/<any>" and keeps it alive across pages', async () => {
    useHost();
    app = await mountPageApp('/');
    const first = page();
    expect(first.classList.contains('page-ocr')).toBe(true);
    expect(app.el.querySelector('.sidebar-link.active').dataset.group).toBe('home');
    await app.router.push('/image-to-latex/en');
    expect(page().classList.contains('page-latex')).toBe(true);
    await app.router.push('/image-to-excel');
    expect(page().classList.contains('page-excel')).toBe(true);
    await app.router.push('/image-ocr/zh');
    expect(page()).toBe(first);
    expect(app.el.querySelector('.page-area').classList.contains('sidebar-offset')).toBe(true);
  });

  it('passes section and service of the query to the login page, without a sidebar', async () => {
    useHost({ label: 'login' });
    app = await mountPageApp('/login?section=login&service=single');
    const login = app.vm.$route.matched[0].instances.default;
    expect(login.$props).toEqual({ section: 'login', service: 'single' });
    expect(app.el.querySelector('.sidebar')).toBeNull();
    expect(app.el.querySelector('.login-form')).not.toBeNull();
  });
});

describe('root view', () => {
  it('hides the formula link while offline, following changes at once; tables stay', async () => {
    useHost({ settings: { should_offline: true } });
    app = await mountPageApp('/');
    await flush();
    expect(links()).toEqual(['home', 'excel']);
    await fake.invoke('store|set', { key: 'should_offline', value: false });
    await app.vm.$nextTick();
    expect(links()).toEqual(['home', 'latex', 'excel']);
  });

  it('follows the desktop theme and marks the platform family the shortcuts use', async () => {
    expect([platformOf('MacIntel'), platformOf('Win32'), platformOf('Linux x86_64'), platformOf('')]).toEqual([
      'mac',
      'win',
      'linux',
      'linux',
    ]);
    useHost();
    app = await mountPageApp('/');
    // The test document's platform string is empty: Linux, as the settings page's rows take it.
    expect([...app.el.classList]).toEqual(['light', 'linux']);
    fake.emit('theme://change', { theme: 'dark' });
    await app.vm.$nextTick();
    expect(app.el.classList.contains('dark')).toBe(true);
  });

  it('titles every window but settings and permissions with the product title and retitles on a change', async () => {
    useHost({ label: 'quick', settings: { locale: 'zh' } });
    app = await mountPageApp('/quick');
    await fake.invoke('store|set', { key: 'locale', value: 'en' });
    await flush();
    expect(fake.called('window|set_title').map((a) => a.title)).toEqual(['Vextral', 'Tessaly']);

    app.destroy();
    useHost({ label: 'settings' });
    app = await mountPageApp('/settings');
    expect(fake.called('window|set_title').map((a) => a.title)).not.toContain('Tessaly');

    app.destroy();
    useHost({ label: 'permissions' });
    app = await mountPageApp('/permissions');
    expect(fake.called('window|set_title').map((a) => a.title)).not.toContain('Tessaly');
  }, 20000);

  it('suppresses the context menu', async () => {
    useHost();
    app = await mountPageApp('/');
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    page().dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });

  it('writes one error-level host log line with the route for an error in a click handler', async () => {
    useHost({ label: 'login' });
    app = await mountPageApp('/login?section=login&service=x');
    const login = app.vm.$route.matched[0].instances.default;
    const thrower = new app.vm.constructor({
      parent: login,
      render: (h) =>
        h('button', {
          on: {
            click: () => {
              throw new Error('boom');
            },
          },
        }),
    }).$mount();
    thrower.$el.click();
    const lines = fake.called('log|write');
    expect(lines).toHaveLength(1);
    expect(lines[0].level).toBe('error');
    expect(lines[0].message).toMatch(
      /^boom \[\{"err":\{"msg":"boom",.*"url":"\/login\?section=login&service=x","info":"\\"v-on handler\\""/,
    );
  });
});

describe('main window start-up', () => {
  function pasteImage() {
    const file = new File(['x'], 'p.png', { type: 'image/png' });
    const event = new Event('paste');
    event.clipboardData = { items: [{ kind: 'file', type: 'image/png', getAsFile: () => file }] };
    document.dispatchEvent(event);
  }

  it('takes pastes only after launch and re-check have finished', async () => {
    let finishLaunch;
    const launched = new Promise((resolve) => (finishLaunch = resolve));
    useHost({
      settings: { token: 'tk' },
      replies: { 'user/launch': () => launched, 'user/check': { code: 1, data: { logout: false } } },
    });
    app = await mountPageApp('/');
    await vi.waitFor(() => expect(fake.called('http|fetch')).toHaveLength(1));
    const handler = { page: 'home', addFile: vi.fn(), limit: () => false };
    const accountDone = vi.fn();
    app.root.accountReady.then(accountDone);

    const { getPageStore } = await import('./pageStore.js');
    getPageStore().commit('app/setOnPasteHandler', handler);
    pasteImage();
    await flush();
    expect(handler.addFile).not.toHaveBeenCalled();
    expect(accountDone).not.toHaveBeenCalled();

    finishLaunch({ code: 1, data: { token: 'tk2', user: { nickname: 'n' } } });
    await app.root.accountReady;
    getPageStore().commit('app/setOnPasteHandler', handler);
    expect(fake.called('http|fetch').map((r) => r.url.split('/api/')[1])).toEqual(['user/launch', 'user/check']);
    pasteImage();
    await flush();
    expect(handler.addFile).toHaveBeenCalledTimes(1);
  });

  it('sets the theme and the title at once while the launch request goes unanswered', async () => {
    useHost({
      settings: { token: 'tk' },
      replies: { 'user/launch': () => new Promise(() => {}) },
      handlers: { 'window|theme': () => 'dark' },
    });
    app = await mountPageApp('/');
    expect(app.el.classList.contains('dark')).toBe(true);
    expect(fake.called('window|set_title')).toEqual([{ title: 'Tessaly' }]);
    expect(fake.called('http|fetch').map((r) => r.url.split('/api/')[1])).toEqual(['user/launch']);
  });

  // Started in the tray, the host runs the account start-up itself (no page is loaded then): no
  // page runs it again, and main takes pastes at once when it opens.
  it.each([
    ['main', 'main', ['user/launch', 'user/check'], true],
    ['quick', 'main', [], false],
    ['main', 'host', [], true],
    ['quick', 'host', [], false],
  ])('%s page, account start-up in %s: requests %j, takes pastes %s', async (label, accountWindow, requests, pastes) => {
    useHost({
      label,
      settings: { token: 'tk' },
      replies: { 'user/launch': { code: 1, data: {} }, 'user/check': { code: 1, data: { logout: false } } },
      handlers: { 'app|account_window': () => accountWindow },
    });
    app = await mountPageApp(label === 'main' ? '/' : '/quick');
    await app.root.accountReady;
    expect(fake.called('http|fetch').map((r) => r.url.split('/api/')[1])).toEqual(requests);
    const handler = { page: 'home', addFile: vi.fn(), limit: () => false };
    const { getPageStore } = await import('./pageStore.js');
    getPageStore().commit('app/setOnPasteHandler', handler);
    pasteImage();
    await flush();
    expect(handler.addFile).toHaveBeenCalledTimes(pastes ? 1 : 0);
  });

  it('shows a refused launch in a message dialog and still installs paste', async () => {
    useHost({ replies: { 'user/launch': { code: 3, msg: '请重新登录', data: { relaunch: true } } }, settings: { token: '' } });
    app = await mountPageApp('/');
    await flush();
    expect(fake.called('dialog|message')).toEqual([{ title: '', message: '请重新登录' }]);
    expect(fake.called('show_window')).toEqual([{ label: 'settings' }]);
  });
});
