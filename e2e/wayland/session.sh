#!/bin/sh
# The unprivileged user's side of the Wayland suite: a private runtime folder and session bus,
# pipewire, a headless sway, the desktop portals, then COMMAND... inside that session.
#   session.sh COMMAND...
set -eu
here="$(cd "$(dirname "$0")" && pwd)"

if [ "${VEXTRAL_WL_INNER:-}" != 1 ]; then
  runtime="$(mktemp -d "${TMPDIR:-/tmp}/vextral-wl-run.XXXXXX")"
  chmod 700 "$runtime"
  trap 'rm -rf "$runtime"' EXIT
  mkdir -p "$runtime/log"
  export XDG_RUNTIME_DIR="$runtime" VEXTRAL_WL_INNER=1
  # No X display: everything here speaks Wayland, and X-only tools must not be reached.
  unset DISPLAY WAYLAND_DISPLAY
  # The bus and the services it starts write to a log; the tests' own output goes to fd 3.
  status=0
  dbus-run-session -- "$0" "$@" 3>&2 2>"$runtime/bus.log" || status=$?
  if [ -n "${VEXTRAL_E2E_OUT:-}" ]; then
    mkdir -p "$VEXTRAL_E2E_OUT/session-logs"
    cp "$runtime/bus.log" "$runtime"/log/* "$VEXTRAL_E2E_OUT/session-logs/" 2>/dev/null || true
  fi
  exit $status
fi

log="$XDG_RUNTIME_DIR/log"
# The wlroots portal backend always writes /tmp/out.png: one left by another user makes every
# portal capture fail.
if [ -e /tmp/out.png ] && [ ! -w /tmp/out.png ]; then
  echo "session: /tmp/out.png belongs to another user and the portal cannot replace it: remove it" >&3
  exit 1
fi
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# The stand-in region chooser comes first on PATH, for us and for the portal backend.
export PATH="$here/bin:$PATH"
export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
# Software rendering in the web views; no accessibility bus.
export GDK_BACKEND=wayland LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1

pipewire >"$log/pipewire" 2>&1 &
pids="$pids $!"

# The wallpaper holds the text that the stand-in region (0,0 900x500) captures; every window
# floats at the right (x = 960), clear of that region.
cat >"$XDG_RUNTIME_DIR/sway.conf" <<CONF
output HEADLESS-1 resolution 1920x1200 bg $here/../fixtures/wayland_wallpaper.png fill
default_border none
default_floating_border none
for_window [title=".*"] floating enable, move absolute position 960 0
CONF
sway -c "$XDG_RUNTIME_DIR/sway.conf" >"$log/sway" 2>&1 &
pids="$pids $!"
i=0
until [ -S "$XDG_RUNTIME_DIR/wayland-1" ] || [ -S "$XDG_RUNTIME_DIR/wayland-0" ]; do
  i=$((i + 1))
  if [ $i -gt 100 ]; then echo "session: sway did not start" >&3; cat "$log/sway" >&3; exit 1; fi
  sleep 0.1
done
for s in "$XDG_RUNTIME_DIR"/wayland-*; do
  case "$s" in *.lock) ;; *) export WAYLAND_DISPLAY="$(basename "$s")" ;; esac
done
export SWAYSOCK="$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n 1)"

export VEXTRAL_WL_STATE="$XDG_RUNTIME_DIR/state"
mkdir -p "$VEXTRAL_WL_STATE"

# The portals are started by the bus on first use, with this environment.
dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE PATH \
  XDG_RUNTIME_DIR SWAYSOCK VEXTRAL_WL_STATE

# A desktop session has its portal running by the time the user captures; started on first use,
# it can take many seconds to answer on a busy machine, and the host then takes it for missing.
# Start it now and wait until its Screenshot interface answers (at most about two minutes).
i=0
until gdbus call --session --timeout 10 --dest org.freedesktop.portal.Desktop \
  --object-path /org/freedesktop/portal/desktop --method org.freedesktop.DBus.Properties.Get \
  org.freedesktop.portal.Screenshot version >/dev/null 2>&1; do
  i=$((i + 1))
  if [ $i -ge 12 ]; then
    echo "session: the Screenshot portal does not answer" >&3
    break
  fi
  sleep 1
done

"$@" 2>&3
