#!/bin/sh
# The README's two commands on a machine that has nothing but this checkout (a minimal Debian 12
# has no make): installs Debian's make when it is missing, then runs make with the arguments.
#   ./make.sh run     build and start the application
#   ./make.sh test    build and run every test (what CI runs)
set -eu
cd "$(dirname "$0")"
if ! command -v make >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    as_root=""
  elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
  else
    echo "make.sh: make is missing and installing it needs root: run this as root, or install sudo" >&2
    exit 1
  fi
  echo "make.sh: installing make"
  $as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
    install -y -qq --no-install-recommends make
fi
exec make "$@"
