#!/usr/bin/env bash
# Runs a cross-built Windows program under Debian's Wine, headless and quiet, in a Wine prefix of
# its own (TF_WINEPREFIX, by default "wine" in the program's build folder: the nearest folder
# above the program that holds a CMakeCache.txt, else the program's own folder).
#   wine.sh PROGRAM.exe ARGS...
set -euo pipefail
program="$(realpath "$1")"
shift
build="$(dirname "$program")"
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do
  build="$(dirname "$build")"
done
[ -f "$build/CMakeCache.txt" ] || build="$(dirname "$program")"
export WINEPREFIX="${TF_WINEPREFIX:-$build/wine}"
export WINEARCH=win64
# No Mono or Gecko: nothing here needs .NET or the HTML engine, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"
wine=/usr/lib/wine/wine64

# The first program to run makes the prefix; the others wait for it.
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
  fi
) 9>"$WINEPREFIX.lock"

exec "$wine" "$program" "$@"
