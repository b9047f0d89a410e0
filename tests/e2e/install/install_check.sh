#!/usr/bin/env bash
# Installs the application folder for one user with `./kiwaro install`, with HOME, the XDG folders
# and the user's registry all inside a temporary folder whose name holds a space. Checks the
# registrations, that a clone's build folder and a plain `cmake --install` leave the user's
# registrations alone, the desktop entry and icons, a reinstall that keeps a parent's list,
# removal, `./kiwaro uninstall` (which keeps the family's own files) and the portable archive,
# which registers nothing while it is made.
set -euo pipefail
build=$1 source=$2
root=$(mktemp -d)
# The build folder's own registry is changed by the clone's set-up below: it is put back.
build_registry=$build/registry
if [ -f "$build_registry" ]; then cp -p "$build_registry" "$root/build-registry.saved"; fi
restore() {
  if [ -f "$root/build-registry.saved" ]; then cp -p "$root/build-registry.saved" "$build_registry"; else rm -f "$build_registry"; fi
  rm -rf "$root"
}
trap restore EXIT
fail() { echo "install check: $*" >&2; exit 1; }

export HOME="$root/a home" XDG_DATA_HOME="$root/a home/.local/share" XDG_CONFIG_HOME="$root/a home/.config"
export KIWARO_REGISTRY="$root/registry"
app="$XDG_DATA_HOME/kiwaro"
entry="$XDG_DATA_HOME/applications/kiwaro.desktop"
mkdir -p "$HOME"

# The rows of the registry ($2, the user's by default) that name a server library in $1 (the
# folder), or none.
registered_from() {
  local registry=${2:-$KIWARO_REGISTRY}
  [ -f "$registry" ] || return 0
  awk -F'\t' -v dir="$1/" '$1 == "class" && index($5, dir) == 1 { print $5 }' "$registry" | sort
}
progids() {
  [ -f "$KIWARO_REGISTRY" ] || return 0
  awk -F'\t' '$1 == "progid" { print $2 }' "$KIWARO_REGISTRY" | sort
}
expect_registered() {
  local expected
  expected=$(for n in 1 2 3 4 5 6; do echo "$1/QMT0$n.so"; done)
  [ "$(registered_from "$1")" = "$expected" ] || fail "the packs in $1 are not registered once each: $(registered_from "$1")"
  [ "$(progids | wc -l)" -eq 6 ] || fail "expected six ProgIDs, found: $(progids | tr '\n' ' ')"
}
# ./kiwaro install, from a clone whose own application folder is $clone; later installs take its
# two steps after the set-up directly.
clone="$root/a clone/app"
install_for_user() {
  env -u KIWARO_REGISTRY cmake --install "$build" --prefix "$app" >/dev/null
  "$app/kiwaro-desktop" install >/dev/null
}

# 1. Install: packs registered, the entry names the installed program, icons in the usual sizes.
KIWARO_BUILD_DIR=$build KIWARO_APP_DIR=$clone KIWARO_HOME_APP=$app "$source/kiwaro" install >/dev/null
expect_registered "$app"
[ -z "$(registered_from "$clone")" ] || fail "the clone's packs are in the user's registry"
[ "$(registered_from "$clone" "$build_registry" | wc -l)" -eq 6 ] || fail "the clone's packs are not in $build_registry"
[ -z "$(registered_from "$app" "$build_registry")" ] || fail "the installed copy's packs are in the build's registry"
grep -qx 'mavelo' "$app/installed-files.txt" || fail "the list of installed files lacks mavelo"
grep -qx 'icons/kiwaro-48.png' "$app/installed-files.txt" || fail "the list of installed files lacks the icons"
! grep -q '^config' "$app/installed-files.txt" || fail "the list of installed files names the parent's config"

# 1a. The clone set up again, and a plain cmake --install elsewhere, leave the user's registrations
#     as they are: the desktop copy keeps its packs.
cp "$KIWARO_REGISTRY" "$root/user-registry.before"
KIWARO_BUILD_DIR=$build KIWARO_APP_DIR=$clone "$source/kiwaro" setup >/dev/null
cmp -s "$KIWARO_REGISTRY" "$root/user-registry.before" || fail "./kiwaro setup changed the user's registry"
out=$(env -u KIWARO_REGISTRY cmake --install "$build" --prefix "$root/by hand")
cmp -s "$KIWARO_REGISTRY" "$root/user-registry.before" || fail "cmake --install changed the user's registry"
[ ! -e "$XDG_CONFIG_HOME/kiwaro/registry" ] || fail "cmake --install wrote the default registry"
grep -q 'The packs are not registered' <<<"$out" || fail "cmake --install did not say the packs are not registered"
[ -x "$app/mavelo" ] || fail "no program in $app"
[ -f "$entry" ] || fail "no desktop entry"
grep -qx "Exec=\"$app/mavelo\"" "$entry" || fail "the entry's Exec does not name $app/mavelo: $(grep Exec "$entry")"
grep -qx "Icon=kiwaro" "$entry" || fail "the entry names no icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry" || fail "invalid desktop entry"; fi
for size in 48 64 128 256; do
  icon="$XDG_DATA_HOME/icons/hicolor/${size}x${size}/apps/kiwaro.png"
  [ -f "$icon" ] || fail "no ${size}px icon"
  [ "$(identify -format '%w %h' "$icon")" = "$size $size" ] || fail "the ${size}px icon has the wrong size"
