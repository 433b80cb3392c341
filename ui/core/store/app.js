// Window-wide page state: sidebar, screen mask, the account re-check guard and the paste owner.
export default {
  namespaced: true,
  state: () => ({
    isSidebarShow: false,
    isScreenMaskShow: false,
    isUserChecked: false,
    onPasteHandler: null,
  }),
  mutations: {
    showScreenMask(state) {
      state.isScreenMaskShow = true;
    },
    hideScreenMask(state) {
      state.isScreenMaskShow = false;
    },
    setSidebarShow(state, flag) {
      state.isSidebarShow = Boolean(flag);
    },
    setUserChecked(state, flag) {
      state.isUserChecked = Boolean(flag);
    },
    setOnPasteHandler(state, handler) {
      state.onPasteHandler = handler || null;
    },
  },
};
