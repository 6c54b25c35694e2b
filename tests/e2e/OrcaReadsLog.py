#!/usr/bin/python3
"""A real screen reader reads the trainer's log view. With Orca running and no
voice of Tastavox's own chosen, every new entry that key exploration writes
into the log view must be spoken by Orca, word for word; in the key test and
the shortcut test Orca must say each verdict and each next question once, in
the order of the log, up to the summary that ends the test.

Orca runs in the session of scripts/test-services with settings of its own
(tests/e2e/orca/: speech through the session's speech-dispatcher, German, no
braille) and writes a debug file, in which every utterance it hands to speech
is a line "SPEECH OUTPUT: '<text>'". The trainer gets its keys from XTest
(raw keycodes); while a mode runs it holds the keyboard, so Orca hears no key
at all and has only the log view to go by.

Run inside scripts/test-services with the system Python (pyatspi and
python-xlib are Debian packages):

    /usr/bin/python3 OrcaReadsLog.py PROGRAM KEYCODE_TOOL [unittest args]

PROGRAM is the built tastavox with Daten/ beside it, KEYCODE_TOOL the
tastavox-e2e-keycodes helper built beside it.
"""

import array
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings

# No fallbacks: a missing module must fail the test, not skip it.
import pyatspi
# What the questions ask for and which keycode answers them, read from the
# program's data the way the learning-mode tests read it.
import LearningModesEndToEnd as modes
from e2e_support import Keyboard, application_of, wait_until
from gi.repository import Gio, GLib

PROGRAM = None
ORCA_SETTINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orca")

START_KEY_EXPLORATION = (
    "Starte Tastenerforschung - Steuerung+Leertaste stoppt; ALT+F4 beendet das Programm ...")
A_ENTRY = "A wie Anton"
C_ENTRY = "C wie Cäsar"
EXPLORATION_ENDED = "Erforschung beendet."
# The log view's description: how to begin, said when it gets the focus.
HOW_TO_BEGIN = "Strg+E=Tasten erforschen; Strg+P=Tasten prüfen; Strg+R=Shortcuts erforschen; Strg+U=Shortcuts prüfen"
# What the key test's two number fields say when they are entered.
BEDENKZEIT_SPOKEN = "Bedenkzeit (0 bis 9 Sekunden, 0 bedeutet unbegrenzt)"
FRAGEN_SPOKEN = "Anzahl Fragen (0 bis 999, 0 bedeutet unbegrenzt)"
START_KEY_TEST = "Starte Tastenprüfung - Steuerung+Leertaste stoppt; ALT+F4 beendet das Programm ..."
START_SHORTCUT_TEST = "Starte Shortcut-Prüfung - Escape lange gedrückt halten stoppt ..."

# Generous bounds: the tests share two cores with everything else, and Orca
# logs every event it sees.
ORCA_STARTUP_TIMEOUT = 90.0
# Another Orca of this user (another run of this test, say) makes Orca refuse
# to start; it is waited for this long.
OTHER_ORCA_TIMEOUT = 120.0
STARTUP_TIMEOUT = 60.0
EVENT_TIMEOUT = 15.0
SPEECH_TIMEOUT = 30.0
STOP_TIMEOUT = 15.0
POLL = 0.05
# A person's hand: the gap between the keys of a combination, and the pause
# between hearing a question and answering it.
KEY_GAP = 0.05
THINKING_PAUSE = 0.5
# Keys pressed one after the other, faster than their names can be said.
PERSONS_PACE = 0.3

# The tests after this one need a quiet speech-dispatcher and null sink.
# Speech-dispatcher goes on speaking what a program queued after the program
# has gone (Orca's goodbye, say); it is told to drop everything, and the null
# sink is then listened to until it has been silent this long.
QUIET_SPAN = 1.0
QUIET_TIMEOUT = 60.0
# Peak of a 20 ms window below which the sink counts as silent (speech peaks
# in the thousands; a sink that plays nothing records zeros).
SILENT_PEAK = 100

# "HH:MM:SS.ffffff - SPEECH OUTPUT: '<text>'" followed by the voice: nothing,
# " voice=<name>", a dict or None, with or without a space before it.
SPEECH_LINE = re.compile(
    r"^\d\d:\d\d:\d\d\.\d+ - SPEECH OUTPUT: '(?P<text>.*)'(?: voice=\S+)?(?: ?(?:\{.*\}|None))?\s*$")
# Orca's main loop is about to run: its event listeners are registered.
ORCA_READY = "ORCA: Starting ATSPI registry."
OTHER_ORCA_REFUSAL = "Another screen reader process is already running"

