#!/usr/bin/python3
"""The four learning modes of the real tastavox program, used the way a blind
user does: a mode starts with its menu shortcut, keys come from the keyboard
(XTest, raw keycodes) and everything the trainer says is read from its log
view over AT-SPI, as a screen reader reads it.

Run inside scripts/test-services with the system Python (pyatspi and
python-xlib are Debian packages):

    /usr/bin/python3 LearningModesEndToEnd.py PROGRAM KEYCODE_TOOL [unittest args]

PROGRAM is the built tastavox (Daten/ and Sounds/ beside it), KEYCODE_TOOL
the tastavox-e2e-keycodes helper built beside it.
"""

import array
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings

# No fallbacks: a missing module must fail the test, not skip it.
import pyatspi
from e2e_support import application_of, desktop_keyboard, wait_until
from Xlib import X, display

PROGRAM = None
KEYCODE_TOOL = None

# pyatspi's own calls of the Atspi API it wraps.
warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")

START_KEY_EXPLORATION = (
    "Starte Tastenerforschung - Steuerung+Leertaste stoppt; ALT+F4 beendet das Programm ...")
START_KEY_TEST = "Starte Tastenprüfung - Steuerung+Leertaste stoppt; ALT+F4 beendet das Programm ..."
START_SHORTCUT_EXPLORATION = "Starte Shortcut-Erforschung - Escape lange gedrückt halten stoppt ..."
START_SHORTCUT_TEST = "Starte Shortcut-Prüfung - Escape lange gedrückt halten stoppt ..."
EXPLORATION_ENDED = "Erforschung beendet."
START_KEYS = "Strg+E=Tasten erforschen; Strg+P=Tasten prüfen; Strg+R=Shortcuts erforschen; Strg+U=Shortcuts prüfen"

START_BUTTONS = ("Tasten erforschen", "Tasten prüfen", "Shortcuts erforschen", "Shortcuts prüfen")
ALL_BUTTONS = ("Tasten erforschen", "Tasten prüfen", "Stoppen", "Shortcuts erforschen",
               "Shortcuts prüfen", "Beenden")

# Generous bounds: the tests share two cores with everything else.
STARTUP_TIMEOUT = 30.0
EVENT_TIMEOUT = 10.0
POLL = 0.02

# Escape has to be held for 1.5 s to stop a shortcut mode. Held longer, the
# stop still comes only at the release, so a slow machine gets a margin.
ESCAPE_HOLD = 3.0

# Longer than the X server's auto-repeat delay (660 ms by default), so that a
# held key repeats a good number of times.
KEY_HOLD = 1.5

# Starten.wav and the other cues have an RMS of about -22 dBFS; a null sink
# that plays nothing records exact zeros.
AUDIBLE_RMS = 300.0


def on_wayland():
    """True on the Wayland test desktop (scripts/test-services with
    TEST_SERVICES_DISPLAY=wayland), where the program runs on Qt's wayland
    platform and keys go through the compositor."""
    return os.environ.get("XDG_SESSION_TYPE") == "wayland"


def require_desktop():
    """The desktop and session bus of scripts/test-services, or a loud
    failure."""
    shown_on = "WAYLAND_DISPLAY" if on_wayland() else "DISPLAY"
    if not os.environ.get(shown_on) or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        raise AssertionError("no %s or session bus: run under scripts/test-services" % shown_on)


def data_file(name):
    return os.path.join(os.path.dirname(PROGRAM), "Daten", name)


def read_data_lines(name):
    with open(data_file(name), encoding="utf-8-sig") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith(";"):
                yield line


def key_descriptions():
    """Identifier -> every wording the trainer may use for the key. A group
    "{a|b}" in a description offers alternatives, one of which is spoken."""
    result = {}
    for line in read_data_lines("KeyText.txt"):
        if "=" not in line:
            continue
        name, text = line.split("=", 1)
        name, text = name.strip(), text.strip()
        group = re.search(r"\{([^{}]*)\}", text)
        if group and "|" in group.group(1):
            choices = [c.strip() for c in group.group(1).split("|") if c.strip()]
            result[name] = [text[:group.start()] + c + text[group.end():] for c in choices]
        else:
            result[name] = [text]
    return result


def shortcuts_by_meaning():
    """Meaning -> the combinations (lists of identifiers) that do it."""
    result = {}
    for line in read_data_lines("Shortcuts.txt"):
        if "=" in line:
            combination, meaning = line.split("=", 1)
            keys = [k.strip() for k in combination.split("+")]
            result.setdefault(meaning.strip(), []).append(keys)
    return result


