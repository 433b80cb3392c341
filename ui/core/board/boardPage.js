// Wiring of a board page over an image-list store module ("ocr" or "latex"): the listed items,
// counts and main-button state, ordering, the item handler that paste, drop and the file dialog
// feed, and the paste ownership while the page is shown.
import { boardCounts, listedItems, mainButtonState, makeImageItem, STATUS } from './items.js';
import { readFileAsDataUrl } from '../intake.js';
import { pasteOwnerMixin } from './pasteOwner.js';

// A stored item made from an image record (down-scaled, hashed; `compress` replaces the
// down-scaling); null, logged, when the picture cannot be read. Board pages only log these failures.
export async function itemFromRecord(record, compress) {
  try {
    return await makeImageItem(record, compress);
  } catch (err) {
    console.error('compressImage err', err);
    return null;
  }
}

// The image record of a dropped or pasted file; null, logged, when it cannot be read.
export async function recordFromFile(file) {
  try {
    return await readFileAsDataUrl(file);
  } catch (err) {
    console.error('addFileToImages failed', err);
    return null;
  }
}

// module: store module name; group: message group; limit: most items (0 for none);
// page: the item handler's page name ("home", "latex").
export function boardPageMixin({ module, group, limit, page }) {
  return {
    mixins: [pasteOwnerMixin],
    data: () => ({ listOrder: 'asc', boardGroup: group }),
    computed: {
      imagesList() {
        return listedItems(this.$store, module, this.listOrder);
      },
      imagesCounts() {
        return boardCounts(this.imagesList);
      },
      mainButtonState() {
        return mainButtonState(this.imagesCounts);
      },
    },
    created() {
      this.itemHandler = {
        add: (record) => this.addImageRecord(record),
        addFile: (file) => this.addFile(file),
        limit: (count) => this.limitReached(count),
        page,
      };
    },
    methods: {
      commitItems(mutation, payload) {
        this.$store.commit(`${module}/${mutation}`, payload);
      },
      itemOf(hash) {
        return this.$store.state[module].images[hash];
      },
      updateItem(hash, props) {
        this.commitItems('updateImage', { hash, props });
      },
      // True, after telling the user, when adding `count` items would pass the limit.
      limitReached(count) {
        if (!limit || this.imagesCounts.all + count <= limit) return false;
        this.$dialog.message(this.$t(`${group}.error_size`)).catch(() => {});
        return true;
      },
      // What the item handler's `add` does; a page with more kinds of records overrides it.
      addImageRecord(record) {
        return this.addPicture(record);
      },
      // Down-scales (or `compress`es) and stores an image record; the same picture twice is one item.
      async addPicture(record, compress = undefined) {
        const item = await itemFromRecord(record, compress);
        if (item) this.commitItems('addImage', item);
      },
      async addFile(file) {
        const record = await recordFromFile(file);
        if (record) await this.itemHandler.add(record);
      },
      orderBy(order) {
        this.commitItems('updateHashList', []);
        this.listOrder = order;
      },
      onSorted(hashes) {
        this.commitItems('updateHashList', hashes);
      },
      removeItem(hash) {
        this.commitItems('removeImage', hash);
      },
      removeAll() {
        this.commitItems('removeAllImages');
      },
      reprocess(hash) {
        this.updateItem(hash, { status: STATUS.pending, result: {}, isSuccess: false });
      },
      // The neighbours of an item in the listed order.
      neighbours(hash) {
        const list = this.imagesList;
        const at = list.findIndex((item) => item.hash === hash);
        return { prev: at > 0 ? list[at - 1] : null, next: at >= 0 && at < list.length - 1 ? list[at + 1] : null };
      },
    },
  };
}
