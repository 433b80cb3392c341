// A small W3C WebDriver client for Debian's WebKitWebDriver, on node's own fetch and
// child_process (nothing to install or download).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';

// The range the kernel hands out for bind(0) and outgoing connections: a port below it is never
// taken by chance between our check and its use, only by a program that asks for it by number.
function automaticPorts() {
  try {
    const [low, high] = fs.readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/).map(Number);
    if (low > 12000) return { low, high };
  } catch {
    // No /proc: any free port will do.
  }
  return null;
}

function listenOn(port) {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

// A free loopback port, held by a listening socket until `release()` (call it right before the
// program that should take the port starts). Chosen below the kernel's automatic range.
export async function holdPort() {
  const range = automaticPorts();
  for (let attempt = 0; attempt < 50; attempt++) {
    const port = range ? 10000 + Math.floor(Math.random() * (range.low - 10000)) : 0;
    try {
      const server = await listenOn(port);
      return {
        port: server.address().port,
        release: () => new Promise((resolve) => server.close(() => resolve())),
      };
    } catch (err) {
      if (err.code !== 'EADDRINUSE' && err.code !== 'EACCES') throw err;
    }
  }
  throw new Error('no free port found');
}

// A free loopback port (held only while it is chosen).
export async function freePort() {
  const held = await holdPort();
  await held.release();
  return held.port;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls fn until it returns a truthy value; throws the last error or a time-out.
export async function waitFor(fn, { timeout = 10000, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      const value = await fn();
      if (value) return value;
    } catch (err) {
      last = err;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

// What the host printed that explains a failed command: a sanitizer's report whenever there is one
// (the host's standard error goes to its driver's), and the last lines before a session that ended.
function hostReport(stderr, error) {
  const report = stderr.search(/ERROR: \w+Sanitizer|runtime error:/);
  if (report >= 0) return `\nthe host reported:\n${stderr.slice(report, report + 6000)}`;
  if (error !== 'invalid session id') return '';
  return `\nthe host's last output:\n${stderr.trimEnd().split('\n').slice(-20).join('\n')}`;
}

export class WebDriverError extends Error {
  constructor(error, message) {
    super(`${error}: ${message}`);
    this.error = error;
  }
}

// Process ids whose parent is `pid` (Linux /proc).
export function childPids(pid) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The command name may hold blanks and parentheses; the fields after its last ")" are fixed.
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) found.push(Number(entry));
    } catch {
      // The process ended while the list was read.
    }
  }
  return found;
}

// Process ids of every process below `pid`: its children, theirs, and so on.
export function descendantPids(pid) {
  const found = [];
  const queue = [pid];
  while (queue.length) {
    for (const child of childPids(queue.shift())) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// Gives the processes 5 s to leave on their own (the host quits when its driver goes), then
// ends them with SIGKILL.
async function endProcesses(pids) {
  const deadline = Date.now() + 5000;
  while (pids.some(alive) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  for (const pid of pids.filter(alive)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
  }
}

// One WebKitWebDriver process; `env` is what the browser it starts inherits.
export class Driver {
  // A port taken by another program between the choice and the driver's bind makes the driver
  // exit at once: it is started again on another port.
  static async start(env) {
    let lastError;
    for (let attempt = 0; attempt < 3; attempt++) {
      const held = await holdPort();
      await held.release();
      const proc = spawn('WebKitWebDriver', [`--port=${held.port}`], {
        env,
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      let stderr = '';
      proc.stderr.on('data', (d) => {
        stderr += d;
      });
      const driver = new Driver(held.port, proc, () => stderr);
      try {
        await waitFor(
          () => {
            if (proc.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${stderr}`);
            return driver.request('GET', '/status').then(() => true);
          },
          { timeout: 10000, what: 'WebKitWebDriver' },
        );
        return driver;
      } catch (err) {
        lastError = err;
        await driver.stop();
      }
    }
    throw lastError;
  }

  constructor(port, proc, stderr) {
    this.base = `http://127.0.0.1:${port}`;
    this.proc = proc;
    this.stderr = stderr;
  }

  async request(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) {
      const { error, message } = json.value;
      throw new WebDriverError(error, `${message}${hostReport(this.stderr(), error)}`);
    }
    return json.value;
  }

  async newSession(binary, args) {
    const value = await this.request('POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } },
      },
    });
    return new Session(this, value.sessionId, value.capabilities);
  }

  // Stops the driver and the browser it started: a host that outlives its driver (left
  // orphaned when the session ended badly) would still own the tray and the bus names, and
  // answer for the next test file.
  async stop() {
    const browsers = this.proc.exitCode === null ? childPids(this.proc.pid) : [];
    if (this.proc.exitCode === null) {
      this.proc.kill('SIGTERM');
      await new Promise((r) => this.proc.once('exit', r));
    }
    await endProcesses(browsers);
  }
}

export class Session {
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
  }

  cmd(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  handles() {
    return this.cmd('GET', '/window/handles');
  }

  switchTo(handle) {
    return this.cmd('POST', '/window', { handle });
  }

  url() {
    return this.cmd('GET', '/url');
  }

  rect() {
    return this.cmd('GET', '/window/rect');
  }

  setRect(rect) {
    return this.cmd('POST', '/window/rect', rect);
  }

  execute(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  // The script's last argument is the callback that ends it.
  executeAsync(script, args = []) {
    return this.cmd('POST', '/execute/async', { script, args });
  }

  setScriptTimeout(ms) {
    return this.cmd('POST', '/timeouts', { script: ms });
  }

  async delete() {
    await this.cmd('DELETE', '');
  }
}
