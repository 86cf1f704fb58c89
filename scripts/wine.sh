#!/usr/bin/env bash
# Runs a cross-built Windows program under Debian's Wine, headless and quiet, in a Wine prefix of
# its own (TF_WINEPREFIX, by default beside the program's build folder).
#   wine.sh PROGRAM.exe ARGS...
set -euo pipefail
program="$(realpath "$1")"
shift
export WINEPREFIX="${TF_WINEPREFIX:-$HOME/.cache/tf-rk-wine}"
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