# Lines of Orca's debug output that tell why something was not spoken.
DIAGNOSTIC_PATTERNS = (
    "bad content sent to speak()",
    "ERROR: Could not process object:property-change:accessible-description",
    "DEFAULT: Not speaking inserted string due to lack of cause",
    "DEFAULT: Event is for object other than the locusOfFocus",
)


def heard_lines(utterances):
    """The lines Orca said: an entry of several lines may be said as one
    utterance."""
    return [line.strip() for text in utterances for line in re.split(r"[\r\n]+", text) if line.strip()]


_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def die_with_this_process():
    """Run in a child before it executes its program: the child gets SIGTERM
    should this process end without stopping it (killed by a timeout, say)."""
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def a11y_status_proxy():
    """org.a11y.Status of the session's accessibility bus launcher, where Orca
    turns accessibility on for the whole session."""
    return Gio.DBusProxy.new_for_bus_sync(Gio.BusType.SESSION, Gio.DBusProxyFlags.NONE, None, "org.a11y.Bus",
                                          "/org/a11y/bus", "org.freedesktop.DBus.Properties", None)


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid, encoding="utf-8", errors="replace") as f:
            return f.read().strip()
    except OSError:
        return None


def orcas_of_this_user(exclude=()):
    """Orca names its process "orca"; it refuses to start while another one of
    the same user runs, whatever its session."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in exclude:
            continue
        pid = int(entry)
        try:
            if os.stat("/proc/%d" % pid).st_uid != os.getuid():
                continue
        except OSError:
            continue
        if comm(pid) == "orca":
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    cmdline = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            except OSError:
                cmdline = "?"
            found.append("%d (%s)" % (pid, cmdline))
    return found


class Orca:
    """One Orca process with fresh settings and a debug file of its own."""

    def __init__(self, workdir):
        self.workdir = workdir
        home = os.path.join(workdir, "orca-home")
        self.prefs = os.path.join(home, "prefs")
        os.makedirs(self.prefs)
        for name in ("user-settings.conf", "orca-customizations.py"):
            shutil.copy(os.path.join(ORCA_SETTINGS, name), self.prefs)
        os.makedirs(os.path.join(home, "config"))
        os.makedirs(os.path.join(home, "data"))
        self.debug_path = os.path.join(workdir, "orca-debug.out")
        self.output_path = os.path.join(workdir, "orca-output.log")
        self.env = dict(os.environ)
        self.env.update({
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            # Nothing Orca or GTK might keep in dconf leaves this process.
            "GSETTINGS_BACKEND": "memory",
        })
        self.process = None
        self.output = None
        # Orca switches the session's accessibility on and leaves it so; the
        # tests that come after this one find it as it was.
        self.status = a11y_status_proxy()
        self.was_enabled = self.status.Get("(ss)", "org.a11y.Status", "IsEnabled")

    def start(self):
        executable = shutil.which("orca")
        if executable is None:
            raise AssertionError("orca is not installed: run scripts/install-deps")
        deadline = time.monotonic() + OTHER_ORCA_TIMEOUT
        while True:
            others = orcas_of_this_user()
            if others and time.monotonic() < deadline:
                time.sleep(0.5)
                continue
            if others:
                raise AssertionError("Orca cannot start while another Orca of this user runs: %s"
                                     % ", ".join(others))
            self._launch(executable)
            if self._wait_ready():
                return
            if time.monotonic() >= deadline:
                raise AssertionError("Orca refused to start because another Orca of this user runs:\n%s"
                                     % self.program_output())

    def _launch(self, executable):
        if self.output is not None:
            self.output.close()
        self.output = open(self.output_path, "w+b")
        # Its own process group: Orca runs helpers (xkbcomp), and whatever is
        # left of it at the end is stopped with it.
        self.process = subprocess.Popen(
            [executable, "--user-prefs", self.prefs, "--debug-file", self.debug_path],
            env=self.env, stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT,
            cwd=self.workdir, start_new_session=True, preexec_fn=die_with_this_process)

    def _wait_ready(self):
        """True once Orca is up; False when it refused to start because of
        another Orca."""
        deadline = time.monotonic() + ORCA_STARTUP_TIMEOUT
        while True:
            if ORCA_READY in self.debug_text():
                return True
            if self.process.poll() is not None:
                output = self.program_output()
                if OTHER_ORCA_REFUSAL in output:
                    return False
                raise AssertionError("Orca ended with %s during start-up:\n%s\nlast debug lines:\n%s"
                                     % (self.process.returncode, output, self.debug_tail()))
            if time.monotonic() >= deadline:
                raise AssertionError("Orca did not get ready within %.0f s (no %r in %s):\n%s"
                                     % (ORCA_STARTUP_TIMEOUT, ORCA_READY, self.debug_path, self.debug_tail()))
            time.sleep(POLL)

    def check_running(self):
        if self.process.poll() is not None:
            raise AssertionError("Orca ended with %s:\n%s\nlast debug lines:\n%s"
                                 % (self.process.returncode, self.program_output(), self.debug_tail()))

    def debug_text(self):
        try:
            # newline="": the carriage returns inside an utterance stay as they are.
            with open(self.debug_path, encoding="utf-8", errors="replace", newline="") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def debug_tail(self, lines=40):
        return "\n".join(self.debug_text().splitlines()[-lines:])

    def spoken(self):
        """Everything Orca has handed to speech so far, in order. Orca writes
        the carriage returns of an entry of several lines into its debug
        output as they are: only a line feed ends a line there."""
        return [m.group("text") for m in map(SPEECH_LINE.match, self.debug_text().split("\n")) if m]

    def diagnostics(self):
        lines = [line.strip() for line in self.debug_text().splitlines()
                 if any(p in line for p in DIAGNOSTIC_PATTERNS)]
        focus = [line.strip() for line in self.debug_text().splitlines() if "locusOfFocus:" in line]
        report = lines[-12:]
        if focus:
            report.append("last focus report: " + focus[-1])
        return "\n".join(report) or "(nothing)"

    def program_output(self):
        if self.output is None:
            return ""
        self.output.flush()
        self.output.seek(0)
        return self.output.read().decode(errors="replace")

    def stop(self):
        """SIGTERM lets Orca say goodbye and close its debug file; whatever is
        left of its process group afterwards is killed."""
        if self.process is not None:
            if self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(STOP_TIMEOUT)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait(STOP_TIMEOUT)
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.status.Set("(ssv)", "org.a11y.Status", "IsEnabled", GLib.Variant("b", self.was_enabled))
            self.process = None
        if self.output is not None:
            self.output.close()
            self.output = None


def quieten_speech_and_sink():
    """Drops whatever speech-dispatcher still has to say and waits until the
    null sink has been silent for QUIET_SPAN seconds."""
    subprocess.run(["spd-say", "--cancel"], check=True, timeout=30, stdin=subprocess.DEVNULL)
    rate = 48000
    window = rate // 50  # 20 ms of mono samples
    recorder = subprocess.Popen(
        ["parec", "-d", "nullsink.monitor", "--latency-msec=20", "--rate=%d" % rate, "--channels=1",
         "--format=s16le", "--raw", "--client-name=orca-reads-log-quiet"],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + QUIET_TIMEOUT
        pending = b""
        silent_windows = 0
        loudest = 0
        while silent_windows < QUIET_SPAN * 50:
            if time.monotonic() >= deadline:
                raise AssertionError("the null sink did not fall silent for %.1f s within %.0f s (peak %d)"
                                     % (QUIET_SPAN, QUIET_TIMEOUT, loudest))
            ready, _, _ = select.select([recorder.stdout], [], [], 1.0)
            if not ready:
                continue
            chunk = os.read(recorder.stdout.fileno(), 65536)
            if not chunk:
                raise AssertionError("parec ended: %s" % recorder.stderr.read().decode(errors="replace"))
            pending += chunk
            while len(pending) >= 2 * window:
                samples = array.array("h", pending[:2 * window])
                pending = pending[2 * window:]
                peak = max(abs(min(samples)), abs(max(samples)))
                loudest = max(loudest, peak)
                silent_windows = silent_windows + 1 if peak < SILENT_PEAK else 0
    finally:
        recorder.terminate()
        recorder.wait(STOP_TIMEOUT)
        recorder.stdout.close()
        recorder.stderr.close()


class SinkListener:
    """Listens at the null sink and keeps, for every 20 ms, when it arrived
    and how loud it was."""

    RATE = 16000
    WINDOW = RATE // 50

    def __init__(self):
        self.windows = []
        self.lock = threading.Lock()
        self.recorder = subprocess.Popen(
            ["parec", "-d", "nullsink.monitor", "--latency-msec=10", "--rate=%d" % self.RATE, "--channels=1",
             "--format=s16le", "--raw", "--client-name=orca-reads-log-pace"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pending = b""
        while True:
            chunk = os.read(self.recorder.stdout.fileno(), 4096)
            if not chunk:
                return
            arrived = time.monotonic()
            pending += chunk
            count = len(pending) // (2 * self.WINDOW)
            found = []
            for index in range(count):
                samples = array.array("h", pending[index * 2 * self.WINDOW:(index + 1) * 2 * self.WINDOW])
                # The last window of the chunk arrived now, the ones before it earlier.
                found.append((arrived - (count - 1 - index) * 0.02, max(abs(min(samples)), abs(max(samples)))))
            pending = pending[count * 2 * self.WINDOW:]
            with self.lock:
                self.windows.extend(found)

    def seconds_of_sound_after(self, start, quiet_span=0.6, timeout=60.0):
        """Waits until the sink has been silent for quiet_span seconds after
        start and returns how long after start the last sound ended."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                after = [(t, peak) for t, peak in self.windows if t >= start]
            last_sound = max((t for t, peak in after if peak >= SILENT_PEAK), default=start)
            if after and after[-1][0] - last_sound >= quiet_span:
                return last_sound - start
            time.sleep(0.05)
        raise AssertionError("the null sink did not fall silent within %.0f s" % timeout)

    def stop(self):
        self.recorder.terminate()
        self.recorder.wait(STOP_TIMEOUT)
        self.reader.join(STOP_TIMEOUT)
        self.recorder.stdout.close()


