#!/usr/bin/env bash
# Installing over a folder whose program and libraries are in use: each file is replaced by a new
# one under its name, never written into, so what a running program has loaded stays as it was.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
app=$prefix/app
export KIWARO_REGISTRY=$prefix/registry
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$app" >/dev/null
names="mavelo regsvr QMT01.so QMT06.so kiwaro-ad-browser.so kiwaro-sound-device.so"
# An older version stands in the folder, each file held open as a running program holds it.
fd=10
for name in $names; do
  printf 'an older %s\n' "$name" > "$app/$name.older"
  mv "$app/$name.older" "$app/$name"
  eval "exec $fd<\"\$app/\$name\""
  fd=$((fd + 1))
done
cmake --install "$build" --prefix "$app" >/dev/null
fd=10
for name in $names; do
  held=$(cat <&$fd)
  [ "$held" = "an older $name" ] || { echo "$name was written into while in use"; exit 1; }
  if cmp -s "$app/$name" <(printf 'an older %s\n' "$name"); then echo "$name was not replaced"; exit 1; fi
  grep -qx "$name" "$app/installed-files.txt" || { echo "the list of installed files lacks $name"; exit 1; }
  fd=$((fd + 1))
done
cmp "$build/packs/QMT01.so" "$app/QMT01.so"
leftover=$(find "$app" -name '*.kiwaro-new')
[ -z "$leftover" ] || { echo "left behind: $leftover"; exit 1; }
! grep -q 'kiwaro-new' "$app/installed-files.txt" || { echo "the list of installed files names a new file"; exit 1; }
"$app/regsvr" "$app/QMT01.so" >/dev/null
echo "install replaces files in use: ok"
