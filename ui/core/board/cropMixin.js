// The crop view of a board page: "Edit" opens it on an item, confirming stores the cropped area
// as the item's `dataUrl` (status and hash stay). The page provides itemOf(hash) and
// updateItem(hash, props).
export const cropMixin = {
  data: () => ({ isCropImageMode: false, imageCrop: null }),
  methods: {
    openCrop(hash) {
      const item = this.itemOf(hash);
      if (!item) return;
      this.imageCrop = item;
      this.isCropImageMode = true;
    },
    confirmCrop(dataUrl) {
      if (this.imageCrop) this.updateItem(this.imageCrop.hash, { dataUrl });
      this.closeCrop();
    },
    closeCrop() {
      this.isCropImageMode = false;
      this.imageCrop = null;
    },
  },
};
