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

# apt-get source needs source entries, which a fresh machine may not have. They are made from the
# machine's own entries for Debian's archives (the same addresses, suites, components and keys),
# so a machine whose packages come through a mirror or a proxy fetches the sources the same way.
src_dir=/etc/apt/sources.list.d
ours=(tf-rk-sources.sources tf-rk-sources.list)
need_update=""
if ! grep -rqs "${ours[@]/#/--exclude=}" -e '^Types:.*deb-src' -e '^deb-src ' /etc/apt/sources.list "$src_dir"; then
  # "FILE:N" for each entry that serves Debian's binary packages: the N-th stanza of a deb822
  # file, the N-th line of a one-line list. Known once apt has read the archives' Release files.
  debian_entries() {
    apt-get indextargets --format '$(SOURCESENTRY)' 'Created-By: Packages' 'Origin: Debian' 2>/dev/null | sort -u
  }
  [ -n "$(debian_entries)" ] || $SUDO apt-get update -qq
  entries="$(debian_entries)"
  if [ -z "$entries" ]; then
    echo "setup: apt has no entry for Debian's archives to take the source packages from" >&2
    exit 1
  fi
  stanzas="" lines=""
  while IFS= read -r entry; do
    file="${entry%:*}" n="${entry##*:}"
    case "$file" in
      *.sources)
        stanzas+="$(awk -v n="$n" 'BEGIN { RS = ""; FS = "\n" }
          { fields = 0; for (i = 1; i <= NF; i++) if ($i !~ /^#/) fields++ }
          fields > 0 && ++stanza == n {
            for (i = 1; i <= NF; i++) if ($i !~ /^#/) { sub(/^Types:.*/, "Types: deb-src", $i); print $i } }' "$file")"$'\n\n'
        ;;
      *) lines+="$(sed -n "${n}s/^[[:space:]]*deb[[:space:]]/deb-src /p" "$file")"$'\n' ;;
    esac
  done <<<"$entries"
  write_if_changed() { # FILE CONTENT
    if [ -z "$2" ]; then
      [ ! -e "$1" ] || { $SUDO rm -f "$1"; need_update=1; }
    elif [ "$(cat "$1" 2>/dev/null)" != "$(printf '%s' "$2")" ]; then
      printf '%s' "$2" | $SUDO tee "$1" >/dev/null
      need_update=1
    fi
  }
  write_if_changed "$src_dir/${ours[0]}" "$stanzas"
  write_if_changed "$src_dir/${ours[1]}" "$lines"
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
