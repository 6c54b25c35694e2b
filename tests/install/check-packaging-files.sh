#!/usr/bin/env bash
# Usage: check-packaging-files.sh SOURCE_DIR PACKAGING_BUILD_DIR
#
# The desktop entry, the AppStream metainfo and the man pages as the desktop,
# the software centres and man find them: each passes its own validator, and
# the names that tie them together (application id, desktop file, icon,
# programs) agree.
set -uo pipefail

source_dir=$1
built=$2
id=de.tastavox.Tastavox
desktop=$source_dir/packaging/$id.desktop
metainfo=$built/$id.metainfo.xml
icon=$source_dir/packaging/$id.svg
failed=0

fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# Hints are advice (Accessibility alone would ask for Utility as well, which
# would list the program twice in the menu); errors and warnings fail.
if ! out=$(desktop-file-validate "$desktop" 2>&1); then
    fail "desktop-file-validate: $out"
elif grep -E ': (error|warning): ' <<<"$out" >&2; then
    fail "desktop-file-validate complains about $desktop"
fi

# Without the network: no screenshots or URLs to fetch.
if ! out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
    fail "appstreamcli validate: $out"
elif grep -E '^[EW]: ' <<<"$out" >&2; then
    fail "appstreamcli complains about $metainfo"
fi

for page in tastavox.1 tastavox-check.1; do
    # man's own check runs groff with every warning on; a clean page says
    # nothing on stderr.
    warnings=$(MANWIDTH=80 man --warnings -l "$built/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page renders with warnings: $warnings"
    text=$(MANWIDTH=80 MAN_KEEP_FORMATTING=0 man -l "$built/$page" 2>/dev/null | col -b)
    name=${page%.1}
    grep -q "^ *$name - " <<<"$text" || fail "$page: no NAME line for $name"
    grep -q "@[A-Z_]*@" "$built/$page" && fail "$page: a placeholder was not filled"
done

value() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(value Icon)" = "$id" ] || fail "desktop entry: Icon is not $id"
[ "$(value Exec)" = tastavox ] || fail "desktop entry: Exec is not tastavox"
grep -q '^Name\[de\]=' "$desktop" || fail "desktop entry: no German name"
grep -q '^Comment\[de\]=' "$desktop" || fail "desktop entry: no German comment"
grep -q '^Keywords\[de\]=' "$desktop" || fail "desktop entry: no German keywords"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo: id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metainfo: launchable is not $id.desktop"
grep -q '<p xml:lang="de">' "$metainfo" || fail "metainfo: no German description"
grep -q "@[A-Z_]*@" "$metainfo" && fail "metainfo: a placeholder was not filled"
grep -q '<screenshot' "$metainfo" && fail "metainfo: screenshots need the network"
xmllint_ok=$(python3 -c 'import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); print(d.documentElement.tagName)' "$icon" 2>&1)
[ "$xmllint_ok" = svg ] || fail "icon: not an SVG document: $xmllint_ok"

exit $failed
