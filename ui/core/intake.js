// Image intake shared by the recognition pages: paste, drop and web addresses are sorted
// into PDFs, images and addresses and handed to the page's item handler
// ({add, addFile, limit?, page: "home" | "latex" | "excel"}).
import { invoke } from './host.js';
import { get } from './cloud.js';
import { getPageStore } from './pageStore.js';
import { isUrl, nameFromUrl } from './utils.js';

// Items of a clipboard or drop as {kind, type, value}; read synchronously inside the event.
export function collectItems(dataTransfer) {
  const list = dataTransfer && dataTransfer.items ? [...dataTransfer.items] : [];
  return Promise.all(
    list.map((item) => {
      if (item.kind === 'file') return { kind: 'file', type: item.type, value: item.getAsFile() };
      if (item.kind === 'string') {
        return new Promise((resolve) => item.getAsString((value) => resolve({ kind: 'string', type: item.type, value })));
      }
      return null;
    }),
  ).then((items) => items.filter(Boolean));
}

// Web addresses in a text: the text itself when it is one, else the src of each image tag.
function addressesIn(text) {
  if (isUrl(text)) return [text];
  const found = [];
  for (const tag of String(text).match(/<img\b[^>]*>/gi) || []) {
    const src = tag.match(/\ssrc="([^"]*)"/i);
    if (src && isUrl(src[1])) found.push(src[1]);
  }
  return found;
}

export async function dispatchItems(items, handler) {
  const isTable = handler.page === 'excel';
  let files = items
    .filter((i) => i.kind === 'file')
    .map((i) => i.value)
    .filter(Boolean);
  const strings = items.filter((i) => i.kind === 'string').map((i) => i.value);
  if (isTable) files = files.slice(0, 1);

  const pdfs = files.filter((f) => f.type === 'application/pdf');
  if (pdfs.length > 0 && handler.page === 'home') {
    await handler.addFile(pdfs[0]);
    return;
  }

  const images = files.filter((f) => /^image\//.test(f.type));
  if (images.length > 0) {
    if (!isTable && handler.limit && handler.limit(images.length)) return;
    for (const image of images) await handler.addFile(image);
    return;
  }

  let addresses = [...new Set(strings.flatMap(addressesIn))];
  if (isTable) addresses = addresses.slice(0, 1);
  if (addresses.length === 0) return;
  if (!isTable && handler.limit && handler.limit(addresses.length)) return;
  for (const url of addresses) {
    try {
      const file = await fetchImageFile(url);
      if (/^image\//.test(file.type)) await handler.addFile(file);
    } catch (err) {
      console.error('Failed to get image:', err);
    }
  }
}

async function dispatchTransfer(handler, transfer, failureText) {
  try {
    const items = await collectItems(transfer);
    if (items.length === 0) return;
    await dispatchItems(items, handler);
  } catch (err) {
    console.error(failureText, err);
  }
}

// Paste handler of the main window's document: feeds the page that owns paste.
export function handlePaste(event) {
  const store = getPageStore();
  const handler = store && store.state.app.onPasteHandler;
  if (!handler) return Promise.resolve();
  return dispatchTransfer(handler, event.clipboardData, 'Paste handling failed:');
}

export function handleDrop(handler, event) {
  if (!handler) return Promise.resolve();
  return dispatchTransfer(handler, event.dataTransfer, 'Drop handling failed:');
}

export function readFileAsDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve({ name: file.name, size: file.size, dataUrl: reader.result });
    reader.onerror = () => reject(new Error('FileReader failed read dataUrl'));
    reader.readAsDataURL(file);
  });
}

export async function readPathAsDataUrl(path) {
  const dataUrl = await invoke('read_file_dataurl', { file: path });
  return { name: String(path).split('/').pop(), size: dataUrl.length, dataUrl };
}

export async function fetchImageFile(url) {
  const res = await get(url, { responseType: 'blob' });
  if (res.status !== 200) throw new Error('Failed to get url to dataurl');
  const type = res.data.type || '';
  return new File([res.data], nameFromUrl(url, type), { type });
}
