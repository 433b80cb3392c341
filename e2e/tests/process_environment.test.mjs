// On the software renderer the host keeps OpenGL out of its own process with settings in its
// environment (GDK's and EGL's), taken back when the web context is made: no program the host
// starts gets them (here the engine, run by the upload service before any page loaded, and the
// screenshot tool), the web process does not either and has its GL driver, and the host maps none.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';
import { binary, freshProfile } from '../lib/app.mjs';
import { descendantPids, holdPort, waitFor } from '../lib/webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PICTURE = path.join(root, 'tests/engine/fixtures/panels.png');
const HOST_ONLY = ['GDK_GL', '__EGL_VENDOR_LIBRARY_FILENAMES'];

// A program that appends its environment to NAME.env beside it and then runs `then`.
function recorder(dir, name, then) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, `#!/bin/sh\nenv >> '${dir}/${name}.env'\necho >> '${dir}/${name}.env'\n${then}\n`, { mode: 0o755 });
  return file;
}

// Every environment a recorder saw, as objects.
const recorded = (dir, name) =>
  fs
    .readFileSync(path.join(dir, `${name}.env`), 'utf8')
    .split('\n\n')
    .filter((block) => block.trim())
    .map((block) => Object.fromEntries(block.split('\n').filter(Boolean).map((e) => [e.split('=')[0], e.slice(e.indexOf('=') + 1)])));

const glDriver = (pid) =>
  fs
    .readFileSync(`/proc/${pid}/maps`, 'utf8')
    .split('\n')
    .filter((l) => /\/dri\/|libLLVM/.test(l));

const hosts = [];
after(() => hosts.forEach((h) => h.exitCode === null && h.kill('SIGKILL')));

test('settings for the host alone reach neither its programs nor its web process', async () => {
  const held = await holdPort();
  const port = held.port;
  const profile = freshProfile({
    settings: {
      should_offline: true,
      should_pop_window: false,
      locale: 'en',
      should_serve_local: true,
      serve_local_addr: '127.0.0.1',
      serve_local_port: port,
    },
  });
  profile.env.LIBGL_ALWAYS_SOFTWARE = '1';
  for (const name of HOST_ONLY) delete profile.env[name];
  // As a desktop session starts it: with the suite's switch WebKit's UI side sets up EGL only when
  // the first page loads, after the web process has started, and so keeps its GL driver.
  delete profile.env.WEBKIT_DISABLE_COMPOSITING_MODE;
  profile.env.XDG_RUNTIME_DIR = path.join(profile.dir, 'run');
  fs.mkdirSync(profile.env.XDG_RUNTIME_DIR, { mode: 0o700 });
  profile.env.VEXTRAL_SCREENSHOT_CMD = recorder(profile.dir, 'tool', `cp ${PICTURE} "$1"`);
  profile.env.VEXTRAL_OCR_PATH = recorder(
    profile.dir,
    'engine',
    `for last; do :; done\nif [ "$last" = - ]; then head -c 40 > /dev/null; fi\n` +
      `echo '{"lines":[{"text":"seen","confidence":1,"boundingBox":[[1,1],[40,12]]}],"size":[100,20]}'`,
  );
  const log = path.join(profile.env.XDG_STATE_HOME, 'com.quorv.vextralmac', 'VextralDesktop.log');
  const read = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');
  await held.release();
  const host = spawn(binary, ['--hidden'], { env: profile.env, stdio: 'ignore' });
  hosts.push(host);
  const fail = (err) => {
    throw new Error(`${err.message}\n${read()}`);
  };

  // Started hidden, no page loads and the settings are still in the host's environment: the
  // upload service runs the engine.
  const form = new FormData();
  form.append('image', new Blob([fs.readFileSync(PICTURE)], { type: 'image/png' }), 'panels.png');
  form.append('lang', 'en-US');
  const answer = await waitFor(
    async () => {
      const res = await fetch(`http://127.0.0.1:${port}/ocr`, { method: 'POST', body: form }).catch(() => null);
      return res && (await res.text());
    },
    { timeout: 30000, what: 'the upload service answered' },
  ).catch(fail);
  assert.match(answer, /seen/);
  assert.doesNotMatch(read(), /page (opened|loaded):/);
  assert.deepEqual(glDriver(host.pid), [], 'the host loaded a GL driver');

  // A capture makes the web context, starts the web process and runs the tool and the engine.
  const second = spawn(binary, ['--capture'], { env: profile.env, stdio: 'ignore' });
  await new Promise((r) => second.once('exit', r));
  await waitFor(() => /quick marks \[.*"copied"/m.test(read()), { timeout: 90000, interval: 200, what: 'the capture copied' }).catch(
    fail,
  );
  const web = descendantPids(host.pid).find((p) => fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim() === 'WebKitWebProces');
  assert.ok(web, 'a web process');
  const webEnv = fs.readFileSync(`/proc/${web}/environ`, 'utf8').split('\0');
  for (const name of HOST_ONLY) assert.ok(!webEnv.some((e) => e.startsWith(`${name}=`)), `the web process got ${name}`);
  assert.notDeepEqual(glDriver(web), [], 'the web process has its GL driver');
  assert.deepEqual(glDriver(host.pid), [], 'the host loaded a GL driver');

  for (const program of ['engine', 'tool']) {
    const seen = recorded(profile.dir, program);
    assert.ok(seen.length >= 1, `${program} ran`);
    for (const env of seen) {
      for (const name of HOST_ONLY) assert.equal(env[name], undefined, `${program} got ${name}`);
      assert.equal(env.XDG_STATE_HOME, profile.env.XDG_STATE_HOME, `${program} has the user's environment`);
    }
  }
});
