#!/bin/sh
# The end-to-end tests in a real Wayland session: a headless sway with the desktop portals
# (session.sh), the real host driven through WebKitWebDriver.
#   e2e/wayland/run.sh [BINARY] [test-file-filter...]
# VEXTRAL_WL_SCRIPT=path/to/script.mjs runs that node script (with the other arguments) in the
# session instead of the tests; its folder is copied beside the tests (bench/wayland uses this).
# sway refuses to run as root. As root this creates the unprivileged user $VEXTRAL_WL_USER
# (default vextral-e2e) when it is missing, copies the host, its engine and the tests into a
# temporary folder of that user's (the checkout may lie where the user cannot read) and runs the
# session as that user. Nothing else is created or removed; the temporary folder goes at the end.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
e2e="$(dirname "$here")"
binary="${1:-${VEXTRAL_BINARY:-$e2e/../build/debug/bin/vextral-desktop}}"
[ $# -gt 0 ] && shift
[ -x "$binary" ] || { echo "wayland e2e: no host at $binary (make debug first)" >&2; exit 1; }
bindir="$(cd "$(dirname "$binary")" && pwd)"
out="${VEXTRAL_E2E_OUT:-$e2e/../build/e2e-out}/wayland"
mkdir -p "$out"

work="$(mktemp -d "${TMPDIR:-/tmp}/vextral-wl.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The launcher with what it finds beside itself (the host, the engine and its networks), and the
# tests.
mkdir -p "$work/bin" "$work/e2e" "$work/out" "$work/tmp"
cp "$binary" "$work/bin/vextral-desktop"
for extra in vextral-desktop-host ocr ppocr; do
  if [ -e "$bindir/$extra" ]; then cp -r "$bindir/$extra" "$work/bin/"; fi
done
cp -r "$e2e/lib" "$e2e/wayland" "$e2e/fixtures" "$e2e/ubsan.supp" "$e2e/run.mjs" "$work/e2e/"
main="$work/e2e/run.mjs"
if [ -n "${VEXTRAL_WL_SCRIPT:-}" ]; then
  cp -r "$(dirname "$VEXTRAL_WL_SCRIPT")" "$work/script"
  main="$work/script/$(basename "$VEXTRAL_WL_SCRIPT")"
fi
chmod -R a+rX "$work"

as_user=""
if [ "$(id -u)" -eq 0 ]; then
  user="${VEXTRAL_WL_USER:-vextral-e2e}"
  if ! id "$user" >/dev/null 2>&1; then
    echo "wayland e2e: creating the user $user (sway does not run as root)"
    useradd --create-home --shell /bin/sh --comment "Vextral Wayland tests" "$user"
  fi
  chown -R "$user:" "$work"
  as_user="runuser -u $user --"
  HOME="$(getent passwd "$user" | cut -d: -f6)"
  USER="$user"
fi

# The wlroots portal backend writes every capture to /tmp/out.png, and every run of this suite
# on the machine is the same user: two runs at once take or delete each other's picture. One run
# at a time; a waiting run gives up after 15 minutes.
lock=/tmp/vextral-e2e-wayland.lock
[ -e "$lock" ] || (umask 000 && : >"$lock") 2>/dev/null || true
exec 9<"$lock"
flock -w 900 9 || { echo "wayland e2e: another run held $lock for 15 minutes" >&2; exit 1; }

status=0
# A clean environment: only what the session and the tests need from ours.
9<&- $as_user env -i HOME="$HOME" USER="${USER:-$(id -un)}" PATH="$PATH" LANG="${LANG:-C.UTF-8}" \
  VEXTRAL_BINARY="$work/bin/vextral-desktop" VEXTRAL_E2E_OUT="$work/out" \
  TMPDIR="$work/tmp" VEXTRAL_E2E_TESTS="$work/e2e/wayland/tests" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-suppressions=$work/e2e/ubsan.supp:print_stacktrace=1}" \
  timeout --kill-after=10 "${E2E_TIMEOUT:-600}" \
  "$work/e2e/wayland/session.sh" node --test-reporter=spec "$main" "$@" ||
  status=$?
cp -r "$work/out/." "$out/" 2>/dev/null || true
exit $status
