// The settings page on a stand-in host: start-up registration, rows shown, offline and port writes.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { setHost } from '../../core/host.js';
import { createSettings } from '../../core/settings.js';
import { createFakeHost, cloudReplies } from '../../tests/fakeHost.js';
import { mountPageApp, flush, findComponent } from '../../tests/mount.js';
import { savePort } from './options.js';
import { messages } from '../../locales/index.js';

let app;
afterEach(() => {
  if (app) app.destroy();
  app = null;
  setHost(null);
});

async function mountSettings(settings = {}, handlers = {}) {
  const fake = createFakeHost({
    label: 'settings',
    settings: { locale: 'en', ...settings },
    handlers: {
      'app|version': () => '0.3.3',
      'os|info': () => ({ platform: 'linux', arch: 'x86_64', version: '12', type: 'Linux', family: 'unix' }),
      'updater|check': () => ({ available: false }),
      'autostart|is_enabled': () => true,
      set_capture_shortcut: () => 'set capture shortcut success',
      set_toggle_window_visible_shortcut: () => 'set window visible shortcut success',
      ...handlers,
    },
  });
  setHost(fake);
  app = await mountPageApp('/settings');
  const page = app.el.querySelector('.settings-page').__vue__;
  await page.ready;
  await flush();
  const [general, quick, about] = ['GeneralSection', 'QuickSection', 'AboutSection'].map((name) => findComponent(page, name));
  return { fake, general, quick, about };
}

const rows = () => [...app.el.querySelectorAll('[data-section="general"] .setting-row')].map((r) => r.dataset.row);

