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
  clang libclang-rt-14-dev clang-format
  locales
  # The Windows build (scripts/build-windows.sh): the cross compiler, its zlib, Wine for the
  # tests, and what cross-building Debian's libsodium, libpng and libjpeg sources takes.
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
  dpkg-dev autoconf automake libtool
)
# npm refreshes the committed DM Sans typeface (scripts/fetch_fonts.sh); it may come with a
# Node.js that is not Debian's, so Debian's is installed only when none exists.
command -v npm >/dev/null 2>&1 || packages+=(npm)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# apt-get source needs Debian's source lists, which a fresh machine may not have.
need_update=""
if ! grep -rqs -e '^Types:.*deb-src' -e '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  $SUDO tee /etc/apt/sources.list.d/tf-rk-sources.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ] || [ -n "$need_update" ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
