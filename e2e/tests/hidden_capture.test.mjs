// A capture asked of a host that starts hidden, as a desktop key bound to `vextral-desktop
// --hidden --capture` does: no WebDriver and no --automation, so the quick window's page is a
// hidden page that finishes its start-up seconds after loading. The picture reaches the engine
// and the copy is made all the same.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, test } from 'node:test';
import { binary, freshProfile } from '../lib/app.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PICTURE = path.join(root, 'tests/engine/fixtures/panels.png');

// Records the picture it was given (its data URL's start) and answers one line.
function standInEngine(dir) {
  const file = path.join(dir, 'engine');
  fs.writeFileSync(
    file,
    `#!/bin/sh\nfor last; do :; done\n` +
      `if [ "$last" = - ]; then head -c 40 > '${dir}/engine-picture'; else printf %.40s "$last" > '${dir}/engine-picture'; fi\n` +
      `echo '{"lines":[{"text":"held picture","confidence":1,"boundingBox":[[1,1],[80,12]]}],"size":[100,20]}'\n`,
    { mode: 0o755 },
  );
  return file;
}

describe('capture on a hidden start', () => {
  let host;
  after(() => {
    if (host && host.exitCode === null) host.kill('SIGKILL');
  });

  test('--hidden --capture: the screenshot is recognised and copied though the page was not listening yet', async () => {
    const profile = freshProfile({ settings: { should_offline: true, should_pop_window: false, locale: 'en' } });
    profile.env.XDG_RUNTIME_DIR = path.join(profile.dir, 'run');
    fs.mkdirSync(profile.env.XDG_RUNTIME_DIR, { mode: 0o700 });
    profile.env.VEXTRAL_SCREENSHOT_CMD = `cp ${PICTURE}`;
    profile.env.VEXTRAL_OCR_PATH = standInEngine(profile.dir);
    const log = path.join(profile.env.XDG_STATE_HOME, 'com.quorv.vextralmac', 'VextralDesktop.log');
    const read = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');

    host = spawn(binary, ['--hidden', '--capture'], { env: profile.env, stdio: 'ignore' });
    const marks = await waitFor(
      () => {
        assert.equal(host.exitCode, null, 'the host ended');
        const line = /quick marks \[(.*)\]$/m.exec(read());
        return line ? JSON.parse(line[1]) : null;
      },
      { timeout: 90000, interval: 200, what: "the quick window's run" },
    ).catch((err) => {
      throw new Error(`${err.message}\n${read()}`);
    });
    assert.ok(read().includes('mark picture-sent'), 'the host sent the screenshot');
    assert.ok(marks.recognised && marks.copied, JSON.stringify(marks));
    const sent = fs.readFileSync(PICTURE).toString('base64').slice(0, 18);
    assert.equal(fs.readFileSync(path.join(profile.dir, 'engine-picture'), 'utf8'), `data:image/png;base64,${sent}`);
  });
});
