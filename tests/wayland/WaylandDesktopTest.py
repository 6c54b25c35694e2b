"""The Wayland test desktop proven with plain Qt windows (wayland-key-probe):
keys typed through mutter's remote desktop arrive as a keyboard's keys do,
mutter's own shortcuts act on a window unless it holds a keyboard-shortcuts
inhibitor, and the window's accessible tree is on the AT-SPI bus.

Run inside scripts/test-services with TEST_SERVICES_DISPLAY=wayland:
    WaylandDesktopTest.py PATH/TO/wayland-key-probe [unittest arguments]

Whether a key did NOT reach a window is never judged by waiting: a later
key or focus change that the window does see closes its record, since the
compositor delivers in order."""

import collections
import os
import re
import subprocess
import sys
import threading
import unittest
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import wait_until  # noqa: E402
from wayland_keys import WaylandKeyboard  # noqa: E402

warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")
import pyatspi  # noqa: E402

PROBE = None
TIMEOUT = 20

# X keycodes (evdev + 8) on the German pc105 keymap.
SHIFT_L, ALT_L, ALT_GR, SUPER_L = 50, 64, 108, 133
TAB, F4, X_KEY = 23, 70, 53

# In a sanitizer build, Qt's Wayland plugin's own leaks at exit are no fault
# of the probe's; everything else still counts.
SANITIZER_ENV = {
    "ASAN_OPTIONS": "fast_unwind_on_malloc=0",
    "LSAN_OPTIONS": "print_suppressions=0:suppressions="
                    + os.path.join(os.path.dirname(os.path.abspath(__file__)), "qt-wayland.lsan.supp"),
}

KEY_LINE = re.compile(r"^(press|release) scan=(\d+) sym=0x([0-9a-f]+) text=(\S+)( repeat)?$")
Key = collections.namedtuple("Key", "kind scan keysym text repeat")


def key_line(kind, scan, repeat=False):
    """Matches the report of a key event: kind and scan code, a repeat of
    the window's own or the key itself."""
    def match(line):
        found = KEY_LINE.match(line)
        return bool(found) and (found.group(1), int(found.group(2)), bool(found.group(5))) == (kind, scan, repeat)
    return match


class Probe:
    """One probe window; its report lines are collected as they come."""

    def __init__(self, title, inhibit=False):
        self.title = title
        args = [PROBE] + (["--inhibit"] if inhibit else []) + [title]
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, encoding="utf-8", env=dict(os.environ, **SANITIZER_ENV))
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def snapshot(self):
        with self.lock:
            return list(self.lines)

    def mark(self):
        return len(self.snapshot())

    def wait_line(self, wanted, since=0, what=None):
        """Waits for a line equal to wanted (or matching it, a callable
        described by what) after position since; returns the position after
        it."""
        match = wanted if callable(wanted) else (lambda line: line == wanted)

        def find():
            for index, line in enumerate(self.snapshot()[since:], since):
                if match(line):
                    return index + 1
            if self.process.poll() is not None:
                raise AssertionError("%s ended (exit %s); it said: %r"
                                     % (self.title, self.process.returncode, self.snapshot()))
            return None
        return wait_until(find, TIMEOUT, lambda: "%s from %s; it said: %r"
                          % (what or repr(wanted), self.title, self.snapshot()))

    def keys(self, since=0, until=None):
        """Every key event between the marks, as a Key."""
        found = []
        for line in self.snapshot()[since:until]:
            match = KEY_LINE.match(line)
            if match:
                text = "" if match.group(4) == "-" else "".join(
                    chr(int(code[2:], 16)) for code in match.group(4).split(","))
                found.append(Key(match.group(1), int(match.group(2)), int(match.group(3), 16), text,
                                 bool(match.group(5))))
        return found

    def presses(self, since=0, until=None):
        """The keys pressed, without the window's own repeats (a window
        that stalls past the repeat delay repeats even a quick tap)."""
        return [key.scan for key in self.keys(since, until) if key.kind == "press" and not key.repeat]

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def close(self):
        """Ends the probe; it must end cleanly."""
        hung = False
        if self.process.poll() is None:
            try:
                self.send("quit")
                self.process.wait(timeout=10)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                hung = self.process.poll() is None
                self.process.kill()
                self.process.wait()
        self.reader.join(timeout=5)
        self.process.stdin.close()
        self.process.stdout.close()
        if hung or self.process.returncode != 0:
            raise AssertionError("%s %s" % (self.title, "did not end when asked" if hung
                                            else "ended with exit code %d" % self.process.returncode))


