// Export through the host's save dialog and `save_file_b64`.
import { invoke } from '../host.js';
import { pageDialog } from '../services.js';
import { bytesToBase64 } from '../bytes.js';

export const textToBase64 = (text) => bytesToBase64(new TextEncoder().encode(String(text)));

// Asks where to save `defaultPath` (one filter for `extension`) and writes the Base64 content
// there. Resolves the chosen path, or null when the user cancelled; write failures reject.
export async function saveExport({ defaultPath, extension, b64 }) {
  const file = await pageDialog.save({ defaultPath, filters: [{ name: '*', extensions: [extension] }] });
  if (!file) return null;
  await invoke('save_file_b64', { file, b64 });
  return file;
}
