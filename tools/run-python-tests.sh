#!/usr/bin/env bash
# The Python package's tests: builds the library and the tool (dev preset,
# unless FRAMESIFT_BUILD_DIR names a build that has them), makes a venv that
# sees Debian's packages (pytest, dask, distributed), installs the package
# into it and runs pytest against that build's library and sample writer.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/deps.sh
fsx_need "${FSX_BUILD_PACKAGES[@]}" "${FSX_PYTHON_PACKAGES[@]}"

if [ -n "${FRAMESIFT_BUILD_DIR:-}" ]; then
  build=$FRAMESIFT_BUILD_DIR
else
  cmake --preset dev >/dev/null
  cmake --build --preset dev -j "$(nproc)" --target framesift framesift_cli framesift_make_samples
  build=build/dev
fi
build=$(cd "$build" && pwd)

# Debian's own interpreter: its venv module and its packages.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
venv=$build/python-venv
[ -x "$venv/bin/python" ] || "$python" -m venv --system-site-packages "$venv"
"$venv/bin/pip" install -q --no-build-isolation --no-index ./python

export FRAMESIFT_BUILD_DIR=$build FRAMESIFT_LIBRARY=$build/libframesift.so
# From another folder, so that the installed package is the one tested.
cd "$build"
"$venv/bin/python" -m pytest -q -p no:cacheprovider "$OLDPWD/python/tests"
