// Settings read while a page's code is still loading: a window whose page starts for a picture
// (the first capture after a hidden start) needs them the moment it can run, and the host answers
// long before the route's code has loaded. A change that arrives meanwhile wins over the read, as
// it does once the page follows the setting itself.
// Returns a source for mirrorSettings: each key read ahead is handed out once, later reads and the
// change listeners go to `service`.
export function readSettingsAhead(service, keys) {
  const ahead = new Map();
  for (const key of keys) {
    const read = service.get(key);
    read.catch(() => {}); // reported by the page that takes it
    ahead.set(key, read);
  }
  const stop = service.onChange((key, value) => {
    if (ahead.has(key)) ahead.set(key, Promise.resolve(value));
  });
  return {
    get(key) {
      if (!ahead.has(key)) return service.get(key);
      const read = ahead.get(key);
      ahead.delete(key);
      if (ahead.size === 0) stop();
      return read;
    },
    onKeyChange: (key, handler) => service.onKeyChange(key, handler),
  };
}
