// The stand-in cloud services (tools/standin) for tests of the real application. The build's
// configuration points the host at fixed loopback ports, so one stand-in at a time may run on a
// machine: it starts under flock and waits for any other test run's stand-in to end.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binary } from './app.mjs';

const LOCK = path.join(os.tmpdir(), 'vextral-e2e-standin.lock');
export const PASSWORD = 'e2e standin password';
export const USER = 'user@e2e.test';
export const LIMITED_USER = 'limited@e2e.test';

// The cloud and engine ports of the build next to the host binary.
function configuredPorts() {
  const header = fs.readFileSync(path.resolve(path.dirname(binary), '../generated/build_config.h'), 'utf8');
  const api = header.match(/kApiBase = "http:\/\/([^:/"]+):(\d+)\//);
  const table = header.match(/kTableHost = "([^:"]+):(\d+)"/);
  if (!api || !table) throw new Error('the build configuration does not point at a loopback stand-in');
  return { host: api[1], api: Number(api[2]), engines: Number(table[2]) };
}

export class StandIn {
  // Starts the stand-in with two accounts: USER, and LIMITED_USER whose tickets are refused
  // with reason "limited". Resolves once it listens.
  static async start() {
    const bin = path.join(path.dirname(binary), 'vextral-standin');
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vextral-e2e-standin-'));
    const entry = (user, limited) => ({
      ...JSON.parse(execFileSync(bin, ['hash-password', user], { input: `${PASSWORD}\n` })),
      limited,
    });
    const accounts = path.join(dir, 'accounts.json');
    fs.writeFileSync(accounts, JSON.stringify({ accounts: [entry(USER, false), entry(LIMITED_USER, true)] }));
    const ports = configuredPorts();
    // The shell takes the lock on a descriptor and becomes the stand-in, which holds it until it ends.
    const child = spawn(
      'sh',
      ['-c', 'exec 9>"$0"; flock -w 240 9 || exit 75; exec "$@"', LOCK, bin, '--accounts', accounts,
        '--host', ports.host, '--api-port', String(ports.api), '--engine-port', String(ports.engines), '--lang', 'en-US'],
      { stdio: ['ignore', 'pipe', 'pipe'] },
    );
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    await new Promise((resolve, reject) => {
      child.stdout.once('data', resolve);
      child.once('exit', (code) => reject(new Error(`stand-in exited with ${code}: ${stderr}`)));
    });
    return new StandIn(child, dir, `http://${ports.host}:${ports.api}`);
  }

  constructor(child, dir, origin) {
    this.child = child;
    this.dir = dir;
    this.origin = origin;
  }

  // Test controls: "fail" {engine, code, status?}, "canned" {engine, result}, "text-engine" {engine}.
  async control(name, body) {
    const reply = await fetch(`${this.origin}/standin/${name}`, { method: 'POST', body: JSON.stringify(body) });
    if (!reply.ok) throw new Error(`stand-in control ${name} answered ${reply.status}`);
  }

  async stop() {
    if (this.child.exitCode === null) {
      const exited = new Promise((resolve) => this.child.once('exit', resolve));
      this.child.kill('SIGTERM');
      await exited;
    }
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

// Signs in through the main window's bridge as the login page does (a signed body sent by the
// host) and stores the token, so every later request of the pages carries it.
export async function signIn(app, username) {
  const config = await app.invoke('main', 'app|config');
  const signed = await app.invoke('main', 'make_signature', {
    json: JSON.stringify({ username, password: PASSWORD, type: 'email', token: '' }),
  });
  const reply = await app.invoke('main', 'http|fetch', {
    method: 'POST',
    url: `${config.value.apiBase}user/login`,
    headers: { 'Content-Type': 'application/json' },
    body: { type: 'text', payload: signed.value },
  });
  const envelope = reply.ok && reply.value.data;
  if (!envelope || envelope.code !== 1) throw new Error(`sign-in failed: ${JSON.stringify(reply)}`);
  const stored = await app.invoke('main', 'store|set', { key: 'token', value: envelope.data.token });
  if (!stored.ok) throw new Error(stored.error);
  return envelope.data.token;
}
