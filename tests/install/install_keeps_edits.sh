#!/usr/bin/env bash
# Installs the application folder into a temporary prefix, edits a list, installs again.
set -euo pipefail
build=$1 source=$2
prefix=$(mktemp -d)
export KIWARO_REGISTRY=$prefix/registry
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/app" >/dev/null
for n in 1 2 3 4 5 6; do
  cmp "$source/config/qmt0$n.ini" "$prefix/app/config/qmt0$n.ini"
done
printf '105,\xc4\xbe\r\n' > "$prefix/app/config/qmt01.ini"
rm "$prefix/app/config/qmt02.ini"
# The learning record, written at run time, is the family's too.
printf 'the record' > "$prefix/app/config/record.sqlite"
# A file an earlier version installed stays on the list of installed files, for the uninstall.
printf 'from-an-older-version.so\n' >> "$prefix/app/installed-files.txt"
cmake --install "$build" --prefix "$prefix/app" >/dev/null
manifest=$prefix/app/installed-files.txt
for name in mavelo regsvr QMT01.so QMT06.so fengche.swf from-an-older-version.so; do
  grep -qx "$name" "$manifest" || { echo "the list of installed files lacks $name"; exit 1; }
done
! grep -q '^config' "$manifest" || { echo "the list of installed files names the parent's config"; exit 1; }
[ "$(sort -u "$manifest" | wc -l)" -eq "$(wc -l < "$manifest")" ] || { echo "the list of installed files repeats a name"; exit 1; }
[ "$(cat "$prefix/app/config/qmt01.ini")" = "$(printf '105,\xc4\xbe\r\n')" ] || { echo "the edited list was overwritten"; exit 1; }
cmp "$source/config/qmt02.ini" "$prefix/app/config/qmt02.ini"
[ "$(cat "$prefix/app/config/record.sqlite")" = "the record" ] || { echo "the learning record was not kept"; exit 1; }
echo "install keeps config edits: ok"