class Tastavox:
    """One tastavox process with default settings of its own, seen through
    AT-SPI."""

    def __init__(self, workdir, settings=None, environment=None):
        """settings: values written to the settings file before the start, as
        the file stores them ({"KeyFragen": "i:3"}); environment: variables
        added to the program's."""
        home = os.path.join(workdir, "tastavox-home")
        config = os.path.join(home, "config")
        runtime = os.path.join(home, "runtime")
        os.makedirs(config)
        os.makedirs(runtime, 0o700)
        if settings:
            os.makedirs(os.path.join(config, "Tastavox"))
            with open(os.path.join(config, "Tastavox", "Tastavox.conf"), "w", encoding="utf-8") as conf:
                conf.writelines("%s=%s\n" % item for item in settings.items())
        env = dict(os.environ)
        env.update({"XDG_CONFIG_HOME": config, "XDG_RUNTIME_DIR": runtime, "QT_QPA_PLATFORM": "xcb"})
        env.update(environment or {})
        self.output = open(os.path.join(workdir, "tastavox-output.log"), "w+b")
        self.process = subprocess.Popen([PROGRAM], env=env, stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=subprocess.STDOUT, cwd=home, preexec_fn=die_with_this_process)

    def connect(self):
        self.app = wait_until(self._find_application, STARTUP_TIMEOUT,
                              "tastavox (pid %d) on the accessibility bus" % self.process.pid)
        self.log = wait_until(lambda: self._find(lambda a: a.name == "Protokoll"), STARTUP_TIMEOUT,
                              "the log view named Protokoll")
        self.text = self.log.queryText()
        wait_until(lambda: self.log.getState().contains(pyatspi.STATE_FOCUSED), STARTUP_TIMEOUT,
                   "the log view to get the focus")

    def _find_application(self):
        return application_of(self.process, self.program_output)

    def _find(self, predicate):
        try:
            return pyatspi.findDescendant(self.app, predicate)
        except Exception:
            return None

    def log_lines(self):
        text = self.text.getText(0, -1)
        return text.split("\n") if text else []

    def wait_log(self, expected, what):
        return wait_until(lambda: self.log_lines() == expected, EVENT_TIMEOUT,
                          lambda: "%s (log view: %r)" % (what, self.log_lines()))

    def program_output(self):
        self.output.flush()
        self.output.seek(0)
        return self.output.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(STOP_TIMEOUT)
        self.output.close()


