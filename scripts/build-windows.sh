#!/usr/bin/env bash
# Builds the Windows x64 VST3, cross-compiled with Debian's MinGW-w64, into build-windows/
# (or TF_WIN_BUILD_DIR). Arguments go to CMake: scripts/test.sh passes -DTF_BUILD_TESTS=ON for
# the test programs it runs under Wine.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/env.sh"
tf_setup

build="${TF_WIN_BUILD_DIR:-$here/build-windows}"
toolchain="$here/cmake/mingw-w64-x86_64.cmake"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
bash "$here/scripts/windows-deps.sh" "$build/deps" "$toolchain"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTF_WIN_DEPS_PREFIX="$build/deps" \
  -DCMAKE_BUILD_TYPE=Release -DTF_BUILD_BENCHMARKS=OFF -DTF_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build "$build" -j "$TF_JOBS"

bundle="$build/TfrkBusComp_artefacts/Release/VST3/TF-RK Bus Comp.vst3"
if [ ! -f "$bundle/Contents/x86_64-win/TF-RK Bus Comp.vst3" ]; then
  echo "build-windows: no Windows VST3 in \"$bundle\"" >&2
  exit 1
fi
echo "Built \"$bundle\""
