#!/usr/bin/env bash
# The package's per-frame overhead: builds the release library, the C loop
# and a venv with the package, makes a file of many small frames (the JXMF
# sample repeated to about 11 MB) and prints the table of frame_loop.py.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null && cmake --build --preset release -j 4 --target framesift framesift_make_samples >/dev/null
build=$(pwd)/build/release
work=${FRAMESIFT_BENCH_DIR:-/dev/shm/framesift-bench}/python
mkdir -p "$work"
cc -O2 -Iinclude python/bench/frame_loop.c -o "$work/frame_loop" -L"$build" -lframesift -Wl,-rpath,"$build"
if [ ! -s "$work/many-frames.jxmf" ]; then
  mkdir -p "$work/samples" && "$build/tools/framesift-make-samples" "$work/samples" >/dev/null
  for _ in $(seq 200); do cat "$work/samples/jxmf-clean.jxmf"; done > "$work/many-frames.jxmf"
fi
venv=$work/venv
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install -q --no-build-isolation --no-index ./python
FRAMESIFT_LIBRARY=$build/libframesift.so "$venv/bin/python" python/bench/frame_loop.py "$work/many-frames.jxmf" \
  "$work/frame_loop" "${1:-7}"
