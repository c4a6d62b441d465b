#!/usr/bin/env bash
# Builds the release preset and runs the main job: the framesift CLI on the
# sample recordings, after the library's version and the functions it exports.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/deps.sh
fsx_need "${FSX_BUILD_PACKAGES[@]}"

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target framesift framesift_cli
lib=$(readlink -f build/release/libframesift.so)
echo "library: $(basename "$lib")"
echo "exports:"
nm -D --defined-only "$lib" | awk '$2 == "T" { print "  " $3 }' | sort
samples=build/release/samples
mkdir -p "$samples"
build/release/tools/framesift-make-samples "$samples" >/dev/null
cli=build/release/tools/framesift
for f in "$samples"/*; do
  echo
  echo "\$ framesift info $f"
  "$cli" info "$f"
done
echo
echo "\$ framesift frames $samples/jxmf-clean.jxmf"
"$cli" frames "$samples/jxmf-clean.jxmf" >"$samples/frames.txt"
head -n 20 "$samples/frames.txt"
echo "..."
echo
echo "\$ framesift check $samples/jxmf-damaged.jxmf"
"$cli" check "$samples/jxmf-damaged.jxmf" || echo "(exit status $?: damage found)"
if "$cli" remux --help >/dev/null 2>&1; then
  echo
  echo "\$ framesift remux $samples/jxmf-clean.jxmf $samples/jxmf-clean.mkv --audio-codec alaw"
  "$cli" remux "$samples/jxmf-clean.jxmf" "$samples/jxmf-clean.mkv" --audio-codec alaw
  echo
  echo "\$ framesift sheet $samples/jxmf-clean.jxmf -o $samples/sheet.png"
  "$cli" sheet "$samples/jxmf-clean.jxmf" -o "$samples/sheet.png"
fi
