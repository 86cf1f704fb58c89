#!/usr/bin/env bash
# Sets up the machine, builds everything (plug-in, tests, benchmarks) and runs the tests.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"

jobs="$(nproc)"
build="${TF_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$jobs"

# Editor and image tests need a display; a private virtual one keeps them headless.
ctest_cmd=(ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@")
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a "${ctest_cmd[@]}"
else
  "${ctest_cmd[@]}"
fi
