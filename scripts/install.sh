#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need
# (only those missing), configures build/ and builds the targets named on the
# command line there (none: only installs and configures).
#   install.sh [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/.."
PACKAGES=(build-essential cmake pkg-config qt6-base-dev libqt6sql6-psql qt6-translations-l10n nlohmann-json3-dev
          libpq-dev postgresql postgresql-contrib libgtest-dev googletest xvfb xauth libgl-dev)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing the missing packages (${missing[*]}); this may take several minutes..."
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if (($#)); then
  echo "Building $* into build/; the first build may take several minutes..."
  cmake --build build -j"$(nproc)" --target "$@" >/dev/null
fi
