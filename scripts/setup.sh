#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12: the missing Debian packages of
# scripts/apt-packages.txt (Debian's nodejs and npm only when no node is present) and the
# page application's npm packages (npm ci).
set -euo pipefail
cd "$(dirname "$0")/.."

want=()
while read -r pkg; do
  pkg="${pkg%%#*}"; pkg="${pkg//[[:space:]]/}"
  [ -n "$pkg" ] || continue
  if [ "$pkg" = nodejs ] || [ "$pkg" = npm ]; then
    command -v node >/dev/null 2>&1 && continue
  fi
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || want+=("$pkg")
done < scripts/apt-packages.txt

if [ ${#want[@]} -gt 0 ]; then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "setup: installing ${#want[@]} Debian packages: ${want[*]}"
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 \
    install -y -qq --no-install-recommends "${want[@]}"
fi

# npm ci only when the lock file changed since the last install.
stamp=ui/node_modules/.vextral-lock
if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
  (cd ui && npm ci --no-audit --no-fund)
  cp ui/package-lock.json "$stamp"
fi
