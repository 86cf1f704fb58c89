#!/usr/bin/env bash
# Runs a Windows test program under Wine (scripts/wine.sh) inside the loopback HTTPS harness of
# tests/update/https_harness.sh, with a Wine server of its own there: a server an earlier program
# left running outside is waited out first, and the one started inside is waited for before the
# harness ends, so no Wine program talks to a server in other namespaces.
#   wine_in_harness.sh PYTHON3 PROGRAM.exe ARGS...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export WINEPREFIX="${TF_WINEPREFIX:?TF_WINEPREFIX names the Wine prefix}"
wineserver=/usr/lib/wine/wineserver

"$wineserver" -w 2>/dev/null || true

if [ "${TF_WINE_IN_HARNESS:-}" != 1 ]; then
  TF_WINE_IN_HARNESS=1 exec bash "$here/../update/https_harness.sh" "$1" bash "${BASH_SOURCE[0]}" "$@"
fi

shift # the harness's interpreter
status=0
bash "$here/../../scripts/wine.sh" "$@" || status=$?
"$wineserver" -w 2>/dev/null || true
exit "$status"
