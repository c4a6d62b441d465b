#!/usr/bin/env bash
# Checks the house rules first (tools/check-house-rules.sh: include layers,
# format, clang-tidy), then builds and runs every test: the dev, asan, tsan and m32 presets (configure,
# build, ctest), the release preset built whole, the Python package's tests, then each fuzz target briefly
# when fuzz/ has any, and builds the benchmarks (they are timed by
# tools/run-bench.sh, never here).
# FRAMESIFT_PRESETS overrides the list; FRAMESIFT_FUZZ_SECONDS the fuzz time.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/deps.sh
fsx_need "${FSX_BUILD_PACKAGES[@]}" "${FSX_TEST_PACKAGES[@]}" "${FSX_GST_PACKAGES[@]}" "${FSX_PYTHON_PACKAGES[@]}" \
  "${FSX_VIEW_PACKAGES[@]}" "${FSX_VIEW_TEST_PACKAGES[@]}"

jobs=$(nproc)
presets=(${FRAMESIFT_PRESETS:-dev asan tsan m32})
failed=()

echo "=== house rules: includes, format, clang-tidy"
if bash tools/check-house-rules.sh; then echo "=== house rules: passed"; else echo "=== house rules: FAILED"; failed+=(house-rules); fi
for p in "${presets[@]}"; do
  echo "=== $p: configure, build, test"
  if cmake --preset "$p" >/dev/null &&
     cmake --build --preset "$p" -j "$jobs" &&
     ctest --preset "$p" -j "$jobs"; then
    echo "=== $p: passed"
  else
    echo "=== $p: FAILED"
    failed+=("$p")
  fi
done

# framesift view in headless Chromium, on the dev build.
if [[ " ${presets[*]} " == *" dev "* ]] && [ -x build/dev/tools/framesift-media ]; then
  echo "=== view: browser tests"
  if /usr/bin/python3 tests/view/browser_test.py build/dev; then echo "=== view: passed"; else echo "=== view: FAILED"; failed+=(view); fi
fi

# A preset that must build, and is not run: configure and build it.
build_only() {
  echo "=== $1: configure, build (not run)"
  if cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"; then
    echo "=== $1: built"
  else
    echo "=== $1: FAILED"
    failed+=("$1")
  fi
}

# The release build whole, tests included, as the README's install commands
# build it (its tests are the dev build's, so they are not run again).
if [ -z "${FRAMESIFT_PRESETS:-}" ]; then build_only release; fi

# The Python package against the dev build's library (builds it if need be).
echo "=== python: venv, install, pytest"
if bash tools/run-python-tests.sh; then echo "=== python: passed"; else echo "=== python: FAILED"; failed+=(python); fi

shopt -s nullglob
fuzzers=(fuzz/*.cpp)
if [ ${#fuzzers[@]} -gt 0 ] && [ -z "${FRAMESIFT_PRESETS:-}" ]; then
  echo "=== fuzz: configure, build, run"
  seconds=${FRAMESIFT_FUZZ_SECONDS:-30}
  if cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$jobs"; then
    # Each target on its seeds with its dictionary, several at once.
    bash tools/run-fuzz.sh build/fuzz "$seconds" "$jobs" || failed+=(fuzz-run)
  else
    failed+=(fuzz)
  fi
fi

# The benchmarks must build; running them is no test.
if [ -z "${FRAMESIFT_PRESETS:-}" ]; then
  fsx_need "${FSX_BENCH_PACKAGES[@]}"
  build_only bench
fi

# The 32-bit Windows DLL and the suite under Wine (installs what it needs).
if [ -z "${FRAMESIFT_PRESETS:-}" ]; then
  echo "=== win32: build, test under Wine"
  if bash tools/run-win32-tests.sh; then echo "=== win32: passed"; else echo "=== win32: FAILED"; failed+=(win32); fi
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all tests passed: ${presets[*]}${fuzzers:+ fuzz}"