class OrcaReadsLog(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        # pyatspi's own calls of the Atspi API it wraps (set here: the test
        # runner resets the warning filters before it runs the tests).
        warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")
        for variable in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SPEECHD_ADDRESS"):
            if not os.environ.get(variable):
                raise AssertionError("%s is not set: run under scripts/test-services" % variable)

    def setUp(self):
        # Under scripts/test-services the folder is kept when the test fails
        # (or with TEST_SERVICES_KEEP_LOGS=1).
        base = os.path.join(os.environ["TEST_SERVICES_DIR"], "logs") if os.environ.get("TEST_SERVICES_DIR") else None
        self.workdir = tempfile.mkdtemp(prefix="orca-reads-log-", dir=base)
        self.passed = False
        # Registered first, so run last: after both programs have ended.
        self.addCleanup(self.remove_workdir)
        self.addCleanup(quieten_speech_and_sink)
        self.keyboard = Keyboard()
        self.addCleanup(self.keyboard.close)
        self.keyboard.release_all()
        self.addCleanup(self.keyboard.release_all)

    def remove_workdir(self):
        if self.passed and os.environ.get("TEST_SERVICES_KEEP_LOGS") != "1":
            shutil.rmtree(self.workdir, ignore_errors=True)
        else:
            sys.stderr.write("Orca's debug output and both programs' output are kept in %s\n" % self.workdir)

    def start_orca(self):
        orca = Orca(self.workdir)
        self.addCleanup(orca.stop)
        orca.start()
        return orca

    def start_program(self, settings=None, environment=None):
        program = Tastavox(self.workdir, settings, environment)
        self.addCleanup(program.stop)
        program.connect()
        return program

    def wait_spoken(self, orca, program, entry, since):
        """Waits until Orca has spoken entry after the first since utterances;
        returns the index of that utterance."""
        def find():
            orca.check_running()
            spoken = orca.spoken()
            for index in range(since, len(spoken)):
                if spoken[index] == entry:
                    return index + 1
            return None
        try:
            return wait_until(find, SPEECH_TIMEOUT, "Orca to speak %r" % entry) - 1
        except AssertionError as error:
            raise AssertionError(
                "%s\nthe log view shows: %r\nOrca spoke since then: %r\nwhat Orca's debug output says about "
                "it:\n%s" % (error, program.log_lines(), orca.spoken()[since:], orca.diagnostics())) from None

    def test_orca_speaks_each_new_entry_of_key_exploration(self):
        orca = self.start_orca()
        program = self.start_program()
        # Orca reads a window's focused control when the window comes up; once
        # it has named the log view, the log view is what Orca follows.
        def log_view_presented():
            orca.check_running()
            return any("Protokoll" in text for text in orca.spoken())
        wait_until(log_view_presented, SPEECH_TIMEOUT,
                   lambda: "Orca to present the focused log view (Orca spoke %r)" % orca.spoken())
        # A new user hears how to begin, once.
        wait_until(lambda: any(HOW_TO_BEGIN in text for text in orca.spoken()), SPEECH_TIMEOUT,
                   lambda: "Orca to say how to begin (Orca spoke %r)" % orca.spoken())
        mark = len(orca.spoken())

        ctrl = self.keyboard.keycode("Control_L")
        self.keyboard.chord(ctrl, self.keyboard.keycode("e"))
        program.wait_log([START_KEY_EXPLORATION], "key exploration to start")
        wait_until(lambda: self.keyboard.keyboard_grabbed_elsewhere(), EVENT_TIMEOUT, "key capture to go on")
        last = self.wait_spoken(orca, program, START_KEY_EXPLORATION, mark)

        self.keyboard.tap(self.keyboard.keycode("a"))
        program.wait_log([START_KEY_EXPLORATION, A_ENTRY], "A to be named")
        last = self.wait_spoken(orca, program, A_ENTRY, last + 1)

        self.keyboard.tap(self.keyboard.keycode("c"))
        program.wait_log([START_KEY_EXPLORATION, A_ENTRY, C_ENTRY], "C to be named")
        last = self.wait_spoken(orca, program, C_ENTRY, last + 1)

        # As a person presses it: the mode stops on the press of Space, and
        # Space and Ctrl come up only afterwards. Their releases must not
        # reach Orca, which would read the stop entry a second time.
        space = self.keyboard.keycode("space")
        self.keyboard.press(ctrl)
        time.sleep(0.05)
        self.keyboard.press(space)
        wait_until(lambda: program.log_lines()[-1:] == [EXPLORATION_ENDED], EVENT_TIMEOUT,
                   lambda: "Ctrl+Space to stop the exploration (log view: %r)" % program.log_lines())
        time.sleep(0.15)
        self.keyboard.release(space)
        time.sleep(0.05)
        self.keyboard.release(ctrl)
        self.wait_spoken(orca, program, EXPLORATION_ENDED, last + 1)
        # Long enough for a second reading to start.
        time.sleep(1.5)
        wait_until(lambda: not self.keyboard.keyboard_grabbed_elsewhere(), EVENT_TIMEOUT, "key capture to go off")
        entries = program.log_lines()

        # With both programs ended, Orca's debug file is complete: each entry
        # was spoken exactly once, in the order of the log.
        program.stop()
        orca.stop()
        entry_set = set(entries)
        spoken_entries = [text for text in orca.spoken()[mark:] if text in entry_set]
        self.assertEqual(spoken_entries, entries)
        self.assertEqual(sum(text.count(HOW_TO_BEGIN) for text in orca.spoken()), 1,
                         "how to begin was not said once: %r" % orca.spoken())
        self.passed = True

    def test_key_exploration_at_a_persons_pace_is_never_behind_the_keys(self):
        """Keys pressed a third of a second apart, faster than their names can
        be said: each new entry cuts off the one before, as a voice of our own
        does, so when the last key has been named nothing older is left to
        say. Orca is handed every entry once, in order."""
        orca = self.start_orca()
        program = self.start_program()
        wait_until(lambda: any("Protokoll" in text for text in orca.spoken()), SPEECH_TIMEOUT,
                   lambda: "Orca to present the focused log view (Orca spoke %r)" % orca.spoken())
        mark = len(orca.spoken())
        entries = self.check_keys_at_a_persons_pace(
            program, lambda: self.wait_spoken(orca, program, START_KEY_EXPLORATION, mark))
        program.stop()
        orca.stop()
        entry_set = set(entries)
        spoken_entries = [text for text in orca.spoken()[mark:] if text in entry_set]
        self.assertEqual(spoken_entries, entries)
        self.passed = True

    def test_other_screen_readers_keep_pace_through_speech_dispatcher(self):
        """A screen reader that does not read the log view (one of the
        console, say) gets each entry through speech-dispatcher, cutting off
        the one before in the same way."""
        program = self.start_program(environment={"TASTAVOX_SCREENREADER": "on"})
        self.check_keys_at_a_persons_pace(program, lambda: None)
        self.passed = True

    def test_orca_says_what_a_dialog_field_accepts_once(self):
        """The key test's settings: each number field, entered with Tab, has
        Orca say what it accepts, once, after Orca has named the field."""
        orca = self.start_orca()
        program = self.start_program()
        wait_until(lambda: any("Protokoll" in text for text in orca.spoken()), SPEECH_TIMEOUT,
                   lambda: "Orca to present the focused log view (Orca spoke %r)" % orca.spoken())
        alt, e = self.keyboard.keycode("Alt_L"), self.keyboard.keycode("e")
        for press, keycode in ((True, alt), (True, e), (False, e), (False, alt)):
            (self.keyboard.press if press else self.keyboard.release)(keycode)
            time.sleep(KEY_GAP)
        wait_until(lambda: program._find(lambda a: a.name.startswith("Tasten-Prüfung") and
                                         a.getState().contains(pyatspi.STATE_SHOWING)),
                   EVENT_TIMEOUT, "the settings menu to open")
        time.sleep(THINKING_PAUSE)
        self.keyboard.tap(self.keyboard.keycode("p"))
        wait_until(lambda: program._find(lambda a: a.getRole() == pyatspi.ROLE_DIALOG and
                                         a.getState().contains(pyatspi.STATE_ACTIVE)),
                   EVENT_TIMEOUT, "the dialog to open")
        mark = len(orca.spoken())
        # The three check boxes, then the two fields.
        for _ in range(3):
            time.sleep(THINKING_PAUSE)
            self.keyboard.tap(self.keyboard.keycode("Tab"))
        last = self.wait_spoken(orca, program, BEDENKZEIT_SPOKEN, mark)
        time.sleep(THINKING_PAUSE)
        self.keyboard.tap(self.keyboard.keycode("Tab"))
        self.wait_spoken(orca, program, FRAGEN_SPOKEN, last + 1)
        time.sleep(1.0)
        self.keyboard.tap(self.keyboard.keycode("Escape"))
        wait_until(lambda: program.log.getState().contains(pyatspi.STATE_FOCUSED), EVENT_TIMEOUT,
                   "the focus back on the log view")
        program.stop()
        orca.stop()
        said = orca.spoken()[mark:]
        self.assertEqual([text for text in said if text in (BEDENKZEIT_SPOKEN, FRAGEN_SPOKEN)],
                         [BEDENKZEIT_SPOKEN, FRAGEN_SPOKEN], "what Orca said in the dialog: %r" % said)
        self.passed = True

    def check_keys_at_a_persons_pace(self, program, wait_start_heard):
        """Starts key exploration, presses keys at a person's pace and then one
        on its own; the speech after the last of the quick keys must not last
        longer than one entry's does. Returns the log's entries."""
        ctrl = self.keyboard.keycode("Control_L")
        self.keyboard.press(ctrl)
        time.sleep(KEY_GAP)
        self.keyboard.tap(self.keyboard.keycode("e"))
        time.sleep(KEY_GAP)
        self.keyboard.release(ctrl)
        program.wait_log([START_KEY_EXPLORATION], "key exploration to start")
        wait_until(lambda: self.keyboard.keyboard_grabbed_elsewhere(), EVENT_TIMEOUT, "key capture to go on")
        wait_start_heard()

        sink = SinkListener()
        self.addCleanup(sink.stop)
        sink.seconds_of_sound_after(time.monotonic())
        letters = "qwertuiopasdfgh"
        last_key = None
        for letter in letters:
            last_key = time.monotonic()
            self.keyboard.tap(self.keyboard.keycode(letter))
            time.sleep(PERSONS_PACE)
        wait_until(lambda: len(program.log_lines()) == 1 + len(letters), EVENT_TIMEOUT,
                   lambda: "every key to be named (log view: %r)" % program.log_lines())
        tail = sink.seconds_of_sound_after(last_key)

        # One key on its own: how long one entry sounds from its key on.
        alone = time.monotonic()
        self.keyboard.tap(self.keyboard.keycode("j"))
        one_entry = sink.seconds_of_sound_after(alone)
        self.assertGreater(one_entry, 0.2, "the key pressed on its own was not heard")
        # Queued, the entries of the keys would go on for many seconds after the last key.
        self.assertLess(tail, one_entry + 1.0,
                        "speech went on %.1f s after the last key, one entry alone sounds %.1f s: older entries "
                        "were said after newer ones instead of being cut off" % (tail, one_entry))
        return program.log_lines()

    # ---- the tests: verdicts and questions -------------------------------------------

    def prepare_keys(self):
        """The keycode of every key the trainer knows. A lock key left on
        would change what keys report, and the tests after this one expect
        them off."""
        if not hasattr(OrcaReadsLog, "keycodes"):
            OrcaReadsLog.keycodes = modes.keycodes_by_identifier()
            OrcaReadsLog.descriptions = modes.key_descriptions()
            OrcaReadsLog.meanings = modes.shortcuts_by_meaning()
        self.addCleanup(self.reset_locks)

    def reset_locks(self):
        toggles = {"caps": "_FESTSTELL_", "num": "_NUM_", "scroll": "_ROLLEN_"}
        for lock, on in self.keyboard.locks_on().items():
            if on:
                self.keyboard.tap(self.keycodes[toggles[lock]])
        wait_until(lambda: not any(self.keyboard.locks_on().values()), EVENT_TIMEOUT, "every lock key off")

    def press_like_a_person(self, *identifiers):
        """A combination pressed one key after the other and released in the
        reverse order, with the gaps of a hand: keys pressed in the same
        instant are not what a person produces, and Orca's own key handling
        mistakes them."""
        keycodes = [self.keycodes[modes.LEFT_OF_PAIR.get(i, i)] for i in identifiers]
        for keycode in keycodes:
            self.keyboard.press(keycode)
            time.sleep(KEY_GAP)
        for keycode in reversed(keycodes):
            self.keyboard.release(keycode)
            time.sleep(KEY_GAP)

    def wording(self, identifier):
        wordings = self.descriptions[identifier]
        self.assertEqual(len(wordings), 1, "%s has alternative wordings" % identifier)
        return wordings[0]

    def key_asked(self, question):
        self.assertTrue(question.startswith("Drücke "), "not a key question: %r" % question)
        asked = question[len("Drücke "):]
        found = [name for name, wordings in self.descriptions.items() if asked in wordings]
        self.assertEqual(len(found), 1, "the question %r names no single key: %r" % (question, found))
        return found[0]

    def meaning_asked(self, question):
        self.assertTrue(question.startswith("Führe aus: "), "not a question by meaning: %r" % question)
        meaning = question[len("Führe aus: "):]
        self.assertIn(meaning, self.meanings)
        return meaning

    def right_key(self, question):
        self.press_like_a_person(self.key_asked(question))
        return "Richtig!"

    def wrong_key(self, question):
        wrong = "_A_" if self.key_asked(question) != "_A_" else "_B_"
        self.press_like_a_person(wrong)
        return self.wording(wrong) + " ist falsch!"

    def right_combination(self, question):
        self.press_like_a_person(*self.meanings[self.meaning_asked(question)][0])
        return "Richtig!"

    def wrong_combination(self, question):
        letter = "C" if self.meaning_asked(question) != "Kopieren" else "X"
        self.press_like_a_person("_STRG_", "_%s_" % letter)
        return "Steuerung links plus %s ist falsch!" % letter

    def wait_heard(self, orca, program, line, since):
        """Waits until Orca has said line, alone or as one line of a longer
        utterance, among the lines it said after the first since; returns
        the index of that line."""
        def find():
            orca.check_running()
            heard = heard_lines(orca.spoken())
            for index in range(since, len(heard)):
                if heard[index] == line:
                    return index + 1
            return None
        try:
            return wait_until(find, SPEECH_TIMEOUT, "Orca to say %r" % line) - 1
        except AssertionError as error:
            raise AssertionError(
                "%s\nthe log view shows: %r\nOrca said since then: %r\nwhat Orca's debug output says about "
                "it:\n%s" % (error, program.log_lines(), heard_lines(orca.spoken())[since:], orca.diagnostics())
            ) from None

    def check_test_is_heard_once_in_order(self, letter, settings, start_line, answers, summary):
        """Starts a test with Ctrl+letter and gives the answers one by one,
        each once Orca has said the question, as a person listening to it
        would; the last one reaches the question limit. Every answer must be
        heard as its verdict and then the next question (the last one as its
        verdict and the summary), each exactly once."""
        self.prepare_keys()
        orca = self.start_orca()
        program = self.start_program(settings)
        wait_until(lambda: any("Protokoll" in text for text in orca.spoken()), SPEECH_TIMEOUT,
                   lambda: "Orca to present the focused log view (Orca spoke %r)" % orca.spoken())
        mark = len(heard_lines(orca.spoken()))

        self.press_like_a_person("_STRG_", "_%s_" % letter)
        # The start entry: what starts, how many questions, the first question.
        wait_until(lambda: len(program.log_lines()) == 3, EVENT_TIMEOUT,
                   lambda: "Ctrl+%s to start the test (log view: %r)" % (letter, program.log_lines()))
        lines = program.log_lines()
        self.assertEqual(lines[:2], [start_line, "Es kommen %d Fragen." % len(answers)])
        wait_until(lambda: self.keyboard.keyboard_grabbed_elsewhere(), EVENT_TIMEOUT, "key capture to go on")
        question = lines[-1]
        last = self.wait_heard(orca, program, question, mark)
        # What Orca is to say, line by line, from the start entry on.
        expected = list(lines)

        for number, answer in enumerate(answers, 1):
            time.sleep(THINKING_PAUSE)
            before = program.log_lines()
            verdict = answer(question)
            if number < len(answers):
                # The verdict alone, then verdict and next question as one entry.
                wait_until(lambda: len(program.log_lines()) >= len(before) + 3, EVENT_TIMEOUT,
                           lambda: "answer %d to be judged (log view: %r)" % (number, program.log_lines()))
                self.assertEqual(program.log_lines()[len(before):len(before) + 2], [verdict, verdict])
                question = program.log_lines()[len(before) + 2]
                expected += [verdict, question]
            else:
                wait_until(lambda: len(program.log_lines()) >= len(before) + 2, EVENT_TIMEOUT,
                           lambda: "the last answer and the summary (log view: %r)" % program.log_lines())
                self.assertEqual(program.log_lines()[len(before):], [verdict, summary])
                expected += [verdict, summary]
            last = self.wait_heard(orca, program, expected[-1], last + 1)
        wait_until(lambda: not self.keyboard.keyboard_grabbed_elsewhere(), EVENT_TIMEOUT, "key capture to go off")
        test_lines = set(program.log_lines())

        # Orca handles the accessibility events of one program in order: once
        # it has said an entry written after the test, it has said whatever
        # the test made it say.
        self.press_like_a_person("_STRG_", "_E_")
        program.wait_log([START_KEY_EXPLORATION], "key exploration to start after the test")
        wait_until(lambda: self.keyboard.keyboard_grabbed_elsewhere(), EVENT_TIMEOUT, "key capture to go on")
        self.press_like_a_person("_A_")
        program.wait_log([START_KEY_EXPLORATION, A_ENTRY], "A to be named after the test")
        after = self.wait_heard(orca, program, A_ENTRY, last + 1)

        program.stop()
        orca.stop()
        heard = [line for line in heard_lines(orca.spoken())[mark:after] if line in test_lines]
        self.assertEqual(heard, expected, "what Orca said of the test's log entries, line by line")
        self.passed = True

    def test_orca_says_each_verdict_and_question_of_the_key_test_once(self):
        # Letters and digits only: no lock key or modifier is asked for.
        self.check_test_is_heard_once_in_order(
            "P", {"KeyFragen": "i:3", "KeyFlags": "i:1"}, START_KEY_TEST,
            [self.right_key, self.wrong_key, self.right_key], "Prüfung beendet. 2 von 3 richtig. 2 Punkte.")

    def test_orca_says_each_verdict_and_question_of_the_shortcut_test_once(self):
        self.check_test_is_heard_once_in_order(
            "U", {"ShortcutFragen": "i:3", "ShortcutPruefart": "i:0"}, START_SHORTCUT_TEST,
            [self.right_combination, self.wrong_combination, self.right_combination],
            "Prüfung beendet. 2 von 3 richtig. 2 Punkte.")


def main():
    global PROGRAM
    if len(sys.argv) < 3:
        sys.exit("usage: %s PROGRAM KEYCODE_TOOL [unittest args]" % sys.argv[0])
    PROGRAM = os.path.abspath(sys.argv[1])
    keycode_tool = os.path.abspath(sys.argv[2])
    for path in (PROGRAM, keycode_tool):
        if not os.access(path, os.X_OK):
            sys.exit("%s is not an executable program" % path)
    modes.PROGRAM, modes.KEYCODE_TOOL = PROGRAM, keycode_tool
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


if __name__ == "__main__":
    main()