done
for n in 1 2 3 4 5 6; do cmp -s "$source/config/qmt0$n.ini" "$app/config/qmt0$n.ini" || fail "qmt0$n.ini differs"; done

# 2. Reinstall over a parent's edit: the list stays, each pack is registered once.
printf '104,\xca\xae\r\n101,\xd2\xbb\r\n' > "$app/config/qmt01.ini"
install_for_user
[ "$(od -An -tx1 "$app/config/qmt01.ini" | tr -d ' \n')" = "3130342ccaae0d0a3130312cd2bb0d0a" ] \
  || fail "the reinstall replaced the edited list"
expect_registered "$app"

# 3. kiwaro-desktop remove: no registrations, no entry, no icons; the program's files stay.
"$app/kiwaro-desktop" remove >/dev/null
[ -z "$(registered_from "$app")" ] || fail "packs still registered after remove"
[ -z "$(progids)" ] || fail "ProgIDs still registered after remove: $(progids | tr '\n' ' ')"
[ ! -e "$entry" ] || fail "the desktop entry is still there"
[ -z "$(find "$XDG_DATA_HOME/icons" -name kiwaro.png)" ] || fail "icons left behind"
[ -x "$app/mavelo" ] || fail "remove took the program away"

# 4. ./kiwaro uninstall: the same; the program's files and what it wrote at run time go, the
#    parent's config and the family's own files stay (a drawing saved beside the program, a
#    folder of photos, a file the family hid, one in the icons folder).
install_for_user
printf 'BM drawing' > "$app/宝贝的画.bmp"
mkdir -p "$app/photos"
printf 'photo' > "$app/photos/me.jpg"
printf 'ours' > "$app/secret.txt"
printf 'our own icon' > "$app/icons/family.png"
printf 'MThd' > "$app/temp.mid"
printf 'skin' > "$app/skin.skn"
printf 'secret.txt\ntemp.mid\n' > "$app/.hidden"
KIWARO_HOME_APP="$app" "$source/kiwaro" uninstall >/dev/null
[ -z "$(progids)" ] || fail "ProgIDs still registered after uninstall"
[ ! -e "$entry" ] || fail "the desktop entry is still there after uninstall"
left=$(cd "$app" && find . -mindepth 1 ! -path './config/*' | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./.hidden ./config ./icons ./icons/family.png ./photos ./photos/me.jpg ./secret.txt ./宝贝的画.bmp " ] \
  || fail "uninstall left: $left"
[ "$(cat "$app/.hidden")" = "secret.txt" ] || fail "the hidden list after uninstall: $(cat "$app/.hidden")"
[ "$(cat "$app/宝贝的画.bmp")" = "BM drawing" ] || fail "uninstall changed the family's drawing"
[ "$(od -An -tx1 "$app/config/qmt01.ini" | tr -d ' \n')" = "3130342ccaae0d0a3130312cd2bb0d0a" ] \
  || fail "uninstall lost the parent's list"

# 4a. Without the family's files, uninstall leaves the config folder alone.
rm -rf "$app/宝贝的画.bmp" "$app/photos" "$app/secret.txt" "$app/.hidden" "$app/icons"
install_for_user
KIWARO_HOME_APP="$app" "$source/kiwaro" uninstall >/dev/null
[ "$(ls -A "$app")" = "config" ] || fail "uninstall left: $(ls -A "$app" | tr '\n' ' ')"

# 5. The archive: made without touching the registry, it holds the application folder in a
#    folder "kiwaro", and unpacked elsewhere it installs from where it lies.
rm -f "$KIWARO_REGISTRY"
cpack -G TGZ --config "$build/CPackConfig.cmake" -B "$root/pack" >/dev/null
[ ! -e "$KIWARO_REGISTRY" ] || fail "making the archive registered: $(cat "$KIWARO_REGISTRY")"
archive=$(ls "$root"/pack/kiwaro-*.tar.gz)
listing=$(tar -tzf "$archive" | sed -n 's|^\(\./\)\?kiwaro/||p')
for file in mavelo regsvr kiwaro-desktop QMT01.so QMT06.so config/qmt01.ini config/qmt06.ini icons/kiwaro-48.png installed-files.txt; do
  grep -qx "$file" <<<"$listing" || fail "the archive lacks $file"
done
unpacked="$root/unpacked here"
mkdir -p "$unpacked"
tar -xzf "$archive" -C "$unpacked"
unpacked="$unpacked/kiwaro"
for n in 1 2 3 4 5 6; do cmp -s "$source/config/qmt0$n.ini" "$unpacked/config/qmt0$n.ini" || fail "archive's qmt0$n.ini differs"; done
"$unpacked/kiwaro-desktop" install >/dev/null
expect_registered "$unpacked"
grep -qx "Exec=\"$unpacked/mavelo\"" "$entry" || fail "the unpacked entry's Exec: $(grep Exec "$entry")"
"$unpacked/kiwaro-desktop" remove >/dev/null
[ -z "$(progids)" ] || fail "ProgIDs still registered after removing the unpacked copy"
echo "install check: ok"
