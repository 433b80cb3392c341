// A kept-alive board page owns paste while it is shown: its item handler (`this.itemHandler`,
// set when the page is created) is registered each time it becomes visible, with the document
// focused, and released when it is hidden.
export const pasteOwnerMixin = {
  activated() {
    this.$store.commit('app/setOnPasteHandler', this.itemHandler);
    if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
    document.body.focus();
  },
  deactivated() {
    if (this.$store.state.app.onPasteHandler === this.itemHandler) this.$store.commit('app/setOnPasteHandler', null);
  },
};
