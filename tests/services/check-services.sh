#!/usr/bin/env bash
# Self-check of the test desktop that scripts/test-services provides: X with
# a German keymap and a window manager (or, with TEST_SERVICES_DISPLAY=wayland,
# mutter with a German keymap and its remote desktop), the AT-SPI registry,
# PulseAudio with a null sink, and speech-dispatcher really producing sound
# at that sink.
#
# Run it either inside the services (scripts/test-services this-script) or
# on its own, in which case it starts them itself and afterwards also checks
# that no service process outlived them. Inside services of the other kind
# than TEST_SERVICES_DISPLAY asks for, it starts its own too.
#
# Prints one PASS/FAIL line per check and "N passed, N failed" at the end;
# exits non-zero when anything failed.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)

passed=0
failed=0
pass() { printf 'PASS: %s\n' "$*"; passed=$((passed + 1)); }
failc() { printf 'FAIL: %s\n' "$*"; failed=$((failed + 1)); }
# check DESCRIPTION CMD... : CMD's output is shown when it fails, or always
# when the call is prefixed with show=1.
check() {
    local what=$1 out ok=1
    shift
    out=$("$@" 2>&1) || ok=0
    if [ $ok = 1 ]; then pass "$what"; else failc "$what"; fi
    if [ -n "$out" ] && { [ $ok = 0 ] || [ -n "${show:-}" ]; }; then
        printf '%s\n' "$out" | sed 's/^/    /'
    fi
    return 0
}
finish() {
    printf '%d passed, %d failed\n' "$passed" "$failed"
    [ "$failed" -eq 0 ]
    exit
}

# ---------------------------------------------------------------------------
# On its own: start the services around a second run of this script, then
# make sure they are all gone.

