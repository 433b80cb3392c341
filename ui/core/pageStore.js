// The page store of this window, set once by the bootstrap, for services that live
// outside components (account re-check guard, paste owner).
let current = null;

export function setPageStore(store) {
  current = store;
}

export function getPageStore() {
  return current;
}
