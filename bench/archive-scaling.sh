#!/usr/bin/env bash
# framesift check, info and index -j N over a folder of 64 recordings:
# seconds, MB/s and the speed-up over -j 1 for N = 1, 2, 4, 8 (and the
# machine's cores), beside the speed-up that N separate framesift processes
# reach over the same files (each one -j 1 over every N-th file) and the MB/s
# of 'cat' of the files N at a time. The target is 0.8 x N, or, where the
# machine itself does not scale that far, 0.9 x what the N processes reach:
# the lower of the two. The files are made from the sample writers'
# recordings (each sample repeated to about 8 MB: start-code, program-stream,
# damaged and clean JXMF recordings in turn) in FRAMESIFT_BENCH_DIR/archive
# (/dev/shm/framesift-bench by default), so storage is not measured.
#
# Each measurement runs ROUNDS times (5 by default), the rounds interleaved
# (every row once per round), and the table shows the median. Before timing,
# the output of every row is checked: -j 1 says what the folder holds (check:
# the damaged recordings damaged, the others clean; info: each file's format
# and no file unread; index: an index for every file), and -j N and the N
# processes print the same line for every file. A row whose check fails is
# shown as invalid and not timed.
# Usage: bash bench/archive-scaling.sh [BUILD_DIR]   (default: build/release, built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rounds=${ROUNDS:-5}
if [ ! -x "$build/tools/framesift" ]; then
  cmake --preset release >/dev/null && cmake --build --preset release -j 4 --target framesift_cli framesift_make_samples
  build=build/release
