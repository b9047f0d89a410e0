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
cmake --install "$build" --prefix "$prefix/app" >/dev/null
[ "$(cat "$prefix/app/config/qmt01.ini")" = "$(printf '105,\xc4\xbe\r\n')" ] || { echo "the edited list was overwritten"; exit 1; }
cmp "$source/config/qmt02.ini" "$prefix/app/config/qmt02.ini"
echo "install keeps config edits: ok"
