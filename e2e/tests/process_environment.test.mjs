// What the host puts into the environment for WebKit's processes reaches its web process and no
// program the host starts itself (the screenshot tool, the engine); what it sets for itself alone
// on the software renderer (no OpenGL in the host) reaches neither, and the host indeed maps no GL
// driver while the pages work.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';
import { binary, freshProfile } from '../lib/app.mjs';
import { childPids, waitFor } from '../lib/webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PICTURE = path.join(root, 'tests/engine/fixtures/panels.png');
const OURS = ['JSC_useDFGJIT', 'GDK_GL', '__EGL_VENDOR_LIBRARY_FILENAMES'];

// A program that writes its environment to NAME.env beside it and then runs `then`.
function recorder(dir, name, then) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, `#!/bin/sh\nenv > '${dir}/${name}.env'\n${then}\n`, { mode: 0o755 });
  return file;
}

const variables = (text) => Object.fromEntries(text.split(/\0|\n/).filter(Boolean).map((e) => [e.split('=')[0], e.slice(e.indexOf('=') + 1)]));

function descendants(pid) {
  const out = [];
  const queue = [pid];
  while (queue.length) {
    for (const child of childPids(queue.shift())) {
      queue.push(child);
      out.push(child);
    }
  }
  return out;
}

const comm = (pid) => fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();

const hosts = [];
after(() => hosts.forEach((h) => h.exitCode === null && h.kill('SIGKILL')));

test('the web process gets its settings; the tool, the engine and the host keep theirs', async () => {
  const profile = freshProfile({ settings: { should_offline: true, should_pop_window: false, locale: 'en' } });
  profile.env.LIBGL_ALWAYS_SOFTWARE = '1';
  for (const name of OURS) delete profile.env[name];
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
  // Started hidden, the web context is made only by the capture, long after the host's threads.
  const host = spawn(binary, ['--hidden', '--capture'], { env: profile.env, stdio: 'ignore' });
  hosts.push(host);
  await waitFor(() => /quick marks \[.*"copied"/m.test(read()), { timeout: 90000, interval: 200, what: 'the capture copied' }).catch(
    (err) => {
      throw new Error(`${err.message}\n${read()}`);
    },
  );

  const web = descendants(host.pid).find((p) => comm(p) === 'WebKitWebProces');
  assert.ok(web, 'a web process');
  const webEnv = variables(fs.readFileSync(`/proc/${web}/environ`, 'utf8'));
  assert.equal(webEnv.JSC_useDFGJIT, '0');
  assert.equal(webEnv.GDK_GL, undefined);
  assert.equal(webEnv.__EGL_VENDOR_LIBRARY_FILENAMES, undefined);
  assert.match(fs.readFileSync(`/proc/${web}/maps`, 'utf8'), /dri\//, 'the web process has its GL driver');

  for (const program of ['tool', 'engine']) {
    const env = variables(fs.readFileSync(path.join(profile.dir, `${program}.env`), 'utf8'));
    for (const name of OURS) assert.equal(env[name], undefined, `${program} got ${name}`);
    assert.equal(env.XDG_STATE_HOME, profile.env.XDG_STATE_HOME, `${program} has the user's environment`);
  }
  const glInHost = fs.readFileSync(`/proc/${host.pid}/maps`, 'utf8').split('\n').filter((l) => /dri\/|libLLVM/.test(l));
  assert.deepEqual(glInHost, [], 'the host loaded a GL driver');
});