class WaylandDesktopTest(unittest.TestCase):
    def setUp(self):
        self.assertEqual(os.environ.get("XDG_SESSION_TYPE"), "wayland",
                         "run inside scripts/test-services with TEST_SERVICES_DISPLAY=wayland")
        self.keyboard = WaylandKeyboard()
        self.addCleanup(self.keyboard.close)

    def start(self, title, inhibit=False):
        probe = Probe(title, inhibit)
        self.addCleanup(probe.close)
        probe.wait_line("ready")
        probe.wait_line("active")
        if inhibit:
            probe.wait_line("inhibitor active")
        return probe

    def sentinel(self, probe, since):
        """Taps a key nobody binds and waits until probe has it: every key
        typed before has then reached probe or never will. Returns the
        position after the sentinel's press."""
        self.keyboard.tap(X_KEY)
        return probe.wait_line(key_line("press", X_KEY), since,
                               "the press of the sentinel key %d" % X_KEY)

    def test_keys_arrive_with_scan_code_and_german_text(self):
        probe = self.start("Tasten")
        # keysym name, modifiers held, text the window must get
        cases = [
            ("ssharp", [], "ß"),
            ("z", [], "z"),
            ("y", [], "y"),
            ("odiaeresis", [], "ö"),
            ("adiaeresis", [], "ä"),
            ("numbersign", [], "#"),
            ("less", [], "<"),
            ("ssharp", [SHIFT_L], "?"),
            ("q", [ALT_GR], "@"),
            ("plus", [ALT_GR], "~"),
        ]
        # The local keymap of the key tool agrees with the compositor's on
        # where the German keys are.
        self.assertEqual([self.keyboard.keycode(name) for name in ("ssharp", "z", "y", "odiaeresis", "less")],
                         [20, 29, 52, 47, 94])
        for name, modifiers, text in cases:
            with self.subTest(key=name, modifiers=modifiers):
                keycode = self.keyboard.keycode(name)
                since = probe.mark()
                self.keyboard.chord(*modifiers, keycode)
                chord = modifiers + [keycode]
                end = probe.wait_line(key_line("release", chord[0]), since,
                                      "the release of key %d" % chord[0])
                events = [key for key in probe.keys(since, end) if not key.repeat]
                self.assertEqual([(key.kind, key.scan) for key in events],
                                 [("press", code) for code in chord] + [("release", code) for code in reversed(chord)],
                                 "every key in order, with its X keycode as native scan code")
                press = events[len(modifiers)]
                self.assertEqual(press.text, text)

    def test_lock_keys_are_the_desktops_and_read_back(self):
        probe = self.start("Feststellen")
        caps, num, a, keypad_1 = 66, 77, self.keyboard.keycode("a"), self.keyboard.keycode("KP_End")
        self.assertEqual(self.keyboard.locks_on(), {"caps": False, "num": False, "scroll": False})
        # lock keys to toggle, key to type, text it gives then
        cases = [([caps], a, "A"), ([caps], a, "a"), ([num], keypad_1, "1"), ([num], keypad_1, "")]
        for toggles, keycode, text in cases:
            with self.subTest(toggles=toggles, keycode=keycode):
                for toggle in toggles:
                    self.keyboard.tap(toggle)
                since = probe.mark()
                self.keyboard.tap(keycode)
                end = probe.wait_line(key_line("release", keycode), since,
                                      "the release of key %d" % keycode)
                # The lock key's own events may still be arriving: only the typed key counts.
                self.assertEqual([key.text for key in probe.keys(since, end)
                                  if key.kind == "press" and not key.repeat and key.scan == keycode], [text])
        wait_until(lambda: self.keyboard.locks_on() == {"caps": False, "num": False, "scroll": False}, TIMEOUT,
                   "both locks off again")
        self.keyboard.tap(caps)
        wait_until(lambda: self.keyboard.locks_on()["caps"], TIMEOUT, "Caps Lock on as the compositor says")
        # A keyboard opened later still sees the desktop's lock.
        later = WaylandKeyboard()
        self.addCleanup(later.close)
        self.assertTrue(later.locks_on()["caps"])
        self.keyboard.tap(caps)
        wait_until(lambda: not later.locks_on()["caps"], TIMEOUT, "Caps Lock off again")

    def test_a_held_key_repeats_in_the_window(self):
        """Under Wayland the client repeats a held key itself, at the rate
        the compositor announces: Qt sends each repeat as a release and a
        press, both marked as repeats; the real release comes last."""
        probe = self.start("Halten")
        a = self.keyboard.keycode("a")
        self.assertTrue(self.keyboard.repeats(a))
        self.assertFalse(self.keyboard.repeats(ALT_L))
        since = probe.mark()
        self.keyboard.press(a)
        probe.wait_line(key_line("press", a, repeat=True), since,
                        "a repeated press of the held key")
        self.keyboard.release(a)
        end = probe.wait_line(lambda line: line == "release scan=%d sym=0x61 text=U+0061" % a, since,
                              "the release of the held key, not marked as a repeat")
        events = probe.keys(since, end)
        self.assertEqual(events[0], Key("press", a, 0x61, "a", False))
        self.assertEqual(events[-1], Key("release", a, 0x61, "a", False))
        self.assertTrue(all(key.repeat and key.scan == a for key in events[1:-1]))
        self.assertEqual([key.kind for key in events[1:-1]], ["release", "press"] * ((len(events) - 2) // 2))

    def test_desktop_shortcuts_act_on_a_window_without_inhibitor(self):
        other = self.start("Andere")
        probe = self.start("Ohne")
        other_since, since = other.mark(), probe.mark()
        # Super alone opens nothing under plain mutter, but mutter keeps it.
        self.keyboard.tap(SUPER_L)
        self.keyboard.chord(ALT_L, F4)
        probe.wait_line("close", since)
        self.keyboard.chord(ALT_L, TAB)
        end = probe.wait_line("inactive", since)
        other.wait_line("active", other_since)
        self.assertNotIn(SUPER_L, probe.presses(since, end))
        self.assertNotIn(F4, probe.presses(since, end))
        self.assertNotIn(TAB, probe.presses(since, end))
        # The keys that are no shortcut of their own still come through.
        self.assertIn(ALT_L, probe.presses(since, end))

    def test_an_inhibiting_window_gets_the_desktop_shortcuts(self):
        other = self.start("Andere")
        probe = self.start("Mit", inhibit=True)
        other_since, since = other.mark(), probe.mark()
        self.keyboard.tap(SUPER_L)
        self.keyboard.chord(ALT_L, TAB)
        self.keyboard.chord(ALT_L, F4)
        end = self.sentinel(probe, since)
        self.assertEqual(probe.presses(since, end), [SUPER_L, ALT_L, TAB, ALT_L, F4, X_KEY])
        tab = [key for key in probe.keys(since, end) if (key.kind, key.scan) == ("press", TAB)][0]
        self.assertEqual(tab.keysym, 0xff09, "Tab's keysym")
        window_events = [line for line in probe.snapshot()[since:end] if not KEY_LINE.match(line)]
        self.assertEqual(window_events, [], "no close request, no loss of focus")
        self.assertNotIn("active", other.snapshot()[other_since:])

    def test_shortcuts_act_again_once_the_inhibitor_is_released(self):
        probe = self.start("Wieder", inhibit=True)
        since = probe.mark()
        self.keyboard.chord(ALT_L, F4)
        end = self.sentinel(probe, since)
        self.assertIn(F4, probe.presses(since, end))
        self.assertNotIn("close", probe.snapshot()[since:end])
        probe.send("release")
        since = probe.wait_line("inhibitor released", end)
        self.keyboard.chord(ALT_L, F4)
        end = probe.wait_line("close", since)
        self.assertNotIn(F4, probe.presses(since, end))
        # And asked for anew, the inhibition is granted again.
        probe.send("inhibit")
        since = probe.wait_line("inhibitor active", end)
        self.keyboard.chord(ALT_L, F4)
        end = self.sentinel(probe, since)
        self.assertIn(F4, probe.presses(since, end))
        self.assertNotIn("close", probe.snapshot()[since:end])

    def token_of(self, probe, since):
        """An activation token that probe asks for now, as a launcher does
        for the program it starts."""
        probe.send("token")
        end = probe.wait_line(lambda line: line.startswith("token "), since, "an activation token")
        return probe.snapshot()[end - 1].split(" ", 1)[1], end

    def test_a_token_from_the_focused_window_brings_another_to_the_front(self):
        behind = self.start("Hinten")
        launcher = self.start("Starter")
        behind_since = behind.wait_line("inactive")
        # The token belongs to the launcher's last key, as a click or key
        # in a real launcher would give it.
        self.keyboard.tap(X_KEY)
        since = launcher.wait_line(key_line("release", X_KEY), 0,
                                   "the launcher's key")
        token, since = self.token_of(launcher, since)
        behind.send("activate " + token)
        behind.wait_line("active", behind_since)
        launcher.wait_line("inactive", since)
        self.sentinel(behind, behind_since)

    def test_without_a_valid_token_no_window_comes_to_the_front(self):
        behind = self.start("Hinten")
        front = self.start("Vorn")
        behind.wait_line("inactive")
        self.keyboard.tap(X_KEY)
        since = front.wait_line(key_line("release", X_KEY), 0, "the first key")
        used, since = self.token_of(front, since)
        behind.send("activate " + used)
        behind.wait_line("active")
        # The focus back to the front window, with a token of the one
        # behind while that has the focus; from now on it keeps the focus.
        back, since = self.token_of(behind, behind.mark())
        front_since = front.mark()
        front.send("activate " + back)
        front.wait_line("active", front_since)
        stale, _ = self.token_of(behind, behind.mark())
        # token, why it must not work
        cases = [
            ("no-such-token", "made up"),
            (used, "used already"),
            (stale, "asked for by a window without the focus"),
        ]
        for token, why in cases:
            with self.subTest(why=why):
                behind_since, front_since = behind.mark(), front.mark()
                behind.send("activate " + token)
                behind.wait_line("activation sent", behind_since)
                self.sentinel(front, front_since)
                self.assertNotIn("active", behind.snapshot()[behind_since:])
                self.assertNotIn("inactive", front.snapshot()[front_since:])

    def test_window_is_read_over_atspi(self):
        probe = self.start("Vorlesen")

        def frame():
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is None:
                    continue
                for child in app:
                    if child is not None and child.name == "Vorlesen":
                        return child
            return None
        window = wait_until(frame, TIMEOUT, "the probe window on the AT-SPI bus")
        wait_until(lambda: window.getState().contains(pyatspi.STATE_ACTIVE), TIMEOUT,
                   "the window to be active over AT-SPI")
        label = pyatspi.findDescendant(window, lambda a: a.getRole() == pyatspi.ROLE_LABEL)
        self.assertIsNotNone(label, "a label in the window")
        self.assertEqual(label.name, "Tastenprobe Vorlesen")
        self.assertEqual(probe.process.poll(), None)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: WaylandDesktopTest.py PATH/TO/wayland-key-probe [unittest arguments]")
    PROBE = sys.argv.pop(1)
    unittest.main()
