#!/usr/bin/env bash
# Runs fuzz targets of a fuzz build on their committed seeds (fuzz/corpus/
# <target>/) with their format's dictionary (fuzz/dict/), each for a fixed
# time, several at once.
#   tools/run-fuzz.sh BUILD_DIR SECONDS [JOBS [TARGET...]]
# Each target's growing corpus and log go to BUILD_DIR/fuzz-run/<target>/,
# crash inputs to BUILD_DIR/fuzz-run/<target>/crash-*. Fails when any target
# finds a crash, a leak, a time-out or an out-of-memory input.
# FRAMESIFT_FUZZ_FLAGS adds libFuzzer flags (e.g. -fork=2 for a longer run).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: run-fuzz.sh BUILD_DIR SECONDS [JOBS [TARGET...]]}
seconds=${2:?seconds per target}
jobs=${3:-1}
shift $(( $# < 3 ? $# : 3 ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # Every target the build made (fuzz_tool_streams is left out where
  # libavcodec's headers are missing).
  for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    if [ -x "$build/fuzz/$name" ]; then targets+=("$name"); else echo "--- $name: not built, not run"; fi
  done
fi

# The dictionary of a target: its format's, or all of them for the targets
# that take any format.
dict_of() {
  case "$1" in
    fuzz_jxmf_stream) echo jxmf ;;
    fuzz_start_code_stream) echo startcode ;;
    fuzz_ps_stream) echo ps ;;
    fuzz_avi_stream) echo avi ;;
    fuzz_jxnk_stream) echo jxnk ;;
    fuzz_block_stream) echo block ;;
    fuzz_ivs) echo ivs ;;
    fuzz_video_headers) echo video ;;
    *) echo all ;;
  esac
}

run_dir=$build/fuzz-run
mkdir -p "$run_dir"
cat fuzz/dict/*.dict >"$run_dir/all.dict"

run_one() {
  local name=$1 out=$run_dir/$1
  mkdir -p "$out/corpus"
  local dict=fuzz/dict/$(dict_of "$name").dict
  [ -f "$dict" ] || dict=$run_dir/all.dict
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  local status=0
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      ${FRAMESIFT_FUZZ_FLAGS:-} -dict="$dict" -artifact_prefix="$out/" "$out/corpus" "${seeds[@]}" >"$out/log" 2>&1 ||
    status=$?
  # Runs: the final statistics, or in fork mode the last status line, which
  # also counts the crashes that -ignore_crashes let pass.
  local runs crashes
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/log" | grep -o '[0-9]*$' | tail -n 1)
  [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*: cov' "$out/log" | tail -n 1 | tr -dc 0-9)
  crashes=$(grep -o 'oom/timeout/crash: [0-9/]*' "$out/log" | tail -n 1 | awk -F'[ /]' '{print $4 + $5 + $6}')
  if [ "$status" -eq 0 ] && [ "${crashes:-0}" -eq 0 ]; then
    echo "--- $name: clean (${runs:-?} runs in ${seconds}s)"
  else
    echo "--- $name: FAILED (${runs:-?} runs, ${crashes:-1} failing inputs; log: $out/log)"
    tail -n 40 "$out/log"
    return 1
  fi
}
export -f run_one dict_of
export run_dir seconds build

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}
