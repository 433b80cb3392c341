// Opens one of the configured web addresses (help, feedback, the local service's API document)
// in the browser; a missing address or a failure is only logged.
import { shell } from '../../core/host.js';
import { getConfig } from '../../core/config.js';

export async function openConfigured(name) {
  try {
    const url = (await getConfig())[name];
    if (url) await shell.open(url);
  } catch (err) {
    console.error(`open ${name} err`, err);
  }
}
