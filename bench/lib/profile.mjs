// A fresh user profile for one start of the application: its own XDG folders under `work` and a
// settings.json with `settings`. Returns the environment to start the host with and its log file.
import fs from 'node:fs';
import path from 'node:path';

export function freshProfile(work, settings) {
  const dir = fs.mkdtempSync(path.join(work, 'profile-'));
  const env = { ...process.env };
  for (const v of ['DATA', 'CONFIG', 'STATE', 'CACHE']) env[`XDG_${v}_HOME`] = path.join(dir, v.toLowerCase());
  env.XDG_RUNTIME_DIR = path.join(dir, 'runtime');
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  const dataDir = path.join(env.XDG_DATA_HOME, 'com.quorv.vextralmac');
  fs.mkdirSync(dataDir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, 'settings.json'), JSON.stringify(settings));
  const log = path.join(env.XDG_STATE_HOME, 'com.quorv.vextralmac', 'VextralDesktop.log');
  return { env, log };
}
