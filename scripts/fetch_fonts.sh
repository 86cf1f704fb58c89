#!/usr/bin/env bash
# Fetches the four embedded typefaces again, with their licence texts, into resources/brand/
# under the file names the brand resources are looked up by. The files are committed, so a
# build never needs the network; run this only to refresh them.
#   DM Sans Regular and Bold: npm package @expo-google-fonts/dm-sans@0.4.2 (SIL OFL 1.1)
#   Roboto Condensed Regular and Bold: Debian's fonts-roboto-unhinted (Apache 2.0)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
brand="$here/resources/brand"
mkdir -p "$brand"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

(cd "$tmp" && npm pack --silent @expo-google-fonts/dm-sans@0.4.2 >/dev/null && tar -xzf ./*.tgz)
install -m 644 "$tmp/package/400Regular/DMSans_400Regular.ttf" "$brand/DMSans-Regular.ttf"
install -m 644 "$tmp/package/700Bold/DMSans_700Bold.ttf" "$brand/DMSans-Bold.ttf"
# The package's LICENSE is the MIT licence of its JavaScript; the typeface's own is LICENSE_FONT.
install -m 644 "$tmp/package/LICENSE_FONT" "$brand/OFL-DMSans.txt"

roboto_file() {
  local path
  path="$(dpkg -L fonts-roboto-unhinted | grep "/$1\$" | head -n 1)"
  if [ -z "$path" ]; then
    echo "fetch_fonts: $1 not found; install fonts-roboto-unhinted" >&2
    exit 1
  fi
  echo "$path"
}
install -m 644 "$(roboto_file RobotoCondensed-Regular.ttf)" "$brand/RobotoCondensed-Regular.ttf"
install -m 644 "$(roboto_file RobotoCondensed-Bold.ttf)" "$brand/RobotoCondensed-Bold.ttf"
{
  echo "Roboto Condensed"
  echo "Copyright 2015 Google Inc. (https://github.com/google/roboto)"
  echo "Licensed under the Apache License, Version 2.0, reproduced below."
  echo "Taken from Debian's fonts-roboto-unhinted package."
  echo
  cat /usr/share/common-licenses/Apache-2.0
} > "$brand/LICENSE-RobotoCondensed.txt"

echo "fetch_fonts: typefaces and licences written to resources/brand/"
