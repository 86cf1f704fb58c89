#!/usr/bin/env bash
# Sets up the machine, builds everything (plug-in, tests, benchmarks) and runs the tests.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/env.sh"
tf_setup

# Every C++ file as .clang-format has it; a drifted file fails the run before anything builds.
(cd "$here" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

jobs="$TF_JOBS"
build="${TF_BUILD_DIR:-$here/build}"
win_build="${TF_WIN_BUILD_DIR:-$here/build-windows}"
# The Linux host test compares its render with the one the Windows host test leaves.
cmake -S "$here" -B "$build" -G Ninja -DTF_WINDOWS_RENDER="$win_build/host-render.f32" >/dev/null
cmake --build "$build" -j "$jobs"

# The Windows VST3 and its test programs, cross-built with MinGW-w64 and run under Wine (the
# editor needs a display, a private virtual one), one program at a time.
TF_WIN_BUILD_DIR="$win_build" bash "$here/scripts/build-windows.sh" -DTF_BUILD_TESTS=ON \
  -DTF_WIN_SNAPSHOT_DIR="$build/snapshots"
rm -f "$win_build/host-render.f32"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --test-dir "$win_build" --output-on-failure
# ctest shows a skipped entry without its output: the tests skipped and why, into the log here.
grep -h "^skipped: " "$win_build/Testing/Temporary/LastTest.log" || true

# Sanitizer runtimes cannot map their shadow memory on kernels with high address
# randomisation; running the sanitized programs without it keeps them reliable.
norandom=""
setarch "$(uname -m)" -R true 2>/dev/null && norandom="setarch $(uname -m) -R"

# Fuzz the readers of outside input (user preset files, host state chunks, update manifests), and
# the XML guard and the manifest's JSON guard each against JUCE's parser, for a bounded time each,
# in a clang build of their own with coverage and AddressSanitizer. TF_FUZZ_SECONDS=0 skips this;
# under CI (CI=true, set by CI's environment) each target runs a minute, else 10 s.
fuzz_seconds="${TF_FUZZ_SECONDS:-$([ "${CI:-}" = true ] && echo 60 || echo 10)}"
if [ "$fuzz_seconds" -gt 0 ]; then
  fuzz_build="${TF_FUZZ_BUILD_DIR:-$build-fuzz}"
  cmake -S "$here" -B "$fuzz_build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTF_FUZZ=ON -DTF_BUILD_TESTS=OFF -DTF_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$fuzz_build" -j "$jobs" --target PresetFileFuzz StateChunkFuzz ManifestFuzz XmlGuardFuzz JsonGuardFuzz
  # They run side by side: each is one thread, and one after the other they would keep a
  # machine mostly idle for a minute each.
  # Each fuzzer's temporary files go into its work folder, which goes with it when it passes.
  fuzz_one() { # NAME SEEDS WORK
    local dict=()
    [ -f "$here/tests/fuzz/$1.dict" ] && dict=(-dict="$here/tests/fuzz/$1.dict")
    TMPDIR="$3" $norandom "$fuzz_build/tests/fuzz/$1" -max_total_time="$fuzz_seconds" -max_len=16384 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$3/" "${dict[@]}" \
      "$3/corpus" "$here/tests/fuzz/seeds/$2" >"$3/log" 2>&1
  }
  declare -A fuzz_work fuzz_pid
  for target in PresetFileFuzz:preset StateChunkFuzz:state ManifestFuzz:manifest XmlGuardFuzz:xml JsonGuardFuzz:json; do
    name="${target%%:*}"
    fuzz_work[$name]="$(mktemp -d)"
    mkdir "${fuzz_work[$name]}/corpus"
    echo "fuzz: $name for ${fuzz_seconds} s"
    fuzz_one "$name" "${target##*:}" "${fuzz_work[$name]}" &
    fuzz_pid[$name]=$!
  done
  fuzz_failed=0
  for name in PresetFileFuzz StateChunkFuzz ManifestFuzz XmlGuardFuzz JsonGuardFuzz; do
    work="${fuzz_work[$name]}"
    if ! wait "${fuzz_pid[$name]}"; then
      tail -n 60 "$work/log"
      echo "fuzz: $name failed; the input that did it is in $work"
      fuzz_failed=1
      continue
    fi
    echo "fuzz: $name: $(grep -E '^stat::number_of_executed_units' "$work/log" || true)"
    rm -rf "$work"
  done
  [ "$fuzz_failed" = 0 ] || exit 1
fi

# The threads that share the processor's state, and the update checker's job threads, once more
# under ThreadSanitizer, in a second build folder that holds only what those tests need. Any
# report fails the run.
tsan_build="${TF_TSAN_BUILD_DIR:-${build}-tsan}"
cmake -S "$here" -B "$tsan_build" -G Ninja -DTF_TSAN=ON -DTF_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$tsan_build" -j "$jobs" --target tf_stress tf_probe_stress tf_update_jobs tf_update_https
# A lock-order fault would hang rather than fail: a time limit turns it into a failure.
for program in stress/tf_stress stress/tf_probe_stress update/tf_update_jobs; do
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    timeout 600 $norandom "$tsan_build/tests/$program"
done
# The editor closed while an installer streams in, over the loopback HTTPS harness.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" timeout 600 \
  bash "$here/tests/update/https_harness.sh" /usr/bin/python3 $norandom "$tsan_build/tests/update/tf_update_https" \
  --gtest_filter='UpdateDownload.EditorClosedMidDownload'

# The probe workers once more with AddressSanitizer and UBSan, in a third folder that holds only
# that target; the first report fails the run.
asan_build="${TF_ASAN_BUILD_DIR:-${build}-asan}"
cmake -S "$here" -B "$asan_build" -G Ninja -DTF_ASAN=ON -DTF_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$asan_build" -j "$jobs" --target tf_probe_stress
ASAN_OPTIONS="halt_on_error=1 ${ASAN_OPTIONS:-}" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}" \
  timeout 600 $norandom "$asan_build/tests/stress/tf_probe_stress"

# The unit, framework, engine and host tests last, so their summary closes the run.
# Editor and image tests need a display; a private virtual one keeps them headless. Without
# -noreset, Xvfb resets itself whenever its last connected client leaves and drops every
# connection still in its opening handshake: a test program starting just as another ends then
# writes to a closed socket and dies of SIGPIPE before its first test.
ctest_cmd=(ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@")
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "${ctest_cmd[@]}"
else
  "${ctest_cmd[@]}"
fi
