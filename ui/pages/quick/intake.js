// How images reach the quick window from the clipboard and from drops: only the first
// clipboard item counts, and text items may carry an image address or an image data URL.
import { fetchImageFile } from '../../core/intake.js';
import { isImageDataUrl, isUrl, makeImageName, unescapeHtml } from '../../core/utils.js';

export const ACCEPTED_TYPES = ['image/jpeg', 'image/png', 'image/gif', 'image/bmp', 'image/svg+xml'];
export const OPEN_EXTENSIONS = ['jpg', 'jpeg', 'png', 'gif', 'bmp', 'svg'];

// A text that names an image: an address is downloaded, an image data URL taken as it is.
async function fromText(text, prefix, fetchImage) {
  if (isUrl(text)) {
    const file = await fetchImage(text);
    return { name: file.name, file };
  }
  if (isImageDataUrl(text)) return { name: makeImageName(prefix, text), dataUrl: text };
  return null;
}

const extensionOf = (name) => {
  const text = String(name || '');
  return text.includes('.') ? text.slice(text.lastIndexOf('.') + 1) : '';
};

// item: {kind, type, value} as collectItems gives it -> {name, file} | {name, dataUrl} | null.
// A failed download rejects; the caller only logs it.
export async function imageFromPasteItem(item, fetchImage = fetchImageFile) {
  if (!item) return null;
  if (item.kind === 'string' && item.type === 'text/plain') {
    return fromText(String(item.value), 'paste_plain', fetchImage);
  }
  if (item.kind === 'string' && item.type === 'text/html') {
    const src = String(item.value).match(/<img\b[^>]*?\ssrc\s*=\s*(?:"([^"]*)"|'([^']*)')/i);
    return src ? fromText(unescapeHtml(src[1] ?? src[2]), 'paste_html', fetchImage) : null;
  }
  if (item.kind === 'file' && String(item.type).includes('image') && item.value) {
    // The generated name takes the extension of the pasted file's own name (png when it has none).
    const extension = extensionOf(item.value.name) || 'png';
    return { name: makeImageName('paste_image', `data:image/${extension};`), file: item.value };
  }
  return null;
}

// The first dropped file of an accepted type, or null.
export function firstAcceptedFile(files) {
  return [...(files || [])].find((file) => ACCEPTED_TYPES.includes(file.type)) || null;
}

// Control+O (Command+O on macOS) without other modifiers opens the file dialog.
export function isOpenShortcut(event, mac = false) {
  const primary = mac ? Boolean(event.metaKey && !event.ctrlKey) : Boolean(event.ctrlKey && !event.metaKey);
  return primary && !event.shiftKey && !event.altKey && String(event.key).toLowerCase() === 'o';
}
