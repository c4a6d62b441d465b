#!/usr/bin/env bash
# Captures what the library and the framesift tool make of a set of
# recordings, so that two builds (a change and the commit it starts from)
# can be compared byte for byte:
#   tools/capture-behaviour.sh inputs BUILD_DIR INPUTS_DIR
#       writes the inputs once: the sample recordings and the fuzz seeds
#       made by BUILD_DIR's tools, tests/data (the corpus too) and the
#       committed fuzz seeds
#   tools/capture-behaviour.sh capture BUILD_DIR INPUTS_DIR OUT_DIR
#       for every input: the tool's JSON (info, frames, frames from standard
#       input, check, index, index --all, walk, frames --ivs) with its exit
#       status and messages, and through the C interface (tools/capture-api.c,
#       built against BUILD_DIR's library) the frames of stream handles of
#       two buffer sizes, the three error modes and six piece sizes, the
#       whole-file parse, both index modes, the walk and the IVS decoding
#   tools/capture-behaviour.sh compare OUT_A OUT_B
#       the files that differ; status 1 when any does
# BUILD_DIR is a release or dev build with the tool (build/release). The
# captures run in the time zone Europe/Berlin, JOBS (default 6) inputs at a
# time. Keep INPUTS_DIR and the captures outside the source tree.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-6}
export TZ=Europe/Berlin LC_ALL=C

make_inputs() {
  local build=$1 inputs=$2
  mkdir -p "$inputs/samples" "$inputs/fuzz-made"
  "$build/tools/framesift-make-samples" "$inputs/samples" >/dev/null
  "$build/tools/framesift-make-fuzz-corpus" "$inputs/fuzz-made" >/dev/null
  cp -r "$here/tests/data" "$inputs/tests-data"
  cp -r "$here/fuzz/corpus" "$inputs/fuzz-corpus"
  (cd "$inputs" && find . -type f | sed 's|^\./||' | sort) >"$inputs.list" && mv "$inputs.list" "$inputs/list.txt"
  echo "$(wc -l <"$inputs/list.txt") inputs in $inputs"
}

# The tool's answers for one input (run in INPUTS_DIR, the input's path
# relative to it, so that outputs name it the same way in every capture).
tool_one() {
  local tool=$1 out=$2 f=$3
  local dest="$out/tool/$f"
  mkdir -p "$(dirname "$dest")"
  run() {
    local name=$1
    shift
    local status=0
    "$@" >"$dest.$name.out" 2>"$dest.$name.err" || status=$?
    echo "exit $status" >>"$dest.$name.out"
  }
  run info "$tool" info --json "$f"
  run frames "$tool" frames --json "$f"
  run frames-stdin "$tool" frames --json - <"$f"
  run frames-pipe bash -c 'cat "$1" | "$0" frames --json -' "$tool" "$f"
  run check "$tool" check --json "$f"
  run index "$tool" index --json "$f"
  run index-all "$tool" index --all --json "$f"
  run walk "$tool" walk --json "$f"
  run ivs "$tool" frames --ivs --json "$f"
}

capture() {
  local build=$1 inputs=$2 out=$3
  build=$(cd "$build" && pwd)
  out=$(mkdir -p "$out" && cd "$out" && pwd)
  local api="$out/capture-api"
  cc -std=c11 -O2 -Wall -Wextra -Werror -I"$here/include" "$here/tools/capture-api.c" -o "$api" \
    -L"$build" -lframesift -Wl,-rpath,"$build"
  export -f tool_one
  cd "$inputs"
  # The tool, a file per command and input.
  xargs -P "$jobs" -I{} bash -c 'tool_one "$0" "$1" "$2"' "$build/tools/framesift" "$out" {} <list.txt
  # The C interface, a file per input.
  mkdir -p "$out/api"
  xargs -P "$jobs" -I{} bash -c 'mkdir -p "$(dirname "$2/api/$3")" && "$0" "$3" >"$2/api/$3.txt" 2>&1' \
    "$api" "$build" "$out" {} <list.txt
  rm -f "$api"
  echo "captured $(wc -l <list.txt) inputs into $out"
}

compare() {
  local a=$1 b=$2
  if diff -rq "$a" "$b"; then
    echo "identical: $(find "$a" -type f | wc -l) files"
  else
    return 1
  fi
}

case "${1:-}" in
  inputs) make_inputs "${2:?BUILD_DIR}" "${3:?INPUTS_DIR}" ;;
  capture) capture "${2:?BUILD_DIR}" "${3:?INPUTS_DIR}" "${4:?OUT_DIR}" ;;
  compare) compare "${2:?OUT_A}" "${3:?OUT_B}" ;;
  *)
    sed -n '2,22p' "$0"
    exit 2
    ;;
esac
