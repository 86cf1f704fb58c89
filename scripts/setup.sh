#!/usr/bin/env bash
# Installs every package the project needs on a fresh Debian 12 machine. Idempotent and quiet
# when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git python3
  juce-modules-source
  libgtest-dev libgmock-dev libbenchmark-dev
  libsodium-dev
  libasound2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev
  libgtk-3-dev libwebkit2gtk-4.0-dev
  fonts-roboto-unhinted xvfb xauth
  python3-numpy python3-scipy python3-pil
  python3-cryptography openssl ca-certificates iproute2 util-linux
  clang libclang-rt-14-dev
  locales
)
# npm may come with a Node.js that is not Debian's; install Debian's only when none exists.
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

# DM Sans comes from the npm registry; unpacked once into the (ignored) fonts folder.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fonts="$here/resources/fonts"
if [ ! -f "$fonts/DMSans_400Regular.ttf" ] || [ ! -f "$fonts/DMSans_700Bold.ttf" ]; then
  tmp="$(mktemp -d)"
  if ! (cd "$tmp" && npm pack --silent @expo-google-fonts/dm-sans@0.4.2 >/dev/null && tar -xzf ./*.tgz); then
    rm -rf "$tmp"
    echo "setup: could not fetch the DM Sans typeface from the npm registry" >&2
    exit 1
  fi
  mkdir -p "$fonts"
  find "$tmp/package" -name 'DMSans_400Regular.ttf' -exec cp {} "$fonts/" \;
  find "$tmp/package" -name 'DMSans_700Bold.ttf' -exec cp {} "$fonts/" \;
  rm -rf "$tmp"
fi
