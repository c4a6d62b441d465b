# Sourced by .ci/run and tools/run-*.sh: fsx_need PACKAGE... installs the
# Debian packages that are not installed yet (apt-get, as root or via sudo).
fsx_need() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "need root to install: ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  echo "installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# What building the library and the framesift tool needs (the tool's
# argument and output libraries are header-only; its remux, snapshot and
# sheet commands use libavformat, libavcodec and libswscale).
FSX_BUILD_PACKAGES=(cmake ninja-build g++ binutils pkg-config libcli11-dev nlohmann-json3-dev libfmt-dev
                    libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
# What every build preset of the test run needs on top (ffmpeg: ffprobe and
# ffmpeg read back what remux writes; time: /usr/bin/time measures the
# tool's peak memory).
FSX_TEST_PACKAGES=(clang g++-multilib libgtest-dev googletest libclang-rt-14-dev zlib1g-dev libdeflate-dev ffmpeg
                   time)
# The house rules (tools/check-house-rules.sh): the format and the
# bug-finding checks of Debian 12's clang 14.
FSX_RULES_PACKAGES=(clang-format-14 clang-tidy-14 python3)
# The Python package: Debian's venv, setuptools and wheel to install it, and
# its tests' pytest, dask and distributed, pandas (to_dataframe), fsspec with
# aiohttp and requests (http:// URLs), ffmpeg and mencoder (files made at test time)
# (tools/run-python-tests.sh).
FSX_PYTHON_PACKAGES=(python3 python3-venv python3-setuptools python3-wheel python3-pytest python3-dask python3-distributed
                     python3-pandas python3-fsspec python3-aiohttp python3-requests ffmpeg mencoder)
# The GStreamer plugin and its tests: the dev packages it builds on, and the
# elements its pipelines use (typefinders, queues, playbin and fakesinks;
# the parsers of -bad and the decoders of -libav for the pictures; the tools
# for gst-launch-1.0).
FSX_GST_PACKAGES=(libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-tools)
# framesift view (tools/view/, in framesift-media): the HTTP server library
# (cpp-httplib, which brings libssl and brotli with it), libswresample for the
# player's audio, and the charting library the page loads from where Debian
# puts it (node-d3).
FSX_VIEW_PACKAGES=(libcpp-httplib-dev libswresample-dev node-d3)
# Its browser tests (tests/view/browser_test.py): headless Chromium driven
# by Selenium, Pillow to compare the screenshots, a fixed font.
FSX_VIEW_TEST_PACKAGES=(chromium chromium-driver python3-selenium python3-pil fonts-dejavu-core)
# Building the benchmarks (bench/; the test run builds them, never runs them):
# the peers they are timed against.
FSX_BENCH_PACKAGES=(pkg-config libavformat-dev libavcodec-dev libavutil-dev libdeflate-dev zlib1g-dev)
# Running them (tools/run-bench.sh): the tools that make their program-stream
# and AVI inputs.
FSX_BENCH_RUN_PACKAGES=(ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad time)
# The Windows step only (tools/run-win32-tests.sh): the MinGW-w64 cross
# compiler and Wine with its 32-bit part (needs dpkg --add-architecture i386).
FSX_WIN32_PACKAGES=(g++-mingw-w64-i686 wine wine32)
