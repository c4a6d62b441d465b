#!/usr/bin/env bash
# framesift check -j N over a folder of 64 recordings: seconds, MB/s and the
# speed-up over one file at a time for N = 1, 2, 4, 8 (and the machine's
# cores), against the target of 0.8 x N. The files are made from the sample
# writers' recordings (each sample repeated to about 8 MB) in
# /dev/shm/framesift-archive (FRAMESIFT_BENCH_DIR moves it), so storage is
# not measured; 'cat' of the same files, N at a time, shows what reading
# them alone costs.
# Usage: bash bench/archive-scaling.sh [BUILD_DIR]   (default: build/release, built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -x "$build/tools/framesift" ]; then
  cmake --preset release >/dev/null && cmake --build --preset release -j 4 --target framesift_cli framesift_make_samples
  build=build/release
fi
tool=$build/tools/framesift
dir=${FRAMESIFT_BENCH_DIR:-/dev/shm/framesift-bench}/archive
files=64
if [ "$(find "$dir" -type f 2>/dev/null | wc -l)" -ne "$files" ]; then
  rm -rf "$dir" && mkdir -p "$dir/samples"
  "$build/tools/framesift-make-samples" "$dir/samples" >/dev/null
  samples=(jxmf-clean.jxmf startcode-clean.sc ps-clean.mpg jxmf-damaged.jxmf)
  for i in $(seq 1 $files); do
    s=${samples[$((i % ${#samples[@]}))]}
    reps=$(( 8 * 1024 * 1024 / $(stat -c %s "$dir/samples/$s") ))
    for _ in $(seq 1 "$reps"); do cat "$dir/samples/$s"; done > "$dir/rec-$(printf %03d "$i").${s##*.}"
  done
  rm -rf "$dir/samples"
fi
bytes=$(du -cb "$dir" | tail -1 | cut -f1)
mb=$(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1e6 }')
cores=$(nproc)

best() {  # the fastest of three runs of a command, in seconds
  local t best=
  for _ in 1 2 3; do
    t=$( { TIMEFORMAT=%R; time "$@" >/dev/null 2>&1; } 2>&1 )
    best=$(awk -v a="${best:-$t}" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
  done
  echo "$best"
}

echo "framesift check -j N over $files files, $mb MB in $dir; $cores cores"
printf "%5s  %8s  %8s  %8s  %7s  %6s  %10s\n" N seconds MB/s speed-up target met "cat MB/s"
base=
jobs=(1 2 4 8)
[ "$cores" -gt 8 ] && jobs+=("$cores")
for n in "${jobs[@]}"; do
  t=$(best "$tool" check -q -j "$n" "$dir")
  c=$(best bash -c "find '$dir' -type f | xargs -P $n -n 8 cat > /dev/null")
  base=${base:-$t}
  awk -v n="$n" -v t="$t" -v b="$base" -v mb="$mb" -v c="$c" 'BEGIN {
    s = b / t; printf "%5d  %8.2f  %8.0f  %8.2f  %7.1f  %6s  %10.0f\n", n, t, mb / t, s, 0.8 * n,
      (s >= 0.8 * n ? "yes" : "no"), mb / c }'
done
