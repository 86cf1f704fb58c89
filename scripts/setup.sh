#!/usr/bin/env bash
# Installs every package the project needs on a fresh Debian 12 machine. Idempotent and quiet
# when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git python3
  juce-modules-source
  libgtest-dev libgmock-dev libbenchmark-dev
  libsodium-dev libsleef-dev
  libasound2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev
  libgtk-3-dev libwebkit2gtk-4.0-dev
  fonts-roboto-unhinted xvfb xauth
  python3-numpy python3-scipy python3-pil
  clang libclang-rt-14-dev
  locales
)
# npm refreshes the committed DM Sans typeface (scripts/fetch_fonts.sh); it may come with a
# Node.js that is not Debian's, so Debian's is installed only when none exists.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
