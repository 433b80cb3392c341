// Settings a page follows: each field takes the store's value once it answers and every
// later change; `fallback` stands while the store has nothing. A change that arrives before the
// first read answers wins over that read.
// mirrored: { field: [settingsKey, fallback] }; source: where the values come from (the page's
// settings service, or what readSettingsAhead gives: values it already knows are set at once, so
// that a page's first render shows them and need not render again). Returns { ready, stop }.
export function mirrorSettings(vm, mirrored, source = vm.$settings) {
  const stops = [];
  const known = source.known ? source.known() : {};
  for (const [field, [key, fallback]] of Object.entries(mirrored)) {
    if (key in known) vm[field] = known[key] ?? fallback;
  }
  const follow = async (field, key, fallback) => {
    let changed = false;
    stops.push(
      source.onKeyChange(key, (value) => {
        changed = true;
        vm[field] = value ?? fallback;
      }),
    );
    try {
      const value = await source.get(key);
      if (!changed) vm[field] = value ?? fallback;
    } catch (err) {
      console.error(`settings get ${key} err`, err);
    }
  };
  const ready = Promise.all(Object.entries(mirrored).map(([field, [key, fallback]]) => follow(field, key, fallback)));
  return { ready, stop: () => stops.forEach((stop) => stop()) };
}
