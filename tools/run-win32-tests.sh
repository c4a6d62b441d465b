#!/usr/bin/env bash
# Builds the win32 preset (framesift.dll, its import library, framesift.exe,
# the test binary and a __stdcall host, with MinGW-w64) and runs its tests:
# the export table check on this machine, the host, the tool (info on a
# sample) and the test binary once each under Wine (headless, WINEDEBUG=-all,
# prefix build/win32/wine-prefix).
# Installs the cross compiler and Wine (with the i386 architecture) when
# they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/deps.sh
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" dpkg --add-architecture i386
  # Packages of the new architecture need a fresh package list.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
fi
fsx_need "${FSX_BUILD_PACKAGES[@]}" "${FSX_WIN32_PACKAGES[@]}"

start=$SECONDS
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$(nproc)"
built=$SECONDS
ctest --preset win32
echo "win32: build $((built - start))s, tests $((SECONDS - built))s"