fi
tool=$build/tools/framesift
dir=${FRAMESIFT_BENCH_DIR:-/dev/shm/framesift-bench}/archive
files=64
samples=(jxmf-clean.jxmf startcode-clean.sc ps-clean.mpg jxmf-damaged.jxmf)
if [ "$(find "$dir" -type f 2>/dev/null | wc -l)" -ne "$files" ]; then
  rm -rf "$dir" && mkdir -p "$dir/samples"
  "$build/tools/framesift-make-samples" "$dir/samples" >/dev/null
  for i in $(seq 1 $files); do
    s=${samples[$((i % ${#samples[@]}))]}
    reps=$(( 8 * 1024 * 1024 / $(stat -c %s "$dir/samples/$s") ))
    for _ in $(seq 1 "$reps"); do cat "$dir/samples/$s"; done > "$dir/rec-$(printf %03d "$i").${s##*.}"
  done
  rm -rf "$dir/samples"
fi
mapfile -t paths < <(find "$dir" -type f | sort)
bytes=$(du -cb "$dir" | tail -1 | cut -f1)
mb=$(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1e6 }')
cores=$(nproc)
jobs=(1 2 4 8)
[ "$cores" -gt 8 ] && jobs+=("$cores")
commands=(check info index)
work=$(mktemp -d "${TMPDIR:-/tmp}/archive-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT

run() {  # run COMMAND N: the tool over the folder, N files at a time
  "$tool" "$1" -j "$2" "$dir"
}
procs() {  # procs COMMAND N: N processes of the tool, each over every N-th file
  local k i group
  for ((k = 0; k < $2; k++)); do
    group=()
    for ((i = k; i < ${#paths[@]}; i += $2)); do group+=("${paths[$i]}"); done
    "$tool" "$1" -j 1 "${group[@]}" > "$work/procs.$k" &
  done
  wait
  cat "$work"/procs.*
  rm -f "$work"/procs.*
}
cats() { printf '%s\n' "${paths[@]}" | xargs -P "$1" -n 8 cat; }
lines() { grep "^$dir/" "$1" | sort || true; }  # the per-file lines of an output
timed() {  # timed KEY ROW CMD...: one run's wall time added to times[KEY]; its lines must be ROW's (none: not checked)
  local key=$1 row=$2 t0 t1 out="$work/out"
  shift 2
  [ -z "$row" ] && out=/dev/null
  t0=$(date +%s%N)
  "$@" > "$out" 2>/dev/null || true
  t1=$(date +%s%N)
  times[$key]+="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }') "
  if [ -n "$row" ] && ! lines "$out" | cmp -s - "$work/$row.want"; then
    invalid[$row]="${invalid[$row]:-}${invalid[$row]:+; }a timed run of $key printed other lines than the checked run"
  fi
}
counts() { sed -n 's/^\([^:]*\): .*[ (]\([0-9]* video, [0-9]* audio, [0-9]* aux\),.*/\1 \2/p' "$1" | sort; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# What -j 1 must say about each file: the recordings made from the damaged
# sample are damaged, the others clean; every file's format is named and it
# is read; every file has an index line.
expected_ok() {  # expected_ok COMMAND FILE: the per-file lines of -j 1 are right
  local cmd=$1 out=$2 i s p line
  [ "$(grep -c "^$dir/" "$out")" -eq "$files" ] || { echo "$(grep -c "^$dir/" "$out") file lines of $files"; return 1; }
  for i in $(seq 1 $files); do
    s=${samples[$((i % ${#samples[@]}))]}
    p="$dir/rec-$(printf %03d "$i").${s##*.}"
    line=$(grep -F "$p: " "$out" || true)
    case $cmd/$s in
      check/jxmf-damaged.jxmf) [[ $line == *"problem(s)"* ]] || { echo "$p not damaged: $line"; return 1; } ;;
      check/*) [[ $line == "$p: clean" ]] || { echo "$p not clean: $line"; return 1; } ;;
      info/*.jxmf) [[ $line == "$p: jxmf, "* ]] || { echo "$p: $line"; return 1; } ;;
      info/*.sc) [[ $line == "$p: start-code, "* ]] || { echo "$p: $line"; return 1; } ;;
      info/*.mpg) [[ $line == "$p: mpeg-ps, "* ]] || { echo "$p: $line"; return 1; } ;;
      index/*) [[ $line == "$p: "*entries* ]] || { echo "$p: $line"; return 1; } ;;
    esac
  done
}

declare -A invalid=()
for cmd in "${commands[@]}"; do
  run "$cmd" 1 > "$work/$cmd.1" 2>/dev/null || true
  why=$(expected_ok "$cmd" "$work/$cmd.1") || invalid[$cmd]="-j 1: $why"
  lines "$work/$cmd.1" > "$work/$cmd.want"
  for n in "${jobs[@]}"; do
    for side in run procs; do
      "$side" "$cmd" "$n" > "$work/out" 2>/dev/null || true
      lines "$work/out" > "$work/$cmd.got"
      cmp -s "$work/$cmd.want" "$work/$cmd.got" ||
        invalid[$cmd]="${invalid[$cmd]:-}${invalid[$cmd]:+; }$side $n: the lines of $(diff "$work/$cmd.want" "$work/$cmd.got" | grep -c '^>') files differ from -j 1's"
    done
  done
done

# A host's loop of whole-file parses (FSX_ParseFile, every frame taken) over
# the same files on one core, against check -j 1: its frames are those
# info counts (video, audio and aux frames; damaged-data records may be
# split otherwise).
loop=$work/parse_files
libdir=$(cd "$build" && pwd)
cc -O2 -Iinclude bench/parse_files.c -o "$loop" -L"$libdir" -lframesift -Wl,-rpath,"$libdir"
"$loop" "${paths[@]}" > "$work/loop.1" 2>/dev/null || true
lines "$work/loop.1" > "$work/loop.want"
if [ -n "${invalid[info]:-}" ]; then
  invalid[loop]="info, its reference, is invalid"
elif [ "$(counts "$work/loop.1" | wc -l)" -ne "$files" ]; then
  invalid[loop]="$(counts "$work/loop.1" | wc -l) files parsed of $files"
elif ! cmp -s <(counts "$work/loop.1") <(counts "$work/info.1"); then
  invalid[loop]="the frames of $(diff <(counts "$work/loop.1") <(counts "$work/info.1") | grep -c '^<') files differ from info's"
fi

declare -A times=()
for ((r = 0; r < rounds; r++)); do
  for n in "${jobs[@]}"; do
    timed "cat.$n" "" cats "$n"
    for cmd in "${commands[@]}"; do
      [ -n "${invalid[$cmd]:-}" ] && continue
      timed "$cmd.run.$n" "$cmd" run "$cmd" "$n"
      timed "$cmd.procs.$n" "$cmd" procs "$cmd" "$n"
    done
  done
  [ -z "${invalid[loop]:-}" ] && timed loop loop "$loop" "${paths[@]}"
done
m() { printf '%s\n' ${times[$1]} | median; }

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $cores cores, load $load"
echo "$files files, $mb MB in $dir; median of $rounds interleaved rounds"
for cmd in "${commands[@]}"; do
  echo
  if [ -n "${invalid[$cmd]:-}" ]; then
    echo "framesift $cmd -j N: invalid: ${invalid[$cmd]}"
    continue
  fi
  echo "framesift $cmd -j N"
  printf "%5s  %8s  %8s  %8s  %12s  %7s  %4s  %10s\n" N seconds MB/s speed-up "N processes" target met "cat MB/s"
  base=$(m "$cmd.run.1")
  pbase=$(m "$cmd.procs.1")
  for n in "${jobs[@]}"; do
    awk -v n="$n" -v t="$(m "$cmd.run.$n")" -v b="$base" -v p="$(m "$cmd.procs.$n")" -v pb="$pbase" \
      -v c="$(m "cat.$n")" -v mb="$mb" 'BEGIN {
      s = b / t; ps = pb / p; target = 0.8 * n; if (0.9 * ps < target) target = 0.9 * ps
      printf "%5d  %8.3f  %8.0f  %8.2f  %12.2f  %7.2f  %4s  %10.0f\n", n, t, mb / t, s, ps, target,
        (s >= target ? "yes" : "no"), mb / c }'
  done
done
echo "(N processes: the speed-up of N framesift processes, each -j 1 over every N-th file, over one such process over all; target: the lower of 0.8 x N and 0.9 x that)"
echo
if [ -n "${invalid[loop]:-}" ] || [ -n "${invalid[check]:-}" ]; then
  echo "FSX_ParseFile loop: invalid: ${invalid[loop]:-check -j 1 is invalid}"
else
  awk -v l="$(m loop)" -v c="$(m check.run.1)" -v mb="$mb" 'BEGIN {
    printf "FSX_ParseFile loop over the files (parse, every frame taken, destroy; one file at a time): %.3f s, %.0f MB/s, %.2f x check -j 1 (target <= 1.20: %s)\n",
      l, mb / l, l / c, (l / c <= 1.2 ? "met" : "not met") }'
fi
