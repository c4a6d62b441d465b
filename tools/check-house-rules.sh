#!/usr/bin/env bash
# The house rules a machine checks, the first stage of tools/run-tests.sh:
# the include layers against tools/include-layers.txt, the format of every C
# and C++ file against .clang-format (clang-format 14), and the bug-finding
# checks of .clang-tidy (clang-tidy 14) over the dev build's compile database.
#
# clang-tidy runs on the translation units of the library, the host library,
# the tool, framesift-media and the GStreamer plugin (src/, hosts/, tools/,
# gst/ but its tests), FRAMESIFT_TIDY_JOBS at a time (default: every core),
# and reports on their own headers too; the tests, benchmarks and fuzz
# targets are left to the compilers' warnings and the sanitizers, and the
# clang static analyzer is left out: over every unit it costs fifteen
# minutes of two cores, where this stage keeps under three.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/deps.sh
fsx_need "${FSX_BUILD_PACKAGES[@]}" "${FSX_GST_PACKAGES[@]}" "${FSX_RULES_PACKAGES[@]}"

failed=()
echo "=== house rules: includes"
/usr/bin/python3 tools/check-includes.py || failed+=(includes)
echo "=== house rules: format"
bash tools/reformat.sh --check || failed+=(format)

echo "=== house rules: clang-tidy"
cmake --preset dev >/dev/null  # configures only: the compile database
top=$(pwd)
if run-clang-tidy-14 -p build/dev -j "${FRAMESIFT_TIDY_JOBS:-$(nproc)}" -quiet \
     -extra-arg=-Wno-unknown-warning-option "^$top/(src|hosts|tools|gst/(?!tests/))" >build/dev/clang-tidy.log 2>&1; then
  echo "clang-tidy: no fault in the units of src/, hosts/, tools/ and gst/"
else
  # The faults, without the commands and the notes of where they came from.
  grep -E '^(/|Error while processing)' build/dev/clang-tidy.log | grep -v ': note: ' | sort -u
  failed+=(clang-tidy)
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "house rules FAILED: ${failed[*]}"
  exit 1
fi
echo "house rules: passed"
