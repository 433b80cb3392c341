// Board items of the recognition pages: creation from an image record, counts, the main
// button's state, and the recognition runs that update one item each.
import { scaleImage, thumbnailImage } from '../scaleImage.js';
import { itemHash } from './itemHash.js';

export const STATUS = Object.freeze({ pending: 'pending', processing: 'processing', solved: 'solved' });

// {name, size, dataUrl, thumbUrl?} -> a pending item: down-scaled JPEG, keyed by the data URL as it
// arrived, with the small picture its tile shows (`thumbUrl`, made from the stored picture unless
// the record brings one; null: the tile shows `dataUrl`). The engine and the result view use
// `dataUrl`.
export async function makeImageItem({ name, dataUrl, thumbUrl }, compress = scaleImage, thumbnail = thumbnailImage) {
  const [small, hash] = await Promise.all([compress(dataUrl), itemHash(dataUrl)]);
  return {
    hash,
    name: String(name ?? ''),
    size: small.length,
    dataUrl: small,
    dataUrlOrigin: small,
    thumbUrl: thumbUrl || (await thumbnail(small)),
    result: {},
    status: STATUS.pending,
    isSuccess: false,
  };
}

// Runs task(item) for every item, at most `limit` at a time; resolves when all have settled.
export async function forEachLimited(items, limit, task) {
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const item = items[next++];
      await task(item);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
}

export function boardCounts(items) {
  let failed = 0;
  let processing = 0;
  for (const item of items) {
    if (!item.isSuccess) failed += 1;
    if (item.status === STATUS.processing) processing += 1;
  }
  return { all: items.length, failed, processing };
}

// "submit" (Begin Convert; inactive on an empty board), "processing" or "result" (Combine Results).
export function mainButtonState({ all, failed, processing }) {
  if (processing > 0) return 'processing';
  if (all > 0 && failed === 0) return 'result';
  return 'submit';
}

// The list a board shows: the manual order when one is set, else by name in `order`.
export function listedItems(store, module, order) {
  const hashList = store.state[module].imagesHashList;
  return hashList.length > 0
    ? store.getters[`${module}/imagesListByHashList`](hashList)
    : store.getters[`${module}/imagesListByOrder`](order);
}

// The hashes of the listed items after dragging the one at `from` to `to`.
export function movedHashes(items, from, to) {
  const hashes = items.map((item) => item.hash);
  const [moved] = hashes.splice(from, 1);
  hashes.splice(to, 0, moved);
  return hashes;
}

// Runs one recognition of an item. update(props) writes into the item; task() resolves the
// result; onError(err) is called for a failure (the page decides whether to show it).
export async function recognizeItem(update, task, onError) {
  update({ status: STATUS.processing });
  try {
    const result = await task();
    update({ result, status: STATUS.solved, isSuccess: true });
    return true;
  } catch (err) {
    onError(err);
    update({ result: {}, status: STATUS.solved, isSuccess: false });
    return false;
  }
}

// Recognises every item that lacks success, all at once. register(count) may register a batch
// and resolve its identifier (or undefined); when it fails nothing is recognised.
export async function recognizeAll(items, register, recognizeOne) {
  const todo = items.filter((item) => !item.isSuccess);
  if (todo.length === 0) return [];
  const batchId = await register(todo.length);
  return Promise.all(todo.map((item) => recognizeOne(item.hash, batchId)));
}
