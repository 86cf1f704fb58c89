#!/usr/bin/env bash
# Sets up the machine, builds the plug-in and installs the VST3 where Linux hosts look for it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"

build="${TF_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target TfrkBusComp_VST3

dest="${VST3_DIR:-$HOME/.vst3}"
mkdir -p "$dest"
src="$(find "$build" -name 'TF-RK Bus Comp.vst3' -type d -path '*VST3*' | head -n 1)"
rm -rf "$dest/TF-RK Bus Comp.vst3"
cp -R "$src" "$dest/"
echo "Installed \"$dest/TF-RK Bus Comp.vst3\""
