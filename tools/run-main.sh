#!/usr/bin/env bash
# Builds the release preset and runs the main job: the framesift CLI on the
# sample recordings, after the library's version and the functions it exports.
# Where GStreamer's dev packages are installed, the GStreamer plugin is built
# too (build/release/gst/libgstframesift.so).
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/deps.sh
fsx_need "${FSX_BUILD_PACKAGES[@]}" "${FSX_VIEW_PACKAGES[@]}"

cmake --preset release >/dev/null
targets=(framesift framesift_cli)
if cmake --build --preset release --target help | grep -q '^gstframesift:'; then targets+=(gstframesift); fi
cmake --build --preset release -j "$(nproc)" --target "${targets[@]}"
if [ -f build/release/gst/libgstframesift.so ]; then
  echo "GStreamer plugin: build/release/gst/libgstframesift.so (GST_PLUGIN_PATH=build/release/gst gst-play-1.0 FILE)"
fi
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
if "$cli" view --help >/dev/null 2>&1 && [ -x build/release/tools/framesift-media ]; then
  echo
  echo "(framesift view $samples: the samples in a browser, at the address it prints; Ctrl-C stops it)"
fi
if [ -f build/release/gst/libgstframesift.so ] && command -v gst-discoverer-1.0 >/dev/null; then
  echo
  echo "\$ GST_PLUGIN_PATH=build/release/gst FRAMESIFT_AUDIO_CODEC=alaw gst-discoverer-1.0 $samples/jxmf-clean.jxmf"
  GST_PLUGIN_PATH=build/release/gst FRAMESIFT_AUDIO_CODEC=alaw gst-discoverer-1.0 "$samples/jxmf-clean.jxmf" |
    grep -E 'video #|audio #|Duration' || true
fi
