// Settings read while a page's code is still loading: a window whose page starts for a picture
// (the first capture after a hidden start) needs them the moment it can run, and the host answers
// long before the route's code has loaded. A change that arrives meanwhile wins over the read, as
// it does once the page follows the setting itself.
// Returns a source for mirrorSettings: each key read ahead is handed out once, later reads and the
// change listeners go to `service`.
export function readSettingsAhead(service, keys) {
  const ahead = new Map();
  const known = new Map(); // the values already answered, for the page's first render
  for (const key of keys) {
    const read = service.get(key);
    // A failure is reported by the page that takes the read; a change that came first stands.
    read.then((value) => ahead.has(key) && !known.has(key) && known.set(key, value)).catch(() => {});
    ahead.set(key, read);
  }
  const answered = Promise.allSettled([...ahead.values()]);
  const stop = service.onChange((key, value) => {
    if (!ahead.has(key)) return;
    ahead.set(key, Promise.resolve(value));
    known.set(key, value);
  });
  return {
    get(key) {
      if (!ahead.has(key)) return service.get(key);
      const read = ahead.get(key);
      ahead.delete(key);
      known.delete(key);
      if (ahead.size === 0) stop();
      return read;
    },
    onKeyChange: (key, handler) => service.onKeyChange(key, handler),
    // The values of the keys not yet taken whose reads have answered: {key: value}.
    known: () => Object.fromEntries(known),
    // Settles once every read made ahead has answered.
    answered,
  };
}
