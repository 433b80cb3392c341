#!/bin/sh
# Checks a built .deb the way Debian and a user would meet it: control fields, the exact file
# list, permissions, lintian, the AppStream and desktop-entry validators, and then the installed
# layout itself (unpacked into a temporary root): the command line without a display, the engine
# and its models found from the host's own place, and the end-to-end test of the command line run
# against the unpacked host (it drives the quick window offline, so pages, engine and models of
# the installed layout all take part).
# Usage: packaging/check-package.sh PACKAGE.deb   (E2E=0 skips the end-to-end part)
set -eu
deb="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
root_dir="$(cd "$here/.." && pwd)"
fail() { echo "check-package: $*" >&2; exit 1; }
field() { dpkg-deb --field "$deb" "$1"; }

# --- control fields ---------------------------------------------------------------------------
version="$(sed -n 's/^project(vextral VERSION \([0-9.]*\).*/\1/p' "$root_dir/CMakeLists.txt")"
[ "$(field Package)" = vextral-desktop ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project is $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
field Maintainer | grep -Eq '^[^<]+ <[^@ ]+@[^> ]+>$' || fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[ -n "$(field Installed-Size)" ] || fail "no Installed-Size"
depends="$(field Depends)"
for lib in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libjavascriptcoregtk-4.1-0 libtesseract5 \
           libopencv-dnn406 libxlsxwriter4 tesseract-ocr-eng; do
  echo "$depends" | tr ',' '\n' | grep -Eq "^ *$lib( |$)" || fail "Depends lacks $lib: $depends"
done
field Recommends | tr ',' '\n' | grep -Eq '^ *wl-clipboard$' ||
  fail "Recommends lacks wl-clipboard (the copies on Wayland): $(field Recommends)"
# The changelog's newest entry names this version.
changelog_version="$(sed -n '1s/^vextral-desktop (\([^)]*\)).*/\1/p' "$here/changelog")"
[ "$changelog_version" = "$version" ] || fail "packaging/changelog starts with $changelog_version, not $version"

# --- files ----------------------------------------------------------------------------------
listing="$(dpkg-deb --contents "$deb")"
actual="$(echo "$listing" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort)"
expected="$(grep -v '^#' "$here/package-files.txt" | sort)"
if [ "$actual" != "$expected" ]; then
  echo "$expected" > /tmp/check-package-expected.$$
  echo "$actual" | diff -u /tmp/check-package-expected.$$ - >&2 || true
  rm -f /tmp/check-package-expected.$$
  fail "the file list differs from packaging/package-files.txt (above: - expected, + built)"
fi
echo "$listing" | awk '$2 != "root/root" {print; bad=1} END {exit bad}' || fail "files not owned by root"
echo "$listing" | awk '
  $1 ~ /^d/ && $1 != "drwxr-xr-x" {print; bad=1}
  $1 ~ /^-/ && $6 ~ /^\.\/usr\/(bin|lib\/vextral-desktop)\// && $1 != "-rwxr-xr-x" {print; bad=1}
  $1 ~ /^-/ && $6 !~ /^\.\/usr\/(bin|lib\/vextral-desktop)\// && $1 != "-rw-r--r--" {print; bad=1}
  END {exit bad}' || fail "unexpected permissions (above)"

# --- Debian's and freedesktop's checkers ------------------------------------------------------
# Errors and warnings fail; the overrides in packaging/lintian-overrides say why a tag stays.
lintian --fail-on error,warning "$deb" ||
  fail "lintian reports errors or warnings"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/root"
appstreamcli validate --no-net "$tmp/root/usr/share/metainfo/com.quorv.vextral.metainfo.xml" ||
  fail "appstreamcli validate"
desktop-file-validate "$tmp/root/usr/share/applications/vextral-desktop.desktop" ||
  fail "desktop-file-validate"

# --- the installed layout -------------------------------------------------------------------
host="$tmp/root/usr/bin/vextral-desktop"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
unset VEXTRAL_OCR_PATH VEXTRAL_OCR_NETWORKS
env -u DISPLAY -u WAYLAND_DISPLAY "$host" --help > "$tmp/help" || fail "--help without a display"
grep -q '^Usage: vextral-desktop' "$tmp/help" || fail "--help prints no usage"
[ "$("$host" --version)" = "vextral-desktop (Vextral Desktop) $version" ] || fail "--version"
status=0; "$host" --no-such-option 2> "$tmp/err" || status=$?
[ "$status" = 2 ] && grep -q -- "--help" "$tmp/err" || fail "an unknown option gives status $status"
# The launcher hands --capture and --show on without loading GTK or WebKitGTK.
! ldd "$host" | grep -E 'lib(gtk|webkit|javascriptcore)' || fail "the launcher loads desktop libraries"
zcat "$tmp/root/usr/share/man/man1/vextral-desktop.1.gz" | grep -q -- '--format' || fail "the manual page lacks --format"

# The engine beside the installed host is ours (found in /usr/lib/vextral-desktop) ...
english="$root_dir/tests/engine/fixtures/english.png"
"$host" --ocr --lang en-US --format text "$english" > "$tmp/english.txt" || fail "--ocr on $english"
grep -q '[A-Za-z]\{4,\}' "$tmp/english.txt" || fail "--ocr read no words: $(cat "$tmp/english.txt")"
# ... and it finds its models in /usr/share/vextral-desktop: the Chinese networks read the picture,
# which Tesseract alone reads differently.
chinese="$root_dir/tests/engine/fixtures/simplified.png"
with="$("$host" --ocr --lang zh-Hans "$chinese")" || fail "--ocr on $chinese"
without="$(VEXTRAL_OCR_NETWORKS=off "$host" --ocr --lang zh-Hans "$chinese")"
[ "$with" != "$without" ] || fail "the installed engine did not find its network models"

if [ "${E2E:-1}" != 0 ]; then
  "$root_dir/e2e/run.sh" "$host" command_line || fail "end-to-end tests of the installed host"
fi
echo "check-package: $deb is fine"