if [ -z "${TEST_SERVICES_DIR:-}" ] || [ "${XDG_SESSION_TYPE:-}" != "${TEST_SERVICES_DISPLAY:-x11}" ]; then
    marker=$(mktemp)
    trap 'rm -f "$marker"' EXIT
    CHECK_SERVICES_MARKER=$marker "$repo/scripts/test-services" "$0" "$@"
    inner_rc=$?
    root=$(cat "$marker")
    if [ "$inner_rc" -eq 0 ]; then
        pass "checks inside the services"
    else
        failc "checks inside the services (exit code $inner_rc)"
    fi
    if [ -z "$root" ]; then
        failc "the inner run reported its service folder"
        finish
    fi
    leftovers=()
    for env in /proc/[0-9]*/environ; do
        pid=${env#/proc/}
        pid=${pid%/environ}
        if { tr '\0' '\n' <"$env" | grep -xF "TEST_SERVICES_DIR=$root"; } >/dev/null 2>&1; then
            leftovers+=("$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)")
        fi
    done
    if [ ${#leftovers[@]} -eq 0 ]; then
        pass "no process of the run is left after it ended"
    else
        failc "processes left after the run: ${leftovers[*]}"
    fi
    if [ ! -e "$root/runtime" ]; then
        pass "the private runtime folder was removed"
    else
        failc "the private runtime folder $root/runtime is still there"
    fi
    [ "$inner_rc" -eq 0 ] && rm -rf "$root"
    finish
fi

[ -n "${CHECK_SERVICES_MARKER:-}" ] && printf '%s\n' "$TEST_SERVICES_DIR" >"$CHECK_SERVICES_MARKER"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---------------------------------------------------------------------------
# The desktop: X, keymap, window manager; or mutter, keymap, remote desktop.

if [ "$XDG_SESSION_TYPE" = x11 ]; then
    xdpyinfo -queryExtensions >"$work/xdpyinfo" 2>&1
    show=1 check "X display $DISPLAY answers" head -n 3 "$work/xdpyinfo"
    check "X has XTEST" grep -q XTEST "$work/xdpyinfo"
    check "X has XKEYBOARD" grep -q XKEYBOARD "$work/xdpyinfo"
    check "keymap layout is de" \
        bash -c 'setxkbmap -query | grep -Eq "^layout:[[:space:]]+de$"'
    xmodmap -pke >"$work/keymap" 2>&1
    keysym_of() { awk -v k="$1" '$1 == "keycode" && $2 == k { print $4; exit }' "$work/keymap"; }
    check "keycode 20 is ssharp" [ "$(keysym_of 20)" = ssharp ]
    check "keycode 29 is z (QWERTZ)" [ "$(keysym_of 29)" = z ]
    check "keycode 52 is y (QWERTZ)" [ "$(keysym_of 52)" = y ]
    check "keycode 34 is udiaeresis" [ "$(keysym_of 34)" = udiaeresis ]
    check "keycode 94 is less (ISO key)" [ "$(keysym_of 94)" = less ]
    check "window manager announces itself on the root window" \
        bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id #"'
else
    check "no X display is set" [ -z "${DISPLAY:-}" ]
    check "Wayland socket $WAYLAND_DISPLAY exists" [ -S "$WAYLAND_DISPLAY" ]
    check "QT_QPA_PLATFORM is wayland" [ "${QT_QPA_PLATFORM:-}" = wayland ]
    check "mutter's remote desktop is on the session bus" bash -c 'dbus-send --session --print-reply \
        --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.gnome.Mutter.RemoteDesktop | grep -q "boolean true"'
    check "a Wayland client gets the German keymap" /usr/bin/python3 "$repo/scripts/wayland-session-helper" keymap-is-german
    show=1 check "the key tool finds ssharp, z, y, udiaeresis and less where a German keyboard has them" \
        /usr/bin/python3 -c '
import sys
sys.path.insert(0, sys.argv[1])
from wayland_keys import WaylandKeyboard
with WaylandKeyboard() as keyboard:
    found = [keyboard.keycode(name) for name in ("ssharp", "z", "y", "udiaeresis", "less")]
    print(found)
    assert found == [20, 29, 52, 34, 94]
' "$repo/tests/e2e"
fi

# ---------------------------------------------------------------------------
# D-Bus and AT-SPI.

check "session bus answers" dbus-send --session --print-reply \
    --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetId
check "org.a11y.Bus has an owner" bash -c 'dbus-send --session --print-reply \
    --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q "boolean true"'
show=1 check "pyatspi lists the desktop's applications" /usr/bin/python3 -c '
import pyatspi
desktop = pyatspi.Registry.getDesktop(0)
print(desktop, desktop.childCount)
assert desktop.childCount >= 0
'
check "QT_LINUX_ACCESSIBILITY_ALWAYS_ON is 1" [ "${QT_LINUX_ACCESSIBILITY_ALWAYS_ON:-}" = 1 ]

# ---------------------------------------------------------------------------
# Sound.

show=1 check "pactl info answers" bash -c 'pactl info | grep -E "^(Server String|Server Name|Server Version|Default Sink|Default Source):"'
check "default sink is nullsink" bash -c 'pactl info | grep -qx "Default Sink: nullsink"'

# record FILE CMD... : records the null sink's monitor while CMD runs.
# The recorder is waited for until PulseAudio lists its stream; afterwards
# 0.3 s more are recorded so that the last buffered audio arrives.
record() {
    local file=$1 rec rc i name=check-services-$BASHPID
    shift
    parec -d nullsink.monitor --latency-msec=50 --file-format=wav \
        --rate=48000 --channels=1 --format=s16le \
        --client-name="$name" "$file" &
    rec=$!
    for ((i = 0; i < 100; i++)); do
        pactl list source-outputs 2>/dev/null |
            grep -c "application.name = \"$name\"" >/dev/null && break
        sleep 0.05
    done
    "$@"
    rc=$?
    sleep 0.3
    kill -TERM "$rec" 2>/dev/null
    wait "$rec" 2>/dev/null
    return "$rc"
}
rms_of() {
    sox "$1" -n stat 2>&1 | awk '/^RMS[[:space:]]+amplitude:/ { print $3 }'
}
# audible FILE: RMS above 0.01 (speech on this setup measures ~0.1).
audible() {
    local rms
    rms=$(rms_of "$1")
    printf '%s: RMS amplitude %s, length %ss\n' "${1##*/}" "${rms:-?}" \
        "$(soxi -D "$1" 2>/dev/null || echo '?')"
    awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.01) }'
}
silent() {
    local rms
    rms=$(rms_of "$1")
    printf '%s: RMS amplitude %s\n' "${1##*/}" "${rms:-?}"
    [ -n "$rms" ] && awk -v r="$rms" 'BEGIN { exit !(r < 0.001) }'
}

record "$work/quiet.wav" sleep 0.5
show=1 check "null sink is silent when nothing plays" silent "$work/quiet.wav"

check "speech-dispatcher lists the espeak-ng module" \
    bash -c 'spd-say -O | grep -qx espeak-ng'
check "spd-say -w returns after speaking" \
    record "$work/speechd.wav" timeout 20 spd-say -w -l de "Hallo Welt"
show=1 check "speech from speech-dispatcher is audible at the null sink" audible "$work/speechd.wav"

check "espeak-ng | paplay plays" \
    record "$work/espeak.wav" bash -c 'espeak-ng -v de "Hallo" --stdout | timeout 20 paplay'
show=1 check "espeak-ng through PulseAudio is audible at the null sink" audible "$work/espeak.wav"

finish
