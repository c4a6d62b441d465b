#!/usr/bin/env bash
# Builds the benchmarks and runs bench/compare with the arguments given
# (--quick, --filter TEXT, --report, ...). Installs what they need with
# apt-get when it is missing: the peers to link and the tools that make the
# program-stream and AVI inputs (ffmpeg, GStreamer).
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/deps.sh
fsx_need "${FSX_BUILD_PACKAGES[@]}" "${FSX_BENCH_PACKAGES[@]}" "${FSX_BENCH_RUN_PACKAGES[@]}"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"
exec build/bench/bench/compare "$@"
