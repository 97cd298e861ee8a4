#!/usr/bin/env bash
# Installs every Debian package the build and tests need. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev
  libsdl2-dev libimgui-dev libstb-dev libgl-dev libgl1-mesa-dri fonts-dejavu-core
  fonts-lato fonts-noto-core fonts-noto-cjk fonts-symbola python3-fonttools  # launcher fonts
  famfamfam-flag-png  # the launcher's flag sheet (public domain)
  tcc gcc-arm-none-eabi binutils-arm-none-eabi
  xvfb xauth libx11-dev locales
  python3
  clang libclang-rt-dev  # the libFuzzer build of tools/fuzz (run.sh)
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
