#!/usr/bin/env bash
# Usage: check-install.sh BUILD_DIR
#
# `cmake --install` into a temporary root (DESTDIR) under an unusual prefix:
# every file lands where freedesktop and Debian look for it, the installed
# tastavox-check finds the shipped data files from its own location and a
# user's own ones in $XDG_DATA_HOME before them, and all of that still holds
# once the whole prefix is moved elsewhere.
set -uo pipefail

build=$1
root=$(mktemp -d /tmp/tastavox-install.XXXXXXXX) || exit 1
trap 'rm -rf "$root"' EXIT
failed=0

fail() {
    echo "FAIL: $*" >&2
    failed=1
}

prefix=/opt/Tastavox\ Test
if ! DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1; then
    cat "$root/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
fi
top=$root$prefix

for file in bin/tastavox bin/tastavox-check \
    share/tastavox/Daten/KeyNames.txt share/tastavox/Daten/KeyText.txt share/tastavox/Daten/KeyText1.txt \
    share/tastavox/Daten/Shortcuts.txt share/tastavox/Daten/Shortcuts5.txt \
    share/tastavox/Sounds/Starten.wav share/tastavox/Sounds/Stoppen.wav share/tastavox/Sounds/Falsch.wav \
    share/tastavox/Sounds/Richtig.wav share/tastavox/Sounds/Timeout.wav \
    share/tastavox/Hilfe/Tastavox-Hilfe.txt share/tastavox/Hilfe/Kurztasten.txt share/tastavox/Hilfe/History.txt \
    share/applications/de.tastavox.Tastavox.desktop \
    share/icons/hicolor/scalable/apps/de.tastavox.Tastavox.svg \
    share/metainfo/de.tastavox.Tastavox.metainfo.xml \
    share/man/man1/tastavox.1 share/man/man1/tastavox-check.1; do
    [ -f "$top/$file" ] || fail "not installed: $file"
done
for program in bin/tastavox bin/tastavox-check; do
    [ -x "$top/$program" ] || fail "not executable: $program"
done
# bin/ holds programs only; data beside them would be found there first.
extra=$(find "$top/bin" -mindepth 1 ! -name tastavox ! -name tastavox-check)
[ -z "$extra" ] || fail "more than the programs in bin/: $extra"
# The build's helpers and tests stay in the build.
extra=$(find "$top" -type f | grep -v -E '/(bin/tastavox(-check)?|share/(tastavox|applications|icons|metainfo|man)/.*)$')
[ -z "$extra" ] || fail "installed but not part of Tastavox: $extra"

# A user's own data folder with a list of its own and a description file
# that replaces the shipped one.
user=$root/home/data/Tastavox/Daten
mkdir -p "$user"
printf '; Name=Meine eigene Liste\n_STRG_+_C_ = Kopieren\n_STRG_+_V_ = Einfügen\n' >"$user/Shortcuts7.txt"
cp "$top/share/tastavox/Daten/KeyText.txt" "$user/KeyText.txt"

# files_of TOP: what the installed tastavox-check under TOP says it reads.
files_of() {
    (cd "$root" && HOME=$root/home XDG_DATA_HOME=$root/home/data "$1/bin/tastavox-check" --files)
}

expect_files() {
    local top=$1 shipped=$1/share/tastavox/Daten
    local expected
    expected=$(printf '%s\n' \
        "KeyNames.txt: $shipped/KeyNames.txt" \
        "KeyText.txt: $user/KeyText.txt" \
        "KeyText1.txt: $shipped/KeyText1.txt" \
        "Shortcuts.txt: $shipped/Shortcuts.txt" \
        "Shortcuts1.txt: $shipped/Shortcuts1.txt" \
        "Shortcuts2.txt: $shipped/Shortcuts2.txt" \
        "Shortcuts3.txt: $shipped/Shortcuts3.txt" \
        "Shortcuts4.txt: $shipped/Shortcuts4.txt" \
        "Shortcuts5.txt: $shipped/Shortcuts5.txt" \
        "Shortcuts7.txt: $user/Shortcuts7.txt")
    local actual
    actual=$(files_of "$top")
    [ "$actual" = "$expected" ] || fail "tastavox-check --files under $top:
$(diff <(echo "$expected") <(echo "$actual"))"
}
expect_files "$top"

# A bare name means the file Tastavox reads: the user's own list.
out=$(cd "$root" && XDG_DATA_HOME=$root/home/data "$top/bin/tastavox-check" Shortcuts7.txt 2>&1)
[ "$out" = "$user/Shortcuts7.txt: 2 Einträge" ] || fail "tastavox-check Shortcuts7.txt: $out"

# The prefix moved as a whole: the programs follow it.
moved=$root/elsewhere/tastavox
mkdir -p "$(dirname "$moved")"
mv "$top" "$moved"
expect_files "$moved"

exit $failed