# The left key stands for either of a pair, as a user's hand would choose.
LEFT_OF_PAIR = {"_STRG_": "_STRGL_", "_ALT_": "_ALTL_", "_UMSCH_": "_UMSCHL_", "_WIN_": "_WINL_"}


def keycodes_by_identifier():
    """Identifier -> X keycode, from the program's own key catalogue and key
    table, so that a question can be answered with the key it asks for."""
    out = subprocess.run([KEYCODE_TOOL, data_file("KeyNames.txt")], check=True, capture_output=True,
                         text=True, timeout=60).stdout
    table = {}
    for line in out.splitlines():
        keycode, name = line.split()
        table.setdefault(name, int(keycode))
    if not table:
        raise AssertionError("the keycode tool knows no key")
    return table


class Tastavox:
    """One tastavox process with a configuration and runtime folder of its own,
    seen through AT-SPI."""

    def __init__(self, extra_env=None, settings=None, home=None):
        """settings: values written to the settings file before the start, as
        the file stores them ({"KeyFragen": "i:1"}). home: the folders of an
        earlier run, to start again with what it saved."""
        self.keep_home = home is not None
        self.home = home or tempfile.mkdtemp(prefix="tastavox-e2e-")
        config = os.path.join(self.home, "config")
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(config, exist_ok=True)
        os.makedirs(runtime, 0o700, exist_ok=True)
        if settings:
            os.makedirs(os.path.join(config, "Tastavox"), exist_ok=True)
            with open(os.path.join(config, "Tastavox", "Tastavox.conf"), "w", encoding="utf-8") as conf:
                conf.writelines("%s=%s\n" % item for item in settings.items())
        env = dict(os.environ)
        env.update({"XDG_CONFIG_HOME": config, "XDG_RUNTIME_DIR": runtime})
        if on_wayland():
            # The program picks Qt's wayland platform itself, as on a user's
            # Wayland desktop.
            env.pop("QT_QPA_PLATFORM", None)
        else:
            env["QT_QPA_PLATFORM"] = "xcb"
        env.update(extra_env or {})
        self.output = open(os.path.join(self.home, "output.log"), "w+b")
        self.process = subprocess.Popen([PROGRAM], env=env, stdout=self.output, stderr=subprocess.STDOUT,
                                        cwd=self.home)

    def wait_ready(self):
        self.app = wait_until(self._find_application, STARTUP_TIMEOUT,
                              "tastavox (pid %d) on the accessibility bus" % self.process.pid)
        self.frame = wait_until(lambda: self._find(lambda a: a.getRole() == pyatspi.ROLE_FRAME),
                                STARTUP_TIMEOUT, "the main window on the accessibility bus")
        self.log = wait_until(lambda: self._find(lambda a: a.name == "Protokoll"), STARTUP_TIMEOUT,
                              "the log view named Protokoll")
        self.text = self.log.queryText()
        wait_until(lambda: self.has_state(self.frame, pyatspi.STATE_ACTIVE), STARTUP_TIMEOUT,
                   "the main window to become active")
        wait_until(lambda: self.has_state(self.log, pyatspi.STATE_FOCUSED), STARTUP_TIMEOUT,
                   "the log view to get the focus")

    def _find_application(self):
        return application_of(self.process, self.program_output)

    def _find(self, predicate):
        try:
            return pyatspi.findDescendant(self.app, predicate)
        except Exception:
            return None

    @staticmethod
    def has_state(accessible, state):
        return accessible.getState().contains(state)

    def button(self, name):
        button = self._find(lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == name)
        if button is None:
            raise AssertionError("no button named %r" % name)
        return button

    def sensitive(self, name):
        return self.has_state(self.button(name), pyatspi.STATE_SENSITIVE)

    def menu_item(self, prefix):
        item = self._find(lambda a: a.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM)
                          and a.name.startswith(prefix))
        if item is None:
            raise AssertionError("no menu item %r" % prefix)
        return item

    def log_text(self):
        return self.text.getText(0, -1)

    def log_lines(self):
        text = self.log_text()
        return text.split("\n") if text else []

    def caret(self):
        return self.text.caretOffset

    def wait_lines(self, count, what):
        """The log once it has at least count lines (and never more than it
        shows then: a line too many is a fault the caller's equality finds)."""
        return wait_until(lambda: (lambda lines: lines if len(lines) >= count else None)(self.log_lines()),
                          EVENT_TIMEOUT, "%s (log so far: %r)" % (what, self.log_lines()))

    def program_output(self):
        self.output.flush()
        self.output.seek(0)
        return self.output.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.output.close()
        if not self.keep_home:
            shutil.rmtree(self.home, ignore_errors=True)


