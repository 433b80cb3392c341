// The crop view of a board page: "Edit" opens it on an item, confirming stores the cropped area
// as the item's `dataUrl` (status and hash stay) and makes its tile's thumbnail again. The page
// provides itemOf(hash) and updateItem(hash, props).
import { thumbnailImage } from '../scaleImage.js';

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
      if (this.imageCrop) this.replaceThumbnail(this.imageCrop.hash, dataUrl);
      this.closeCrop();
    },
    // The tile shows the cropped picture itself until its thumbnail is made; a thumbnail that
    // comes after another crop is dropped.
    async replaceThumbnail(hash, dataUrl) {
      this.updateItem(hash, { dataUrl, thumbUrl: null });
      const thumbUrl = await thumbnailImage(dataUrl);
      const item = this.itemOf(hash);
      if (thumbUrl && item && item.dataUrl === dataUrl) this.updateItem(hash, { thumbUrl });
    },
    closeCrop() {
      this.isCropImageMode = false;
      this.imageCrop = null;
    },
  },
};
