// The command line of the real host: --help and --version without a display, a mistake's exit
// status, and `--ocr --format text` printing exactly what the quick window copies for the same
// picture (the picture the quick window handed to the engine is taken from its bridge call).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { App, binary, freshProfile, runCli } from '../lib/app.mjs';
import { holdPort, waitFor } from '../lib/webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// A page of English paragraphs and a Simplified Chinese settings picture.
const PICTURES = ['tests/engine/fixtures/english.png', 'tests/engine/fixtures/simplified.png'].map((f) => path.join(root, f));

describe('command line', () => {
  test('--help and --version need no display; a mistake exits 2 with the hint', async () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const help = await runCli(['--help'], { env });
    assert.equal(help.code, 0, help.stderr);
    assert.match(help.stdout, /^Usage: vextral-desktop/);
    for (const words of ['--ocr', '--format', 'VEXTRAL_SCREENSHOT_CMD', 'settings.json']) assert.ok(help.stdout.includes(words), words);
    const version = await runCli(['--version'], { env });
    assert.equal(version.code, 0);
    assert.match(version.stdout, /^vextral-desktop \(Vextral Desktop\) \d+\.\d+\.\d+\n$/);
    const wrong = await runCli(['--ocr'], { env });
    assert.equal(wrong.code, 2);
    assert.match(wrong.stderr, /needs at least one picture[\s\S]*--help/);
  });

  test('--serve: bad addresses and ports exit 2, a taken port 1, port 0 announces the port it got, a stop signal 0; options do not mix', async () => {
    const env = { ...freshProfile().env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const taken = await holdPort();
    try {
      const cases = [
        [['--serve', '--port', '65536'], 2, /not a port number: 65536/],
        [['--serve', '--port', '-1'], 2, /not a port number: -1/],
        [['--serve', '--port', '80a'], 2, /not a port number: 80a/],
        [['--serve', '--port', ''], 2, /not a port number: $/m],
        [['--serve', '--addr', 'localhost'], 2, /not an IP address: localhost/],
        [['--serve', '--addr', '127.0.0.1', '--port', String(taken.port)], 1, new RegExp(`cannot listen on 127\\.0\\.0\\.1 port ${taken.port}`)],
        [['--serve', '--ocr', 'a.png'], 2, /cannot be combined/],
        [['--ocr', 'a.png', '--port', '1'], 2, /'--port' needs '--serve'/],
        [['--serve', '--format', 'text'], 2, /'--format' needs '--ocr'/],
        [['--ocr', 'a.png', '--format', 'xml'], 2, /unknown format 'xml'/],
      ];
      for (const [args, code, message] of cases) {
        const run = await runCli(args, { env });
        assert.equal(run.code, code, `${args.join(' ')}: ${run.stderr}`);
        assert.match(run.stderr, message, args.join(' '));
        assert.equal(run.stdout, '', args.join(' '));
      }
    } finally {
      await taken.release();
    }

    // Port 0: the system picks a free one, which the start message names; it serves there until
    // SIGTERM, then exits 0.
    const child = spawn(binary, ['--serve', '--addr', '127.0.0.1', '--port', '0'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));
    let stderr = '';
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    try {
      const port = await waitFor(() => /upload service listening on 127\.0\.0\.1:(\d+)\n/.exec(stderr)?.[1],
        { timeout: 60000, what: 'the port it listens on' });
      assert.notEqual(Number(port), 0);
      const answer = await fetch(`http://127.0.0.1:${port}/`).then((r) => r.text());
      assert.equal(answer, '{"code":1,"data":null,"msg":"success"}');
    } finally {
      child.kill('SIGTERM');
    }
    assert.equal(await exited, 0);
  });

  test('several pictures: one JSON line each, in order, and a failed one named while the others print', async () => {
    const missing = path.join(root, 'no-such-picture.png');
    const cli = await runCli(['--ocr', '--lang', 'en-US', PICTURES[0], missing, '-'], { input: fs.readFileSync(PICTURES[0]) });
    assert.equal(cli.code, 1);
    const lines = cli.stdout.trimEnd().split('\n');
    assert.equal(lines.length, 3);
    const [first, second, third] = lines.map((line) => JSON.parse(line));
    assert.match(first.text_all, /Recognition runs offline/);
    assert.equal(second, null);
    assert.deepEqual(third, first, 'standard input gives the same result as the file');
    assert.match(cli.stderr, /no-such-picture\.png: No such file/);
  });

  // A stand-in engine whose document has what real engines rarely give: bytes that are not UTF-8,
  // runs of blanks, HTML-like text and an empty line.
  const oddEngine = (dir) => {
    const file = path.join(dir, 'odd-ocr');
    const line = (text, y, width) => `{"text":"${text}","confidence":0.9,"boundingBox":[[10,${y}],[${width},20]]}`;
    const doc = `{"lines":[${[
      line('Caf\\351 au lait   <b>&amp;</b>  with   blanks, a long first line', 10, 470),
      line('', 34, 10),
      line('second paragraph, \\342\\200\\234quoted\\342\\200\\235 and indented', 58, 400),
    ].join(',')}],"size":[500,100]}`;
    fs.writeFileSync(file, `#!/bin/sh\nprintf '${doc}\\n'\n`, { mode: 0o755 });
    return file;
  };

  for (const engine of ['real', 'stand-in']) describe(`--ocr --format text against the quick window (${engine} engine)`, () => {
    let app;
    let profile;
    before(async () => {
      profile = freshProfile({ settings: { should_offline: true, should_parse_img_class: false, should_copy_result: true, locale: 'en' } });
      if (engine === 'stand-in') profile.env.VEXTRAL_OCR_PATH = oddEngine(profile.dir);
      app = await App.launch({ profile });
      await app.pageLoaded('quick');
      // Keep what the page sends to the engine.
      await app.wrapBridge('quick', `(message, original) => {
        if (message.cmd === 'local_ocr') window.__e2eEngineCall = message.args;
        return original(message);
      }`);
    });
    after(async () => {
      if (app) await app.close();
    });

    for (const picture of engine === 'real' ? PICTURES : PICTURES.slice(0, 1)) {
      test(path.basename(picture), async () => {
        await app.run('quick', 'window.__e2eEngineCall = null;');
        await app.invoke('quick', 'clipboard|write_text', { text: '' });
        const dataUrl = `data:image/png;base64,${fs.readFileSync(picture).toString('base64')}`;
        await app.invoke('main', 'event|emit_to', { label: 'quick', event: 'vextral://screenshot', payload: { data_url: dataUrl } });
        const copied = await waitFor(
          async () => {
            const text = await app.invoke('quick', 'clipboard|read_text');
            return text.ok && text.value ? text.value : null;
          },
          { timeout: 90000, interval: 250, what: 'the quick window copied its text' },
        );
        const call = await app.run('quick', 'return window.__e2eEngineCall;');
        assert.ok(call && call.dataurl.startsWith('data:'), 'the quick window ran the local engine');

        // The very bytes the quick window recognised (it reduces pictures first), through stdin.
        const bytes = Buffer.from(call.dataurl.slice(call.dataurl.indexOf(',') + 1), 'base64');
        const cli = await runCli(['--ocr', '--format', 'text', '--lang', call.lang, '-'], { env: profile.env, input: bytes });
        assert.equal(cli.code, 0, cli.stderr);
        assert.equal(cli.stdout, `${copied}\n`);
      });
    }
  });
});
