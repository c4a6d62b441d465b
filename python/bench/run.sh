#!/usr/bin/env bash
# The package's speed: builds the release library and tool, the C loop and a
# venv with the package; makes a 200 MB file of small frames (the JXMF
# sample repeated) and an archive of 64 files of about 8 MB (JXMF,
# start-code and program-stream samples repeated), and prints the tables of
# frame_loop.py (the frame loop against the C loop) and archive.py (scan
# against framesift check -j 1, and its scaling with workers).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release -j 4 --target framesift framesift_cli framesift_make_samples >/dev/null
build=$(pwd)/build/release
work=${FRAMESIFT_BENCH_DIR:-/dev/shm/framesift-bench}/python
mkdir -p "$work"
cc -O2 -Iinclude python/bench/frame_loop.c -o "$work/frame_loop" -L"$build" -lframesift -Wl,-rpath,"$build"
if [ ! -d "$work/samples" ]; then
  mkdir -p "$work/samples" && "$build/tools/framesift-make-samples" "$work/samples" >/dev/null
fi
if [ ! -s "$work/small-frames.jxmf" ]; then
  for _ in $(seq 1700); do cat "$work/samples/jxmf-clean.jxmf"; done > "$work/small-frames.jxmf"
fi
if [ ! -d "$work/archive" ]; then
  mkdir -p "$work/archive"
  for i in $(seq -w 0 63); do
    case $((10#$i % 3)) in 0) s=jxmf-clean.jxmf ;; 1) s=startcode-clean.sc ;; 2) s=ps-clean.mpg ;; esac
    for _ in $(seq 70); do cat "$work/samples/$s"; done > "$work/archive/$i-$s"
  done
fi
venv=$work/venv
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install -q --no-build-isolation --no-index ./python
grep -m1 'model name' /proc/cpuinfo | sed 's/^.*: /machine: /'
export FRAMESIFT_LIBRARY=$build/libframesift.so
"$venv/bin/python" python/bench/frame_loop.py "$work/small-frames.jxmf" "$work/frame_loop" "${1:-5}"
echo
"$venv/bin/python" python/bench/archive.py "$work/archive" "$build/tools/framesift" "${2:-3}"
