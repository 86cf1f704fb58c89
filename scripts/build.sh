#!/usr/bin/env bash
# Sets up the machine, builds the plug-in and installs the VST3 where Linux hosts look for it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/env.sh"
tf_setup

# A folder of its own, so the tests' build (scripts/test.sh, in build/) keeps its configuration.
build="${TF_BUILD_DIR:-$here/build-release}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$TF_JOBS" --target TfrkBusComp_VST3

# A folder built in other configurations as well holds a bundle for each; take this one's.
src="$build/TfrkBusComp_artefacts/Release/VST3/TF-RK Bus Comp.vst3"
if [ ! -d "$src" ]; then
  echo "build: no VST3 bundle at \"$src\"" >&2
  exit 1
fi

dest="${VST3_DIR:-$HOME/.vst3}"
mkdir -p "$dest"
rm -rf "$dest/TF-RK Bus Comp.vst3"
cp -R "$src" "$dest/"
echo "Installed \"$dest/TF-RK Bus Comp.vst3\""
