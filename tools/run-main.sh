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
# The recordings go into samples/, what the tool writes beside it (so that
# 'framesift check build/release/samples' reads recordings only).
out=build/release
samples=$out/samples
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
"$cli" frames "$samples/jxmf-clean.jxmf" >"$out/frames.txt"
head -n 20 "$out/frames.txt"
echo "..."
echo
echo "\$ framesift check $samples/jxmf-damaged.jxmf"
"$cli" check "$samples/jxmf-damaged.jxmf" || echo "(exit status $?: damage found)"
if "$cli" remux --help >/dev/null 2>&1; then
  echo
  echo "\$ framesift remux $samples/jxmf-clean.jxmf $out/jxmf-clean.mkv --audio-codec alaw --force"
  "$cli" remux "$samples/jxmf-clean.jxmf" "$out/jxmf-clean.mkv" --audio-codec alaw --force
  echo
  echo "\$ framesift sheet $samples/jxmf-clean.jxmf -o $out/sheet.png --force"
  "$cli" sheet "$samples/jxmf-clean.jxmf" -o "$out/sheet.png" --force
fi