describe('settings page', () => {
  test('creation shows the saved shortcuts without registering them, hides the sidebar and titles the window', async () => {
    const { fake, general, about } = await mountSettings({ shortcuts_capture: 'Control + Alt + 1', shortcuts_toggle_quick: 'Alt + Q' });
    // The host registered them at its start: a second registration would be refused.
    expect(fake.called('set_capture_shortcut')).toEqual([]);
    expect(fake.called('set_toggle_window_visible_shortcut')).toEqual([]);
    expect(app.store.state.app.isSidebarShow).toBe(false);
    expect(fake.called('window|set_title')).toContainEqual({ title: 'Settings' });
    expect(general.shouldAutostart).toBe(true);
    expect(about.appVersion).toBe('0.3.3');
    const captions = [...app.el.querySelectorAll('.recorder-caption')].map((b) => b.textContent.trim());
    expect(captions).toEqual(['⌃ + ⌥ + 1', '⌥ + Q']);
    expect(app.el.querySelector('.about-system').textContent).toMatch(/Platform: linux, Arch: x86_64, Version: 12/);
  });

  test('offline rows show on Linux; turning offline off hides the server rows and stores the server off', async () => {
    const { fake, general } = await mountSettings({ should_offline: true, should_serve_local: true });
    fake.calls.length = 0;
    expect(rows()).toEqual(['lang', 'autostart', 'offline', 'ocr_text_lang', 'ocr_serve_local', 'local_addr', 'local_port']);
    expect(app.el.querySelector('[data-row="capture_mode"]')).toBeNull();
    app.el.querySelector('[data-row="offline"] .el-switch').click();
    await flush();
    await flush();
    expect(general.shouldOffline).toBe(false);
    expect(rows()).toEqual(['lang', 'autostart', 'offline']);
    expect(fake.values.get('should_offline')).toBe(false);
    expect(fake.values.get('should_serve_local')).toBe(false);
    const writes = fake.calls.filter((c) => c.cmd === 'store|set' || c.cmd === 'store|save').map((c) => c.args.key || c.cmd);
    expect(writes).toEqual(['should_offline', 'should_serve_local', 'store|save']);
  });

  test('the address row says when other machines can reach the service', async () => {
    const { general } = await mountSettings({ should_offline: true, should_serve_local: true });
    const note = () => app.el.querySelector('[data-row="local_addr"] [data-test="serve-exposed"]');
    expect(note().textContent.trim()).toBe(messages.en.settings.label_local_addr_exposed);
    for (const [addr, exposed] of [
      ['127.0.0.1', false],
      [' 127.10.0.1 ', false],
      ['::1', false],
      ['192.168.1.20', true],
      ['::', true],
      ['127.0.0.999', true], // not an address: the host listens on 0.0.0.0
      ['localhost', true],
    ]) {
      general.serveLocalAddr = addr;
      await flush();
      expect(Boolean(note()), addr).toBe(exposed);
    }
  });

  test('recording through window key events stores the new shortcut; Escape in the other recorder keeps its own', async () => {
    const { fake, quick } = await mountSettings({ shortcuts_capture: 'Control + Alt + 1', shortcuts_toggle_quick: 'Alt + Q' });
    const press = (type, code) => window.dispatchEvent(new KeyboardEvent(type, { code, key: code, cancelable: true }));
    const [capture, toggle] = app.el.querySelectorAll('.recorder-caption');
    capture.click();
    await flush();
    expect(capture.textContent.trim()).toBe('Set New Shortcuts');
    press('keydown', 'ControlLeft');
    press('keydown', 'ShiftLeft');
    press('keydown', 'KeyD');
    for (let i = 0; i < 5 && quick.recorders.capture.logging; i++) await flush();
    expect(fake.called('set_capture_shortcut').at(-1)).toEqual({ shortcut: 'Control + Shift + D' });
    expect(fake.called('shortcut|unregister')).toEqual([{ shortcut: 'Control + Alt + 1' }]);
    expect(fake.values.get('shortcuts_capture')).toBe('Control + Shift + D');
    expect(capture.textContent.trim()).toBe('⌃ + ⇧ + D');

    toggle.click();
    await flush();
    press('keydown', 'AltLeft');
    press('keydown', 'Escape');
    press('keydown', 'KeyZ');
    await flush();
    expect(fake.called('set_toggle_window_visible_shortcut')).toEqual([]);
    expect(fake.values.get('shortcuts_toggle_quick')).toBe('Alt + Q');
    expect(toggle.textContent.trim()).toBe('⌥ + Q');
  });

  test('account row: logout clears the sign-in, a refused logout shows its message, login opens the login window', async () => {
    let logoutReply = { code: 0, msg: 'try later', data: {} };
    const { fake } = await mountSettings(
      { token: 'tk', user: { nickname: 'Ann', avatars: ['https://x.test/a.png'] } },
      { 'http|fetch': cloudReplies({ 'user/logout': () => logoutReply }) },
    );
    expect(app.el.querySelector('.account-name').textContent).toBe('Ann');
    expect(app.el.querySelector('.account-avatar').getAttribute('src')).toBe('https://x.test/a.png');
    const clickAndSettle = async (selector) => {
      app.el.querySelector(selector).click();
      for (let i = 0; i < 10; i++) await flush();
    };

    await clickAndSettle('.account-logout');
    expect(fake.called('dialog|message')).toEqual([{ title: '', message: 'try later' }]);
    expect(fake.values.get('token')).toBe('tk');

    logoutReply = { code: 1, msg: '', data: {} };
    await clickAndSettle('.account-logout');
    expect(fake.values.get('token')).toBe('');
    expect(fake.values.get('user')).toBeNull();
    expect(app.el.querySelector('.account-name').textContent.trim()).toBe('not login');

    await clickAndSettle('.account-login');
    expect(fake.called('show_login_window')).toEqual([{ section: 'login', service: 'single' }]);
  });

  test('the cancel button ends recording and keeps the stored shortcut; only a window blur cancels by itself', async () => {
    const { fake, quick } = await mountSettings({ shortcuts_capture: 'Control + Alt + 1' });
    const recorder = app.el.querySelector('[data-recorder="capture"]');
    recorder.querySelector('.recorder-caption').click();
    await flush();
    expect(quick.recorders.capture.logging).toBe(true);
    // Pressing the cancel button moves the focus to it first; the caption's blur reaches the
    // window's capturing listener.
    const cancel = recorder.querySelector('.recorder-button');
    recorder.querySelector('.recorder-caption').dispatchEvent(new FocusEvent('blur'));
    cancel.dispatchEvent(new MouseEvent('mouseenter'));
    await flush();
    expect(recorder.querySelector('.recorder-caption').textContent.trim()).toBe('Cancel');
    cancel.click();
    for (let i = 0; i < 5; i++) await flush();
    expect(quick.recorders.capture).toMatchObject({ logging: false, val: 'Control + Alt + 1' });
    expect(fake.values.get('shortcuts_capture')).toBe('Control + Alt + 1');
    expect(fake.called('shortcut|unregister')).toEqual([]);

    recorder.querySelector('.recorder-caption').click();
    await flush();
    window.dispatchEvent(new FocusEvent('blur'));
    expect(quick.recorders.capture.logging).toBe(false);
    expect(quick.recorders.capture.val).toBe('Control + Alt + 1');
  });

  test('a failing autostart switch shows the real state again', async () => {
    let enabled = false;
    const { fake, general } = await mountSettings(
      {},
      {
        'autostart|is_enabled': () => enabled,
        'autostart|enable': () => {
          throw new Error('Permission denied (os error 13)');
        },
        'autostart|disable': () => {
          enabled = false;
        },
      },
    );
    expect(general.shouldAutostart).toBe(false);
    app.el.querySelector('[data-row="autostart"] .el-switch').click();
    for (let i = 0; i < 5; i++) await flush();
    expect(fake.called('autostart|enable')).toHaveLength(1);
    expect(general.shouldAutostart).toBe(false);
    expect(app.el.querySelector('[data-row="autostart"] .el-switch').classList.contains('is-checked')).toBe(false);
  });

  test('the recognition language labels follow the interface language', async () => {
    const { fake, general } = await mountSettings({ should_offline: true });
    expect(general.ocrLanguages[0]).toEqual({ value: 'zh-Hans,zh-Hant,en-US', label: 'Chinese/English' });
    fake.emit('store://change', { path: 'settings.json', key: 'locale', value: 'ja' });
    await vi.waitFor(() => expect(general.ocrLanguages[1]).toEqual({ value: 'fr-FR', label: messages.ja.settings.ocr_lang_fr }));
    expect(messages.ja.settings.ocr_lang_fr).not.toBe('French');
    expect(fake.called('window|set_title').length).toBeGreaterThan(1);
  });
});

describe('listening port', () => {
  test.each([
    [9000, true, 9000],
    [9000, false, 8888],
    [79, true, 8888],
    [undefined, true, 8888],
  ])('%s (write works: %s) -> %s stored', async (value, writeWorks, stored) => {
    let failed = false;
    const fake = createFakeHost({
      handlers: {
        'store|set': ({ key, value: v }, host) => {
          if (!writeWorks && !failed) {
            failed = true;
            throw new Error('No space left on device (os error 28)');
          }
          host.values.set(key, v);
        },
      },
    });
    setHost(fake);
    expect(await savePort(value, createSettings())).toBe(stored);
    expect(fake.values.get('serve_local_port')).toBe(stored);
    expect(fake.called('store|save').length).toBeGreaterThan(0);
  });
});
