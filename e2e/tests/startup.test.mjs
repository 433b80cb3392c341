// The main window's start when the cloud service does not answer: every request of the host goes
// through a proxy that accepts connections and never replies, so the account requests hang (for
// up to a minute each); the theme and the window title must not wait for them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { App, binary, freshProfile } from '../lib/app.mjs';
import { waitFor } from '../lib/webdriver.mjs';
import { xdotool } from '../lib/pointer.mjs';

// A server that takes connections and says nothing.
function silentServer() {
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        port: server.address().port,
        connections: () => sockets.size,
        close: () => {
          for (const socket of sockets) socket.destroy();
          server.close();
        },
      });
    });
  });
}

// Whether a shown window carries this title; at start only the main window is shown.
async function shownWindowTitled(title) {
  const ids = await xdotool('search', '--onlyvisible', '--name', `^${title}$`).catch(() => '');
  return ids.trim() !== '';
}

describe('start without an answering cloud service', () => {
  let app;
  let silent;
  before(async () => {
    silent = await silentServer();
    // Chinese: the product title there differs from the title the host builds the window with.
    const profile = freshProfile({ settings: { locale: 'zh', token: 'tk-e2e' } });
    // Only the host's HTTP facility (libcurl) goes through the proxy: GIO's sockets, among them
    // the driver's connection to the host, keep going direct.
    const host = path.join(profile.dir, 'host-behind-silent-proxy.sh');
    const proxy = `http://127.0.0.1:${silent.port}`;
    fs.writeFileSync(
      host,
      `#!/bin/sh\nunset no_proxy NO_PROXY all_proxy ALL_PROXY\nexport GIO_USE_PROXY_RESOLVER=dummy http_proxy=${proxy} https_proxy=${proxy}\nexec "${binary}" "$@"\n`,
      { mode: 0o755 },
    );
    // A desktop that prefers dark: GTK reads the profile's own settings file.
    const gtkDir = path.join(profile.env.XDG_CONFIG_HOME, 'gtk-3.0');
    fs.mkdirSync(gtkDir, { recursive: true });
    fs.writeFileSync(path.join(gtkDir, 'settings.ini'), '[Settings]\ngtk-application-prefer-dark-theme=1\n');
    app = await App.launch({ profile, host });
  });
  after(async () => {
    if (app) await app.close();
    if (silent) silent.close();
  });

  test('the theme and the title are set while the launch request hangs', async () => {
    // The silent service never answers: whatever arrives here did not wait for the launch
    // request. (How fast it arrives is a benchmark's question, not this test's.)
    await waitFor(
      async () => {
        const theme = await app.run('main', 'const root = document.getElementById("root"); return root ? root.className : null;');
        const titled = await shownWindowTitled('Vextral');
        return /\bdark\b/.test(theme || '') && titled ? { theme } : null;
      },
      { timeout: 20000, interval: 50, what: 'dark theme and Chinese title' },
    );
    // The launch request is really waiting on the silent service meanwhile.
    assert.ok(silent.connections() >= 1, 'the launch request reached the silent proxy');
  });
});
