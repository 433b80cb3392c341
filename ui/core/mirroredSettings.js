// Settings a page follows: each field takes the store's value once it answers and every
// later change; `fallback` stands while the store has nothing. A change that arrives before the
// first read answers wins over that read.
// mirrored: { field: [settingsKey, fallback] }. Returns { ready, stop }.
export function mirrorSettings(vm, mirrored) {
  const stops = [];
  const follow = async (field, key, fallback) => {
    let changed = false;
    stops.push(
      vm.$settings.onKeyChange(key, (value) => {
        changed = true;
        vm[field] = value ?? fallback;
      }),
    );
    try {
      const value = await vm.$settings.get(key);
      if (!changed) vm[field] = value ?? fallback;
    } catch (err) {
      console.error(`settings get ${key} err`, err);
    }
  };
  const ready = Promise.all(Object.entries(mirrored).map(([field, [key, fallback]]) => follow(field, key, fallback)));
  return { ready, stop: () => stops.forEach((stop) => stop()) };
}
