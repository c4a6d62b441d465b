#!/usr/bin/env bash
# check-exports.sh framesift.dll framesift.h: the DLL's export table holds
# exactly the functions the public header declares, under their plain names,
# and the DLL imports only system libraries (the C++ runtime is linked in).
set -euo pipefail
dll=$1 header=$2
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
dump=$("$objdump" -p "$dll")

# The name pointer table: lines "	[   n] Name" after its heading.
exported=$(awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                on && /^\t\[ *[0-9]+\] / { print $NF; next }
                on { on = 0 }' <<<"$dump" | sort)
declared=$(grep -oE 'FSX_API int FSX_CALL FSX_[A-Za-z]+' "$header" | awk '{ print $NF }' | sort)

status=0
if [ "$(wc -l <<<"$declared")" -ne 21 ]; then
  echo "the header declares $(wc -l <<<"$declared") functions, not 21"; status=1
fi
if [ "$exported" != "$declared" ]; then
  echo "export table differs from the header (< exported, > declared):"
  diff <(echo "$exported") <(echo "$declared") || true
  status=1
fi
imports=$(awk '/DLL Name:/ { print $NF }' <<<"$dump")
if grep -qiE '^lib' <<<"$imports"; then
  echo "the DLL needs runtime libraries beside it:"; grep -iE '^lib' <<<"$imports"; status=1
fi
[ $status -eq 0 ] && echo "exports: $(wc -l <<<"$exported") plain names; imports: $(echo $imports)"
exit $status
