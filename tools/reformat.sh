#!/usr/bin/env bash
# Formats every C and C++ file in git with Debian 12's clang-format 14 and the
# style in .clang-format; --check changes nothing and lists the files whose
# format differs (exit status 1), as the first stage of tools/run-tests.sh
# runs it. The files are those git tracks (in the order of git ls-files), so
# two runs over the same tree give the same bytes.
#
#   bash tools/reformat.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}
"$format" --version | grep -q ' version 14\.' || { echo "reformat: $format is not clang-format 14" >&2; exit 2; }
files() { git ls-files -z -- '*.c' '*.cpp' '*.h' '*.hpp'; }
if [ "${1:-}" = "--check" ]; then
  # Each file's name on a line of its own where its format differs.
  found=$(mktemp -t framesift-format.XXXXXX)
  trap 'rm -f "$found"' EXIT
  if ! files | xargs -0 -n 16 -P "$(nproc)" "$format" --style=file --dry-run --Werror 2>"$found"; then
    grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$found" | cut -d: -f1 | sort -u | sed 's|$|: not formatted (bash tools/reformat.sh)|'
    exit 1
  fi
  echo "format: every C and C++ file follows .clang-format"
else
  files | xargs -0 -n 16 -P "$(nproc)" "$format" --style=file -i
fi