class SinkRecorder:
    """Records the null sink's monitor the whole time and tells whether
    anything was heard after a mark."""

    RATE = 48000
    CHANNELS = 2
    WINDOW = 960 * 2  # 20 ms of stereo samples

    def __init__(self):
        self.process = subprocess.Popen(
            ["parec", "-d", "nullsink.monitor", "--latency-msec=50", "--rate=%d" % self.RATE,
             "--channels=%d" % self.CHANNELS, "--format=s16le", "--raw", "--client-name=tastavox-e2e"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.samples = array.array("h")
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # Samples arriving prove that the recording runs.
        wait_until(lambda: self.sample_count() >= self.RATE // 5, EVENT_TIMEOUT,
                   "the first 200 ms recorded from nullsink.monitor")

    def _read(self):
        while True:
            chunk = self.process.stdout.read(4096)
            if not chunk:
                return
            with self.lock:
                whole = len(chunk) - len(chunk) % 2
                self.samples.frombytes(chunk[:whole])

    def sample_count(self):
        if self.process.poll() is not None:
            raise AssertionError("parec ended: %s" % self.process.stderr.read().decode(errors="replace"))
        with self.lock:
            return len(self.samples)

    def loudest_since(self, mark):
        """The highest RMS of a 20 ms window recorded after mark. Windows
        already measured are remembered, so polling costs only the new ones."""
        if getattr(self, "_mark", None) != mark:
            self._mark, self._measured, self._loudest = mark, mark, 0.0
        with self.lock:
            samples = self.samples[self._measured:]
        whole = len(samples) - len(samples) % self.WINDOW
        for start in range(0, whole, self.WINDOW):
            window = samples[start:start + self.WINDOW]
            self._loudest = max(self._loudest, math.sqrt(sum(s * s for s in window) / len(window)))
        self._measured += whole
        return self._loudest

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.reader.join(10)
        self.process.stdout.close()
        self.process.stderr.close()


class ProgramTestCase(unittest.TestCase):
    """What every test of the running program shares: the keyboard, key
    identifiers, starting the program and its modes. It has no tests of its
    own, so that other scripts can build on it."""

    @classmethod
    def setUpClass(cls):
        require_desktop()
        cls.keycode = keycodes_by_identifier()
        cls.descriptions = key_descriptions()

    def setUp(self):
        self.keyboard = desktop_keyboard()
        self.addCleanup(self.keyboard.close)
        self.keyboard.release_all()
        # Keycodes were looked up with Num Lock off; a lock left on by an
        # earlier test would change what the keypad and letters report.
        self.reset_locks()
        self.addCleanup(self.reset_locks)
        self.addCleanup(self.keyboard.release_all)
        self.ctrl = self.keycode["_STRGL_"]
        self.alt = self.keycode["_ALTL_"]

    def reset_locks(self):
        toggles = {"caps": "_FESTSTELL_", "num": "_NUM_", "scroll": "_ROLLEN_"}
        for lock, on in self.keyboard.locks_on().items():
            if on:
                self.keyboard.tap(self.keycode[toggles[lock]])
        wait_until(lambda: not any(self.keyboard.locks_on().values()), EVENT_TIMEOUT, "every lock key off")

    def start_program(self, **kwargs):
        program = Tastavox(**kwargs)
        self.addCleanup(program.stop)
        program.wait_ready()
        return program

    def key(self, identifier):
        return self.keycode[identifier]

    def shortcut(self, letter):
        """A menu shortcut, Ctrl and a letter, pressed like a person: Ctrl
        first, released last."""
        self.keyboard.chord(self.ctrl, self.key("_%s_" % letter))

    def wait_capture(self, on):
        wait_until(lambda: self.keyboard.keyboard_grabbed_elsewhere() == on, EVENT_TIMEOUT,
                   "key capture to go %s" % ("on" if on else "off"))

    def start_mode(self, program, letter, first_line):
        before = program.log_text()
        self.shortcut(letter)
        # A start empties the log and writes its entry in one go.
        wait_until(lambda: program.log_text() not in ("", before), EVENT_TIMEOUT,
                   "the start announcement of Ctrl+%s" % letter)
        lines = program.log_lines()
        self.assertEqual(lines[0], first_line)
        self.wait_capture(True)
        return lines

    def assert_buttons(self, program, mode_runs):
        for name in START_BUTTONS:
            self.assertEqual(program.sensitive(name), not mode_runs,
                             "%r should be %s" % (name, "disabled" if mode_runs else "enabled"))
        self.assertEqual(program.sensitive("Stoppen"), mode_runs)

    def description_of(self, identifier):
        wordings = self.descriptions[identifier]
        self.assertEqual(len(wordings), 1, "%s has alternative wordings" % identifier)
        return wordings[0]

    def identifier_asked(self, question):
        self.assertTrue(question.startswith("Drücke "), "not a key question: %r" % question)
        asked = question[len("Drücke "):]
        found = [name for name, wordings in self.descriptions.items() if asked in wordings]
        self.assertEqual(len(found), 1, "the question %r names no single key: %r" % (question, found))
        return found[0]


class LearningModesEndToEnd(ProgramTestCase):

    # ---- accessibility basics -------------------------------------------------

    def test_buttons_named_and_start_buttons_disabled_while_a_mode_runs(self):
        program = self.start_program()
        names = sorted(a.name for a in pyatspi.findAllDescendants(
            program.app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON))
        self.assertEqual(names, sorted(ALL_BUTTONS))
        self.assert_buttons(program, mode_runs=False)
        # Read with the focused log view: how to begin, which the status bar
        # says only to those who see it.
        self.assertEqual(program.log.description, START_KEYS)

        for letter, first_line, stop in (("E", START_KEY_EXPLORATION, "space"),
                                         ("R", START_SHORTCUT_EXPLORATION, "escape")):
            self.start_mode(program, letter, first_line)
            self.assert_buttons(program, mode_runs=True)
            if stop == "space":
                self.keyboard.chord(self.ctrl, self.key("_LEER_"))
            else:
                self.hold_escape()
            wait_until(lambda: program.log_lines()[-1] == EXPLORATION_ENDED, EVENT_TIMEOUT,
                       "the mode to stop")
            self.assert_buttons(program, mode_runs=False)
            self.wait_capture(False)
            self.assertEqual(program.log.description, START_KEYS, "the description changed with the mode")

    def test_menu_items_say_their_shortcuts_in_german(self):
        program = self.start_program()
        for caption, shortcut in (("Tasten erforschen", "Strg+E"), ("Tasten prüfen", "Strg+P"),
                                  ("Shortcuts erforschen", "Strg+R"), ("Shortcuts prüfen", "Strg+U")):
            name = program.menu_item(caption).name
            self.assertIn(shortcut, name)
            self.assertNotIn("Ctrl", name)

    # ---- key exploration ---------------------------------------------------------

    def test_key_exploration_names_each_new_key_once(self):
        program = self.start_program()
        lines = self.start_mode(program, "E", START_KEY_EXPLORATION)
        self.assertEqual(lines, [START_KEY_EXPLORATION])
        self.assertEqual(program.caret(), 0)

        a, b = self.key("_A_"), self.key("_B_")
        self.keyboard.press(a)
        self.assertEqual(program.wait_lines(2, "A announced"), [START_KEY_EXPLORATION, "A wie Anton"])
        # Held past the server's repeat delay, A repeats: more presses
        # without a release in between, as from a real keyboard.
        self.assertTrue(self.keyboard.repeats(a), "the X server would not repeat a held A")
        time.sleep(KEY_HOLD)
        # B comes after every repeat of A, so once B is in the log every
        # repeat has been dealt with.
        self.keyboard.press(b)
        lines = program.wait_lines(3, "B announced while A is held")
        self.assertEqual(lines, [START_KEY_EXPLORATION, "A wie Anton", "B wie Berta"])
        # The caret stands at the start of the newest entry, where a screen
        # reader reads on.
        self.assertEqual(program.caret(), len(START_KEY_EXPLORATION) + 1 + len("A wie Anton") + 1)

        self.keyboard.release(b)
        self.keyboard.release(a)
        # Released and pressed again, A is new again.
        self.keyboard.tap(a)
        self.assertEqual(program.wait_lines(4, "A announced again")[3], "A wie Anton")

        self.keyboard.chord(self.ctrl, self.key("_LEER_"))
        lines = program.wait_lines(6, "Ctrl+Space to stop the exploration")
        self.assertEqual(lines, [START_KEY_EXPLORATION, "A wie Anton", "B wie Berta", "A wie Anton",
                                 self.description_of("_STRGL_"), EXPLORATION_ENDED])
        self.assertEqual(program.caret(), len(program.log_text()) - len(EXPLORATION_ENDED))
        self.wait_capture(False)

    def test_key_exploration_names_a_key_missing_from_the_catalogue_by_its_codes(self):
        program = self.start_program()
        self.start_mode(program, "E", START_KEY_EXPLORATION)
        # The mute key of multimedia keyboards (evdev KEY_MUTE + 8): Windows
        # reports it as scan code 0x20 extended, virtual-key code 0xAD.
        self.keyboard.tap(121)
        lines = program.wait_lines(2, "the unknown key named")
        self.assertEqual(lines[1:], ["Unbekannte Taste mit Scancode 32, Tastencode 173, erweitert 1"])

    # ---- key test -------------------------------------------------------------

    def answer_key(self, identifier):
        # Modifier keys are judged at their release, every other key at its
        # press; press and release does for both.
        self.keyboard.tap(self.key(identifier))

    def test_key_test_judges_counts_and_sums_up(self):
        program = self.start_program()
        self.start_mode(program, "P", START_KEY_TEST)
        lines = program.wait_lines(2, "the first question")
        self.assertEqual(len(lines), 2, lines)
        self.assertEqual(lines[0], START_KEY_TEST)
        asked = self.identifier_asked(lines[1])
        # The caret stands at the question.
        self.assertEqual(program.caret(), len(START_KEY_TEST) + 1)

        self.answer_key(asked)
        lines = program.wait_lines(5, "the verdict on %s and the next question" % asked)
        self.assertEqual(lines[2:4], ["Richtig!", "Richtig!"])
        self.assertEqual(len(lines), 5, lines)
        second = self.identifier_asked(lines[4])
        self.assertEqual(program.caret(), len(program.log_text()) - len(lines[4]))

        wrong = "_A_" if second != "_A_" else "_B_"
        verdict = self.description_of(wrong) + " ist falsch!"
        self.answer_key(wrong)
        lines = program.wait_lines(8, "the verdict on the wrong key %s" % wrong)
        self.assertEqual(lines[5:7], [verdict, verdict])
        self.assertEqual(len(lines), 8, lines)
        self.identifier_asked(lines[7])
        self.assertEqual(program.caret(), len(program.log_text()) - len(lines[7]))

        self.keyboard.chord(self.ctrl, self.key("_LEER_"))
        lines = program.wait_lines(9, "Ctrl+Space to stop the test")
        self.assertEqual(lines[8:], ["Prüfung beendet. 1 von 2 richtig. 1 Punkt."])
        self.wait_capture(False)

    # ---- shortcut modes ------------------------------------------------------------

    def hold_escape(self):
        escape = self.key("_ESC_")
        self.keyboard.press(escape)
        time.sleep(ESCAPE_HOLD)
        self.keyboard.release(escape)

    def test_shortcut_exploration_names_ctrl_c_and_stops_on_a_long_escape(self):
        program = self.start_program()
        lines = self.start_mode(program, "R", START_SHORTCUT_EXPLORATION)
        self.assertEqual(lines, [START_SHORTCUT_EXPLORATION])

        self.keyboard.chord(self.ctrl, self.key("_C_"))
        lines = program.wait_lines(2, "Ctrl+C named")
        self.assertEqual(lines, [START_SHORTCUT_EXPLORATION, "Steuerung links plus C - Kopieren"])

        self.hold_escape()
        lines = program.wait_lines(3, "the long Escape to stop the exploration")
        self.assertEqual(lines, [START_SHORTCUT_EXPLORATION, "Steuerung links plus C - Kopieren",
                                 EXPLORATION_ENDED])
        self.wait_capture(False)
        self.assert_buttons(program, mode_runs=False)

    def test_shortcut_exploration_takes_ctrl_space_and_alt_f4_as_combinations(self):
        program = self.start_program()
        self.start_mode(program, "R", START_SHORTCUT_EXPLORATION)
        self.keyboard.chord(self.ctrl, self.key("_LEER_"))
        self.keyboard.chord(self.alt, self.key("_F4_"))
        lines = program.wait_lines(3, "Ctrl+Space and Alt+F4 named")
        self.assertEqual(lines[1:], ["Steuerung links plus Leertaste - keine Beschreibung vorhanden.",
                                     "Alt links plus F4 - Fenster schließen"])
        self.assertIsNone(program.process.poll(), "Alt+F4 ended the program in shortcut exploration")

        # Once Escape has been held long enough, a key pressed before its
        # release does not cancel the stop.
        escape = self.key("_ESC_")
        self.keyboard.press(escape)
        time.sleep(ESCAPE_HOLD)
        self.keyboard.tap(self.key("_A_"))
        self.keyboard.release(escape)
        lines = program.wait_lines(4, "the stop once every key is up")
        self.assertEqual(lines[3:], [EXPLORATION_ENDED])
        self.wait_capture(False)

    def test_shortcut_test_stops_on_a_long_escape_without_counting_it(self):
        program = self.start_program()
        self.start_mode(program, "U", START_SHORTCUT_TEST)
        lines = program.wait_lines(2, "the first shortcut question")
        self.assertEqual(len(lines), 2, lines)
        # By default a shortcut is asked for by its meaning.
        self.assertTrue(lines[1].startswith("Führe aus: "), lines[1])
        self.assertIn(lines[1][len("Führe aus: "):], shortcuts_by_meaning())
        self.assertEqual(program.caret(), len(START_SHORTCUT_TEST) + 1)

        self.hold_escape()
        lines = program.wait_lines(3, "the long Escape to stop the test")
        self.assertEqual(lines[2:], ["Prüfung beendet."])
        self.wait_capture(False)

    def meaning_asked(self, question):
        self.assertTrue(question.startswith("Führe aus: "), "not a question by meaning: %r" % question)
        meaning = question[len("Führe aus: "):]
        self.assertIn(meaning, shortcuts_by_meaning())
        return meaning

    def press_combination(self, identifiers):
        self.keyboard.chord(*[self.key(LEFT_OF_PAIR.get(k, k)) for k in identifiers])

    def test_shortcut_test_judges_counts_and_sums_up(self):
        program = self.start_program()
        self.start_mode(program, "U", START_SHORTCUT_TEST)
        lines = program.wait_lines(2, "the first shortcut question")
        self.assertEqual(len(lines), 2, lines)
        meaning = self.meaning_asked(lines[1])

        combination = shortcuts_by_meaning()[meaning][0]
        self.press_combination(combination)
        lines = program.wait_lines(5, "the verdict on %s for %r" % ("+".join(combination), meaning))
        self.assertEqual(lines[2:4], ["Richtig!", "Richtig!"])
        self.assertEqual(len(lines), 5, lines)
        second = self.meaning_asked(lines[4])
        self.assertEqual(program.caret(), len(program.log_text()) - len(lines[4]))

        # A wrong combination is named with the keys pressed, left and right
        # kept apart.
        letter = "C" if second != "Kopieren" else "X"
        verdict = "Steuerung links plus %s ist falsch!" % letter
        self.press_combination(["_STRG_", "_%s_" % letter])
        lines = program.wait_lines(8, "the verdict on Ctrl+%s for %r" % (letter, second))
        self.assertEqual(lines[5:7], [verdict, verdict])
        self.assertEqual(len(lines), 8, lines)
        self.meaning_asked(lines[7])

        self.hold_escape()
        lines = program.wait_lines(9, "the long Escape to stop the test")
        self.assertEqual(lines[8:], ["Prüfung beendet. 1 von 2 richtig. 1 Punkt."])
        self.wait_capture(False)

    # ---- settings ---------------------------------------------------------------------

    def test_settings_written_before_start_limit_the_key_test(self):
        program = self.start_program(settings={"KeyFragen": "i:1"})
        self.start_mode(program, "P", START_KEY_TEST)
        lines = program.wait_lines(3, "the first question")
        self.assertEqual(lines[:2], [START_KEY_TEST, "Es kommt 1 Frage."])
        self.answer_key(self.identifier_asked(lines[2]))
        # The one answer is announced alone, then the test ends with the summary.
        lines = program.wait_lines(5, "the answer and the summary")
        self.assertEqual(lines[3:], ["Richtig!", "Prüfung beendet. 1 von 1 richtig. 1 Punkt. Perfekt!"])
        self.wait_capture(False)

    def test_thinking_time_from_the_settings_runs_out(self):
        program = self.start_program(settings={"KeyFragen": "i:2", "KeyTimeout": "i:1"})  # thinking time in seconds
        self.start_mode(program, "P", START_KEY_TEST)
        lines = program.wait_lines(4, "the first question")
        self.assertEqual(lines[:3], [START_KEY_TEST, "Es kommen 2 Fragen.", "Bedenkzeit 1 Sekunde pro Frage."])
        # No key: the second of thinking time runs out.
        lines = program.wait_lines(7, "the timeout")
        self.assertEqual(lines[4:6], ["Zeit ist abgelaufen!", "Zeit ist abgelaufen!"])
        self.identifier_asked(lines[6])
        lines = program.wait_lines(9, "the second timeout ending the test")
        self.assertEqual(lines[7:], ["Zeit ist abgelaufen!", "Prüfung beendet. 0 von 2 richtig. 0 Punkte."])

    def test_settings_changed_in_a_run_are_there_after_a_restart(self):
        first = self.start_program(home=tempfile.mkdtemp(prefix="tastavox-e2e-"))
        self.addCleanup(shutil.rmtree, first.home, True)
        sounds = first.menu_item("Sounds wiedergeben")
        self.assertTrue(Tastavox.has_state(sounds, pyatspi.STATE_CHECKED))
        self.keyboard.chord(self.alt, self.key("_E_"))
        wait_until(lambda: Tastavox.has_state(sounds, pyatspi.STATE_SHOWING), EVENT_TIMEOUT,
                   "the settings menu to open")
        self.keyboard.tap(self.key("_W_"))
        wait_until(lambda: not Tastavox.has_state(sounds, pyatspi.STATE_CHECKED), EVENT_TIMEOUT,
                   "sounds to be switched off")
        # Leave through Datei, Beenden, as a user would.
        wait_until(lambda: Tastavox.has_state(first.log, pyatspi.STATE_FOCUSED), EVENT_TIMEOUT,
                   "the focus back in the log view")
        self.keyboard.chord(self.alt, self.key("_D_"))
        wait_until(lambda: Tastavox.has_state(first.menu_item("Beenden"), pyatspi.STATE_SHOWING), EVENT_TIMEOUT,
                   "the file menu to open")
        self.keyboard.tap(self.key("_B_"))
        self.assertEqual(first.process.wait(EVENT_TIMEOUT), 0)

        second = self.start_program(home=first.home)
        self.assertFalse(Tastavox.has_state(second.menu_item("Sounds wiedergeben"), pyatspi.STATE_CHECKED),
                         "sounds are on again after the restart")

    # ---- leaving ----------------------------------------------------------------------

    def test_alt_f4_in_a_key_mode_ends_the_program_once_every_key_is_up(self):
        program = self.start_program()
        self.start_mode(program, "E", START_KEY_EXPLORATION)
        self.keyboard.press(self.alt)
        self.assertEqual(program.wait_lines(2, "Alt announced")[1], self.description_of("_ALTL_"))
        self.keyboard.tap(self.key("_F4_"))
        # The close request ends capture first; then the program waits for Alt.
        self.wait_capture(False)
        self.assertEqual(len(program.log_lines()), 2, "F4 with Alt was announced: %r" % program.log_lines())
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            self.assertIsNone(program.process.poll(), "tastavox ended while Alt was still held")
            time.sleep(POLL)
        self.keyboard.release(self.alt)
        try:
            code = program.process.wait(EVENT_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("tastavox did not end after Alt was released")
        self.assertEqual(code, 0, program.program_output())

    # ---- no key leaks to other programs -------------------------------------------------

    def test_other_programs_get_no_keys_while_a_mode_runs(self):
        # A passive grab on the root window is how a screen reader or a window
        # manager takes its hotkeys: it gets the key whichever window has the
        # focus, as long as no client holds the whole keyboard. So it is the
        # way a key would reach another program without taking the focus
        # from the trainer, which would end capture on purpose.
        other = display.Display()
        self.addCleanup(other.close)
        watched = [self.key("_A_"), self.key("_C_")]
        for keycode in watched:
            other.screen().root.grab_key(keycode, X.AnyModifier, False, X.GrabModeAsync, X.GrabModeAsync)
        other.sync()

        def keys_received():
            other.sync()
            received = []
            while other.pending_events():
                event = other.next_event()
                if event.type in (X.KeyPress, X.KeyRelease):
                    received.append((event.type, event.detail))
            return received

        program = self.start_program()
        # The watcher works: before a mode, A reaches it.
        self.keyboard.tap(self.key("_A_"))
        self.assertIn((X.KeyPress, self.key("_A_")),
                      wait_until(keys_received, EVENT_TIMEOUT, "A at the other client before the mode"))

        self.start_mode(program, "E", START_KEY_EXPLORATION)
        self.keyboard.tap(self.key("_A_"))
        self.keyboard.chord(self.ctrl, self.key("_C_"))
        lines = program.wait_lines(4, "A, Ctrl and C named")
        self.assertEqual(lines[1:], ["A wie Anton", self.description_of("_STRGL_"), "C wie Cäsar"])
        self.assertEqual(keys_received(), [], "another client got keys while the mode ran")

        self.keyboard.chord(self.ctrl, self.key("_LEER_"))
        program.wait_lines(6, "Ctrl+Space to stop")
        self.assertEqual(program.log_lines()[-1], EXPLORATION_ENDED)
        self.wait_capture(False)
        keys_received()
        self.keyboard.chord(self.ctrl, self.key("_C_"))
        self.assertIn((X.KeyPress, self.key("_C_")),
                      wait_until(keys_received, EVENT_TIMEOUT, "Ctrl+C at the other client after the mode"))

    # ---- sound ---------------------------------------------------------------------------

    def test_start_cue_is_heard_with_sounds_on(self):
        program = self.start_program()
        recorder = SinkRecorder()
        self.addCleanup(recorder.stop)
        mark = recorder.sample_count()
        self.start_mode(program, "E", START_KEY_EXPLORATION)
        wait_until(lambda: recorder.loudest_since(mark) >= AUDIBLE_RMS, EVENT_TIMEOUT,
                   "the start cue at the null sink (loudest so far: RMS %.0f)" % recorder.loudest_since(mark))

    def test_nothing_is_heard_with_sounds_off(self):
        program = self.start_program()
        sounds = program.menu_item("Sounds wiedergeben")
        self.assertTrue(Tastavox.has_state(sounds, pyatspi.STATE_CHECKED))
        # Einstellungen with Alt+E, then the item's accelerator W.
        self.keyboard.chord(self.alt, self.key("_E_"))
        wait_until(lambda: Tastavox.has_state(sounds, pyatspi.STATE_SHOWING), EVENT_TIMEOUT,
                   "the settings menu to open")
        self.keyboard.tap(self.key("_W_"))
        wait_until(lambda: not Tastavox.has_state(sounds, pyatspi.STATE_CHECKED), EVENT_TIMEOUT,
                   "sounds to be switched off")
        wait_until(lambda: Tastavox.has_state(program.log, pyatspi.STATE_FOCUSED), EVENT_TIMEOUT,
                   "the focus back in the log view")

        recorder = SinkRecorder()
        self.addCleanup(recorder.stop)
        mark = recorder.sample_count()
        self.start_mode(program, "E", START_KEY_EXPLORATION)
        self.keyboard.chord(self.ctrl, self.key("_LEER_"))
        self.assertEqual(program.wait_lines(3, "the stop")[-1], EXPLORATION_ENDED)
        # A cue would have started within a few milliseconds of its entry;
        # one second more covers its length and a slow sound server.
        stopped_at = recorder.sample_count()
        wait_until(lambda: recorder.sample_count() >= stopped_at + recorder.RATE * recorder.CHANNELS,
                   EVENT_TIMEOUT, "one more second recorded")
        self.assertLess(recorder.loudest_since(mark), AUDIBLE_RMS, "a cue sounded with sounds off")


def main():
    global PROGRAM, KEYCODE_TOOL
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    PROGRAM, KEYCODE_TOOL = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for path in (PROGRAM, KEYCODE_TOOL):
        if not os.access(path, os.X_OK):
            sys.stderr.write("not an executable: %s\n" % path)
            return 2
    return run_tests(sys.argv[3:])


def run_with_program(usage):
    """The main of a script that takes only PROGRAM before its test names."""
    global PROGRAM
    if len(sys.argv) < 2:
        sys.stderr.write(usage)
        return 2
    PROGRAM = os.path.abspath(sys.argv[1])
    if not os.access(PROGRAM, os.X_OK):
        sys.stderr.write("not an executable: %s\n" % PROGRAM)
        return 2
    return run_tests(sys.argv[2:])


def run_tests(test_names):
    """Runs the named tests (all when none is named) of the calling script;
    a run in which no test ran, or one was skipped, fails."""
    program = unittest.main(argv=[sys.argv[0]] + test_names, exit=False, verbosity=2)
    result = program.result
    if result.testsRun == 0 or result.skipped:
        sys.stderr.write("no test ran, or a test was skipped: that counts as a failure here\n")
        return 1
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
