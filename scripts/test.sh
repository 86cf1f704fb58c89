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

# The threads that share the processor's state once more under ThreadSanitizer, in a second
# build folder that holds only what the stress test needs. Any report fails the run.
tsan_build="${TF_TSAN_BUILD_DIR:-${build}-tsan}"
cmake -S "$here" -B "$tsan_build" -G Ninja -DTF_TSAN=ON -DTF_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$tsan_build" -j "$jobs" --target tf_stress
# A lock-order fault would hang rather than fail: a time limit turns it into a failure.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  timeout 600 "$tsan_build/tests/stress/tf_stress"
