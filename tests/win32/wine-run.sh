#!/usr/bin/env bash
# wine-run.sh PROGRAM.exe [ARG...]: runs a Windows console program under
# Wine, headless, in a private prefix (WINEPREFIX, default build/wine-prefix
# of the current directory), and answers the program's exit code.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-$PWD/build/wine-prefix}
export WINEDEBUG=-all
# No .NET or HTML engine: their installers would ask for a display.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # One-time prefix set-up, under a lock when several runs start together.
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1 || true; wineserver -w; }
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
