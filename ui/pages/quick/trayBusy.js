// The tray icon animates while any intake of the quick window runs and the setting asks for it.
// Intakes may overlap (a new image does not wait for the run before it), so they are counted and
// the host is told only of changes: the first intake starts the animation, the last one to end
// stops it, and switching the setting off mid-run stops it at once.
export function createTrayBusy(setTrayIcon, { enabled = true, log = console } = {}) {
  let running = 0;
  let on = enabled;
  let shown = false;

  function sync() {
    const next = on && running > 0;
    if (next === shown) return Promise.resolve();
    shown = next;
    return Promise.resolve()
      .then(() => setTrayIcon(next))
      .catch((err) => log.error('set_tray_icon err', err));
  }

  return {
    begin() {
      running += 1;
      return sync();
    },
    end() {
      running = Math.max(0, running - 1);
      return sync();
    },
    setEnabled(value) {
      on = Boolean(value);
      return sync();
    },
  };
}
