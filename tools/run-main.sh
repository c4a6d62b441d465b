#!/usr/bin/env bash
# Builds the release preset and runs the main job: the framesift CLI on a
# sample. Until the CLI can cut a sample, it shows the library's version and
# the functions it exports.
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
build/release/tools/framesift --help
