#!/usr/bin/python3
"""What a user hears and sees, measured end to end on the real program with
the real services of scripts/test-services (Xvfb, PulseAudio with its null
sink, speech-dispatcher with espeak-ng, AT-SPI) and a real Orca:

1. Key to first sound: a key pressed through XTest until the first sample
   above AUDIBLE at the null sink's monitor. The anchor is Orca's own key
   echo in the text field of a bare Qt window; the trainer's key exploration
   is measured on three paths: no voice of its own (Orca reads the entry),
   the espeak-ng voice and the speech-dispatcher voice.
2. Pace: a key every 300 ms for 10 s in key exploration, on every path. For
   each key, the time until its own text starts to be heard, and whether
   anything of an older key is heard once a newer key's text has begun.
3. Start to visible window: process start until the X server reports the
   program's top-level window mapped, against the bare Qt window.

The recording's timeline: parec delivers the monitor in blocks; a sample
cannot arrive before it was played, so the earliest arrival of any block
relative to its position in the stream places every sample on the monotonic
clock (the same clock the key presses are read from). What the sound server
itself adds is shown as the floor: a tone written to an open playback stream
until it is heard. It is part of every path alike, the anchor's too; the
ratios compare paths measured the same way in the same run.

Which key a sound belongs to, at pace: the keys are chosen so that their
texts begin with clearly different sounds. Each key pressed alone first
(part 1) gives the recording of its text on that path; at pace, its text is
found in the recording by the correlation of the band energies of that text's
first 100 ms (speech synthesis is deterministic, so the same text sounds the
same): the first place after the press (and after the same key's previous
text) where it matches and no other key's text matches better. A key whose
text is never found there was not heard.
An older key counts as heard after a newer one when its text starts after
the newer text has begun, or when its own continuation is still in the
recording once the newer text has begun (two texts at once, or an old text
not cut), or when sound goes on after the newest text has ended.

Run inside scripts/test-services with the system Python (pyatspi,
python-xlib and numpy are Debian packages):

    scripts/test-services /usr/bin/python3 bench/BenchEndToEnd.py \\
        build/release/bin/tastavox build/release/bin/tastavox-bench-window

or `make bench-e2e`. The goals are printed beside the figures; missing one
is not an error (speed goals are for reading, not for failing a build). The
exit code is non-zero only when something could not be measured.
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import wave
import warnings

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

# No fallbacks: a missing module must stop the benchmark, not skip a part.
import pyatspi  # noqa: E402
import LearningModesEndToEnd as modes  # noqa: E402
from e2e_support import Keyboard, application_of, wait_until  # noqa: E402
from OrcaReadsLog import ORCA_SETTINGS, a11y_status_proxy, die_with_this_process, orcas_of_this_user  # noqa: E402
from gi.repository import GLib  # noqa: E402
from Xlib import X, display  # noqa: E402

warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")

RATE = 16000
# A sample above this (about -36 dBFS) is audible; the null sink records
# exact zeros while nothing plays.
AUDIBLE = 500
# Silence this long ends an utterance: espeak-ng's pauses inside one are
# shorter.
QUIET_SPAN = 0.3
# Keysym names of the X keymap (German layout: y and z are found where they
# lie). Orca's echo is measured on letters, which a text field takes as they
# are. The trainer's keys are chosen so that their texts begin with clearly
# different sounds ("A wie", "C wie", "Plus wie", "Pfeil nach oben", ...):
# at pace a text is told from the others by its first 100 ms, and "B wie",
# "D wie", "E wie" and "G wie" would be told apart by a burst of a few
# milliseconds only. No text among them has alternative wordings.
ECHO_KEYS = list("abcdefghijklmnopqrst")
EXPLORATION_KEYS = ["a", "c", "f", "i", "j", "o", "q", "u", "v", "y", "1", "minus", "plus", "numbersign",
                    "Home", "Up", "Prior", "Insert", "Super_L"]
# The trainer's keys alone: each this often (the first time gives the
# recording of its text).
EXPLORATION_ROUNDS = 1
PACE_INTERVAL = 0.3
PACE_SPAN = 10.0
KEY_HOLD = 0.05
# How long the key presses' sounds may take at most.
FIRST_SOUND_TIMEOUT = 5.0
VOICE_LIST_WAIT = 3.0
UTTERANCE_TIMEOUT = 20.0
# After the last key at pace, what was queued is listened to for this long
# at most; sound still going on then is reported, not waited for.
DRAIN_TIMEOUT = 45.0
# On a shared machine a start's time swings from one start to the next;
# with five starts each, the same program's ratio read 1.2 in one run and
# 1.6 in the next.
START_ROUNDS = 15
START_TIMEOUT = 30.0
ORCA_TIMEOUT = 90.0
OTHER_ORCA_TIMEOUT = 300.0
# Template matching on the band energies below: the head of a text, the
# correlation that counts as the same text (a text matches itself at 0.95
# and more, the others' heads stay below 0.8), and the one that counts as an
# old text still going on under a newer one.
HEAD = 0.1
SAME_TEXT = 0.85
STILL_GOING = 0.7

# --keep: a folder where every recording is kept as a WAV file, to listen to
# what was measured.
KEEP = None

ESPEAK_VOICE = "eSpeak NG German (de)"
SPEECHD_VOICE = "German (de, espeak-ng)"
START_KEY_EXPLORATION = modes.START_KEY_EXPLORATION


def log(message):
    sys.stderr.write("bench-e2e: %s\n" % message)
    sys.stderr.flush()


# ---- the sound at the null sink ---------------------------------------------------


class Recorder:
    """The null sink's monitor, recorded all the time, every sample placed on
    the monotonic clock."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["parec", "-d", "nullsink.monitor", "--latency-msec=10", "--rate=%d" % RATE, "--channels=1",
             "--format=s16le", "--raw", "--client-name=tastavox-bench-e2e"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.data = bytearray()
        self.count = 0
        self.offset = float("inf")
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        wait_until(lambda: self.recorded_until() > time.monotonic() - 0.1 and self.count > RATE // 2, 10,
                   "parec to deliver nullsink.monitor")

    def _read(self):
        fd = self.process.stdout.fileno()
        while True:
            chunk = os.read(fd, 65536)
            arrived = time.monotonic()
            if not chunk:
                return
            with self.lock:
                self.data += chunk
                self.count = len(self.data) // 2
                # A sample cannot arrive before it was played: the earliest
                # arrival relative to its position gives the tightest timeline.
                self.offset = min(self.offset, arrived - self.count / RATE)

    def time_of(self, index):
        return self.offset + index / RATE

    def index_at(self, t):
        return max(0, int(round((t - self.offset) * RATE)))

    def recorded_until(self):
        with self.lock:
            return self.time_of(self.count) if self.count else 0.0

    def samples(self, start, end=None):
        """Samples between two indices (end: as far as recorded)."""
        with self.lock:
            end = self.count if end is None else min(end, self.count)
            if end <= start:
                return np.zeros(0, dtype=np.int16)
            return np.frombuffer(bytes(self.data[2 * start:2 * end]), dtype="<i2")

    def first_audible(self, after, timeout):
        """Time of the first audible sample after a moment, or None."""
        start = self.index_at(after)
        deadline = time.monotonic() + timeout
        while True:
            chunk = self.samples(start)
            loud = np.flatnonzero(np.abs(chunk.astype(np.int32)) > AUDIBLE)
            if loud.size:
                return self.time_of(start + int(loud[0]))
            start += chunk.size
            if time.monotonic() > deadline:
                return None
            time.sleep(0.005)

    def silent_from(self, after, span=QUIET_SPAN, timeout=UTTERANCE_TIMEOUT):
        """The moment after which the sink stays silent for span (the end of
        the last sound), waited for; None on timeout."""
        start = self.index_at(after)
        need = int(span * RATE)
        last_loud = start
        deadline = time.monotonic() + timeout
        position = start
        while True:
            chunk = self.samples(position)
            loud = np.flatnonzero(np.abs(chunk.astype(np.int32)) > AUDIBLE)
            if loud.size:
                last_loud = position + int(loud[-1]) + 1
            position += chunk.size
            if position - last_loud >= need:
                return self.time_of(last_loud)
            if time.monotonic() > deadline:
                return None
            time.sleep(0.01)

    def wait_quiet(self, span=QUIET_SPAN, timeout=60.0):
        if self.silent_from(time.monotonic() - span, span, timeout) is None:
            raise AssertionError("the null sink did not fall silent for %.1f s within %.0f s" % (span, timeout))

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.reader.join(10)


def floor_of_the_sound_path(recorder, rounds=10):
    """Writing a tone to an already open playback stream until it is heard."""
    player = subprocess.Popen(
        ["pacat", "--playback", "--raw", "--format=s16le", "--rate=%d" % RATE, "--channels=1",
         "--latency-msec=10", "--client-name=tastavox-bench-e2e-floor"],
        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    tone = (8000 * np.sin(2 * np.pi * 1000 * np.arange(int(0.05 * RATE)) / RATE)).astype("<i2").tobytes()
    times = []
    try:
        for _ in range(rounds):
            recorder.wait_quiet(0.2)
            written = time.monotonic()
            player.stdin.write(tone)
            player.stdin.flush()
            heard = recorder.first_audible(written, FIRST_SOUND_TIMEOUT)
            if heard is None:
                raise AssertionError("a tone written to pacat was not heard at the null sink")
            times.append(heard - written)
    finally:
        player.stdin.close()
        player.wait(10)
    return times


def keep(name, samples, notes=()):
    if KEEP is None:
        return
    stem = os.path.join(KEEP, "".join(c if c.isalnum() else "-" for c in name).strip("-"))
    with wave.open(stem + ".wav", "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(np.clip(samples, -32768, 32767).astype("<i2").tobytes())
    if notes:
        with open(stem + ".txt", "w", encoding="utf-8") as out:
            out.writelines(line + "\n" for line in notes)


# ---- keys -------------------------------------------------------------------------


class Keys:
    def __init__(self):
        self.keyboard = Keyboard()
        self.keyboard.release_all()
        self.codes = {name: self.keyboard.keycode(name) for name in set(ECHO_KEYS + EXPLORATION_KEYS)}
        self.ctrl = self.keyboard.keycode("Control_L")

    def press(self, name):
        """Presses and releases a key; the moment of the press once the X
        server has it."""
        self.keyboard.press(self.codes[name])
        pressed = time.monotonic()
        time.sleep(KEY_HOLD)
        self.keyboard.release(self.codes[name])
        return pressed

    def press_at(self, name, when):
        """A press at a given moment, without sleeping past it for the
        release (pace)."""
        delay = when - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        self.keyboard.press(self.codes[name])
        pressed = time.monotonic()
        self.keyboard.release(self.codes[name])
        return pressed

    def ctrl_with(self, keysym):
        code = self.keyboard.keycode(keysym)
        self.keyboard.press(self.ctrl)
        time.sleep(KEY_HOLD)
        self.keyboard.press(code)
        time.sleep(KEY_HOLD)
        self.keyboard.release(code)
        time.sleep(KEY_HOLD)
        self.keyboard.release(self.ctrl)


# ---- programs ---------------------------------------------------------------------


class Program:
    """A program started in a folder of its own; the trainer gets its own
    configuration (with the settings given) and runtime folder, so that its
    single-instance lock is its own."""

    def __init__(self, argv, settings=None):
        self.home = tempfile.mkdtemp(prefix="tastavox-bench-e2e-")
        config = os.path.join(self.home, "config")
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(config)
        os.makedirs(runtime, 0o700)
        if settings:
            os.makedirs(os.path.join(config, "Tastavox"))
            with open(os.path.join(config, "Tastavox", "Tastavox.conf"), "w", encoding="utf-8") as conf:
                conf.writelines("%s=%s\n" % item for item in settings.items())
        self.env = dict(os.environ)
        self.env.update({"XDG_CONFIG_HOME": config, "XDG_RUNTIME_DIR": runtime, "QT_QPA_PLATFORM": "xcb"})
        self.argv = argv
        self.output = open(os.path.join(self.home, "output.log"), "w+b")
        self.process = None
        self.started = None

    def start(self):
        self.started = time.monotonic()
        self.process = subprocess.Popen(self.argv, env=self.env, stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=subprocess.STDOUT, cwd=self.home, preexec_fn=die_with_this_process)
        return self

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.output.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def program_output(self):
        self.output.flush()
        self.output.seek(0)
        return self.output.read().decode(errors="replace")

    def accessible(self):
        """The program's application on the accessibility bus."""
        return wait_until(lambda: application_of(self.process, self.program_output), START_TIMEOUT, "%s on the accessibility bus" % self.argv[0])

    def wait_focused(self, name):
        app = self.accessible()

        def focused():
            try:
                found = pyatspi.findDescendant(app, lambda a: a.name == name)
                return found if found is not None and found.getState().contains(pyatspi.STATE_FOCUSED) else None
            except Exception:
                return None
        return wait_until(focused, START_TIMEOUT, "%r of %s to get the focus" % (name, self.argv[0]))


class MapWatch:
    """Tells when the X server maps a top-level window of a given process:
    openbox maps the frame it put the program's window in, a child of the
    root window."""

    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()
        self.pid_atom = self.display.intern_atom("_NET_WM_PID")

    def _pid_of(self, window, depth=0):
        try:
            prop = window.get_full_property(self.pid_atom, X.AnyPropertyType)
            if prop is not None and len(prop.value):
                return int(prop.value[0])
            if depth < 2:
                for child in window.query_tree().children:
                    pid = self._pid_of(child, depth + 1)
                    if pid is not None:
                        return pid
        except Exception:
            # Windows that are gone by the time they are asked about.
            return None
        return None

    def drain(self):
        while self.display.pending_events():
            self.display.next_event()

    def wait_mapped(self, process, timeout=START_TIMEOUT):
        """The moment the first top-level window of the process was mapped."""
        deadline = time.monotonic() + timeout
        fd = self.display.fileno()
        while True:
            while self.display.pending_events():
                event = self.display.next_event()
                seen = time.monotonic()
                if event.type == X.MapNotify and not event.override and self._pid_of(event.window) == process.pid:
                    return seen
            if process.poll() is not None:
                raise AssertionError("the program ended with %s before its window was mapped" % process.returncode)
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no window of pid %d was mapped within %.0f s" % (process.pid, timeout))
            select.select([fd], [], [], min(left, 0.1))

    def close(self):
        self.display.close()


class Orca:
    """A real Orca with the rig's settings (speech through the session's
    speech-dispatcher, German) and its default key echo, without debug
    output: Orca's debug log at full detail would slow it down."""

    def __init__(self, recorder):
        self.recorder = recorder
        self.workdir = tempfile.mkdtemp(prefix="tastavox-bench-e2e-orca-")
        home = os.path.join(self.workdir, "home")
        self.prefs = os.path.join(home, "prefs")
        os.makedirs(self.prefs)
        shutil.copy(os.path.join(ORCA_SETTINGS, "user-settings.conf"), self.prefs)
        self.env = dict(os.environ)
        self.env.update({"XDG_CONFIG_HOME": os.path.join(home, "config"),
                         "XDG_DATA_HOME": os.path.join(home, "data"), "GSETTINGS_BACKEND": "memory"})
        self.output = open(os.path.join(self.workdir, "orca-output.log"), "w+b")
        self.process = None
        self.status = a11y_status_proxy()
        self.was_enabled = self.status.Get("(ss)", "org.a11y.Status", "IsEnabled")

    def start(self):
        executable = shutil.which("orca")
        if executable is None:
            raise AssertionError("orca is not installed: run scripts/install-deps")
        # Orca refuses to start while another Orca of this user runs (another
        # session's test, say).
        wait_until(lambda: not orcas_of_this_user(), OTHER_ORCA_TIMEOUT,
                   lambda: "other Orcas of this user to end: %s" % ", ".join(orcas_of_this_user()))
        started = time.monotonic()
        self.process = subprocess.Popen([executable, "--user-prefs", self.prefs], env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT,
                                        cwd=self.workdir, start_new_session=True,
                                        preexec_fn=die_with_this_process)
        # Orca says that it is on once it runs.
        if self.recorder.first_audible(started, ORCA_TIMEOUT) is None:
            self.check_running()
            raise AssertionError("Orca said nothing within %.0f s of its start" % ORCA_TIMEOUT)
        self.recorder.wait_quiet(1.0)
        self.check_running()

    def check_running(self):
        if self.process.poll() is not None:
            self.output.seek(0)
            raise AssertionError("Orca ended with %s:\n%s"
                                 % (self.process.returncode, self.output.read().decode(errors="replace")))

    def stop(self):
        if self.process is not None:
            if self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(15)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait(15)
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.status.Set("(ssv)", "org.a11y.Status", "IsEnabled", GLib.Variant("b", self.was_enabled))
            self.process = None
        self.output.close()
        shutil.rmtree(self.workdir, ignore_errors=True)


def quieten(recorder):
    """Drops what speech-dispatcher still has to say (Orca's goodbye, a
    queue left at pace) and waits for silence."""
    subprocess.run(["spd-say", "--cancel"], check=False, timeout=30, stdin=subprocess.DEVNULL)
    recorder.wait_quiet(0.5)


# ---- measurements -----------------------------------------------------------------


class PathResult:
    def __init__(self, name):
        self.name = name
        self.first_sound = []
        # key -> its first-sound times
        self.by_key = {}
        self.missed = 0
        # key -> the recording of its text alone, from its first audible
        # sample on (with 5 ms before it)
        self.texts = {}
        self.pace = None


def keys_alone(recorder, keys, result, names):
    """Each key alone: after silence, pressed; the first audible sample after
    the press, and the recording of the whole text it brought (kept from the
    first time the key was heard)."""
    lead = int(0.005 * RATE)
    for name in names:
        recorder.wait_quiet()
        pressed = keys.press(name)
        heard = recorder.first_audible(pressed, FIRST_SOUND_TIMEOUT)
        if heard is None:
            result.missed += 1
            continue
        result.first_sound.append(heard - pressed)
        result.by_key.setdefault(name, []).append(heard - pressed)
        end = recorder.silent_from(heard)
        if end is None:
            raise AssertionError("the text of %r did not end within %.0f s" % (name, UTTERANCE_TIMEOUT))
        if name not in result.texts:
            start = recorder.index_at(heard) - lead
            result.texts[name] = recorder.samples(start, recorder.index_at(end)).astype(np.float64)
            keep("%s alone %s" % (result.name, name), result.texts[name])


def normalised_correlation(signal, template):
    """For every offset of template in signal, their normalised correlation."""
    n, m = signal.size, template.size
    if n < m:
        return np.zeros(0)
    size = 1 << int(np.ceil(np.log2(n + m)))
    product = np.fft.irfft(np.fft.rfft(signal, size) * np.conj(np.fft.rfft(template, size)), size)[:n - m + 1]
    energy = np.concatenate(([0.0], np.cumsum(signal * signal)))
    window = np.sqrt(np.maximum(energy[m:] - energy[:-m], 1e-9))
    return product / (window * np.sqrt(np.sum(template * template)))


# Speech as the ear takes it: log band energies of 32 ms frames every 5 ms.
# Unlike the waveform, they do not depend on the phase at which the sound
# server resampled a text, so the same text matches itself closely.
HOP = RATE // 200
FRAME = 512
BANDS = 64


def spectrum(samples):
    if samples.size < FRAME:
        return np.zeros((0, BANDS))
    frames = np.lib.stride_tricks.sliding_window_view(samples, FRAME)[::HOP] * np.hanning(FRAME)
    power = np.abs(np.fft.rfft(frames, axis=1))[:, 1:1 + 4 * BANDS]
    return np.log1p(power.reshape(len(frames), BANDS, 4).sum(axis=2) / 1000.0)


def spectral_correlation(features, template):
    """For every frame offset of template in features, their correlation."""
    n = len(template)
    if len(features) < n or n == 0:
        return np.zeros(0)
    windows = np.lib.stride_tricks.sliding_window_view(features, (n, BANDS))[:, 0].reshape(-1, n * BANDS)
    t = template.ravel() - template.mean()
    centred = windows - windows.mean(axis=1, keepdims=True)
    return centred @ t / np.maximum(np.linalg.norm(centred, axis=1) * np.linalg.norm(t), 1e-9)


class PaceResult:
    def __init__(self):
        self.own_start = []
        self.not_heard = 0
        self.overlaps = 0
        self.overlap_notes = []
        self.tail = 0.0
        self.keys = 0


def at_pace(recorder, keys, texts, path):
    """A key every PACE_INTERVAL for PACE_SPAN, the trainer's keys over and
    over in the same order; then everything heard out. Each press's text is
    looked for with the first HEAD of the same text recorded alone."""
    result = PaceResult()
    recorder.wait_quiet()
    count = int(round(PACE_SPAN / PACE_INTERVAL)) + 1
    names = [EXPLORATION_KEYS[i % len(EXPLORATION_KEYS)] for i in range(count)]
    first = time.monotonic() + 0.1
    pressed = [keys.press_at(name, first + i * PACE_INTERVAL) for i, name in enumerate(names)]
    result.keys = len(names)
    end = recorder.silent_from(pressed[-1], 1.0, DRAIN_TIMEOUT)
    if end is None:
        end = recorder.recorded_until()
        result.overlap_notes.append("still sounding %.0f s after the last key" % DRAIN_TIMEOUT)
    base = recorder.index_at(pressed[0])
    recording = recorder.samples(base, recorder.index_at(end) + RATE // 10).astype(np.float64)
    features = spectrum(recording)
    head = int(HEAD * RATE) // HOP
    templates = {name: spectrum(text) for name, text in texts.items()}
    scores = {name: spectral_correlation(features, template[:head])
              for name, template in templates.items() if len(template) >= head}
    near = 2

    def own_text_at(name, frame):
        """The key's own text is the best match of all texts about there."""
        mine = scores[name][frame]
        return all(other is scores[name] or other[max(0, frame - near):frame + near + 1].max() <= mine
                   for other in scores.values())

    # Each press's text: the first match of that text after the press and
    # after the text of the same key's previous press (texts of one key are
    # heard in the order of its presses, whether spoken at once or queued).
    starts = [None] * count
    after_same = {}
    for index, (name, when) in enumerate(zip(names, pressed)):
        if name not in scores:
            result.not_heard += 1
            continue
        offset = max((recorder.index_at(when) - base) // HOP, after_same.get(name, 0))
        candidates = np.flatnonzero(scores[name][offset:] >= SAME_TEXT) + offset
        found = None
        for frame in candidates:
            # The best offset of a match, not a neighbour a frame off.
            best = frame + int(np.argmax(scores[name][frame:frame + 2 * near + 1]))
            if own_text_at(name, best):
                found = best
                break
        if found is None:
            result.not_heard += 1
            continue
        starts[index] = found
        after_same[name] = found + head
        result.own_start.append(recorder.time_of(base + found * HOP) - when)
    keep(path + " at pace", recording,
         ["%.3f s %s pressed%s" % ((recorder.index_at(when) - base) / RATE, name,
                                   ", its text at %.3f s" % (start * HOP / RATE) if start is not None
                                   else ", not heard")
          for name, when, start in zip(names, pressed, starts)])

    # Older texts heard once a newer one has begun: begun later, or still
    # going on in the recording (its own continuation found there).
    heard = [index for index in range(count) if starts[index] is not None]
    probe = int(0.03 * RATE) // HOP
    span = int(0.1 * RATE) // HOP
    for k, newer in enumerate(heard):
        for older in heard[:k]:
            if starts[older] > starts[newer]:
                result.overlaps += 1
                result.overlap_notes.append("%s (key %d) began after %s (key %d)"
                                            % (names[older], older + 1, names[newer], newer + 1))
                continue
            # Two stretches one after the other: a short stretch of another
            # text may resemble one of the old text by chance, two in a row
            # do not. Nor is it the old text where the sound is the newer
            # text alone, as clearly as a text matches itself: "U" and the
            # end of "Vau" sound alike.
            template = templates[names[older]]
            own = templates[names[newer]]

            def likeness(at, text, begun):
                into = at - begun
                if into < 0 or into + span > len(text):
                    return 0.0
                piece = features[max(0, at - near):at + span + near]
                match = spectral_correlation(piece, text[into:into + span])
                return match.max() if match.size else 0.0

            def still_going(at):
                return (likeness(at, template, starts[older]) >= STILL_GOING
                        and likeness(at, own, starts[newer]) < SAME_TEXT)
            if still_going(starts[newer] + probe) and still_going(starts[newer] + probe + span):
                result.overlaps += 1
                result.overlap_notes.append("%s (key %d) still heard when %s (key %d) began"
                                            % (names[older], older + 1, names[newer], newer + 1))
    # Sound after the newest text has ended belongs to older ones.
    if heard:
        newest = max(heard, key=lambda index: starts[index])
        over = starts[newest] * HOP + texts[names[newest]].size + int(QUIET_SPAN * RATE)
        loud = np.flatnonzero(np.abs(recording[over:]) > AUDIBLE)
        if loud.size:
            result.tail = (loud[-1] - loud[0]) / RATE
            result.overlaps += 1
            result.overlap_notes.append("%.1f s of sound after the newest text (%s, key %d) ended"
                                        % (result.tail, names[newest], newest + 1))
    return result


def start_to_window(binary, tastavox, watch):
    """Process start to its window mapped, round by round, every variant in
    every round (so that a slow moment of the machine hits them alike)."""
    variants = [
        ("bare Qt window", [binary], None),
        ("Tastavox, no voice", [tastavox], None),
        ("Tastavox, espeak-ng voice", [tastavox], {"Stimme": "s:" + ESPEAK_VOICE}),
        ("Tastavox, speech-dispatcher voice", [tastavox], {"Stimme": "s:" + SPEECHD_VOICE}),
    ]
    times = {name: [] for name, _, _ in variants}
    for _ in range(START_ROUNDS):
        for name, argv, settings in variants:
            program = Program(argv, settings)
            try:
                watch.drain()
                program.start()
                mapped = watch.wait_mapped(program.process)
                times[name].append(mapped - program.started)
            finally:
                program.stop()
            time.sleep(0.3)
    return [(name, times[name]) for name, _, _ in variants]


def anchor_echo(recorder, keys, binary):
    result = PathResult("Orca key echo, Qt text field (anchor)")
    program = Program([binary]).start()
    try:
        program.wait_focused("Eingabe")
        # Orca presents the window that came up.
        recorder.wait_quiet(1.0)
        keys_alone(recorder, keys, result, ECHO_KEYS)
    finally:
        program.stop()
        quieten(recorder)
    return result


def key_exploration(recorder, keys, name, settings):
    result = PathResult(name)
    program = modes.Tastavox(settings=settings)
    try:
        program.wait_ready()
        if settings and "Stimme" in settings:
            # A stored voice of speech-dispatcher comes with the daemon's
            # voice list, a second or so after the start while Orca presents
            # the window; what comes before it goes to the screen reader.
            # This path measures the voice, so the mode starts after it.
            time.sleep(VOICE_LIST_WAIT)
        recorder.wait_quiet(1.0, 60)
        keys.ctrl_with("e")
        wait_until(lambda: program.log_lines()[:1] == [START_KEY_EXPLORATION], 10,
                   lambda: "key exploration to start (log: %r)" % program.log_lines())
        wait_until(keys.keyboard.keyboard_grabbed_elsewhere, 10, "key capture to go on")
        # The start text is said in full before the first key.
        recorder.wait_quiet(0.5, 60)
        alone = EXPLORATION_KEYS * EXPLORATION_ROUNDS
        keys_alone(recorder, keys, result, alone)
        lines = program.log_lines()
        if len(lines) < len(alone) + 1:
            raise AssertionError("key exploration named %d of %d keys: %r" % (len(lines) - 1, len(alone), lines))
        result.pace = at_pace(recorder, keys, result.texts, result.name)
    finally:
        program.stop()
        quieten(recorder)
    return result


# ---- the report -------------------------------------------------------------------


def median(values):
    return float(np.median(values)) if values else float("nan")


def p95(values):
    return float(np.percentile(values, 95)) if values else float("nan")


def ms(value):
    return "%7.0f" % (value * 1000) if value == value else "      -"


def verdict(ratio, goal):
    if ratio != ratio:
        return "n/a"
    return "met" if ratio <= goal else "MISSED"


def report(floor, starts, anchor, paths, goals):
    out = []
    out.append("")
    out.append("End-to-end benchmark (times in ms; ratio = median / the anchor's median in this run)")
    out.append("")
    out.append("Sound path floor (a tone into an open PulseAudio stream until heard): median %.1f, p95 %.1f"
               % (median(floor) * 1000, p95(floor) * 1000))
    out.append("")
    out.append("1. Key to first audible sample, keys one at a time (Orca's echo: %d keys; the trainer: %d keys)"
               % (len(ECHO_KEYS), len(EXPLORATION_KEYS) * EXPLORATION_ROUNDS))
    out.append("   (heard for: how long the sound a key brought lasted, median)")
    out.append("   %-44s %7s %7s %6s  %-8s %-7s %9s" % ("path", "median", "p95", "ratio", "goal", "", "heard for"))
    a = median(anchor.first_sound)
    for result in [anchor] + paths:
        ratio = median(result.first_sound) / a
        goal = goals.get(result.name)
        missed = " (%d keys not heard)" % result.missed if result.missed else ""
        heard_for = median([text.size / RATE for text in result.texts.values()])
        out.append("   %-44s %s %s %6.2f  %-8s %-7s %s%s"
                   % (result.name, ms(median(result.first_sound)), ms(p95(result.first_sound)), ratio,
                      "<= %.2f" % goal if goal else "anchor", verdict(ratio, goal) if goal else "",
                      ms(heard_for) + "  ", missed))
    # How long a voice is silent before a text's first sound depends on the
    # sound it begins with (a vowel at once, a plosive after its closure), and
    # Orca's echo is measured on letters only. The keys both measured name
    # the same letter first, so their ratio compares the paths alone.
    shared = [key for key in ECHO_KEYS if key in anchor.by_key]
    out.append("")
    out.append("   The same keys: each key's time / Orca's echo of that key, median over the keys both had")
    for result in paths:
        ratios = [median(result.by_key[key]) / median(anchor.by_key[key]) for key in shared if key in result.by_key]
        keys = [key for key in shared if key in result.by_key]
        goal = goals.get(result.name)
        out.append("   %-44s %6.2f  over %-22s %-8s %s"
                   % (result.name, median(ratios), " ".join(keys) or "no keys", "<= %.2f" % goal if goal else "",
                      verdict(median(ratios), goal) if goal and ratios else ""))
    out.append("")
    out.append("2. Pace: a key every %.0f ms for %.0f s; from each key until its own text is heard"
               % (PACE_INTERVAL * 1000, PACE_SPAN))
    out.append("   ratio = worst key / the anchor's median from 1.; goal <= 1.10 and no older speech")
    out.append("   %-44s %7s %7s %7s %6s %9s %8s  %s"
               % ("path", "median", "p95", "worst", "ratio", "not heard", "overlaps", ""))
    for result in paths:
        pace = result.pace
        worst = max(pace.own_start) if pace.own_start else float("nan")
        ratio = worst / a
        ok = ratio <= 1.1 and not pace.not_heard and not pace.overlaps
        out.append("   %-44s %s %s %s %6.2f %6d/%-2d %8d  %s"
                   % (result.name, ms(median(pace.own_start)), ms(p95(pace.own_start)), ms(worst), ratio,
                      pace.not_heard, pace.keys, pace.overlaps, "met" if ok else "MISSED"))
        for note in pace.overlap_notes[:3]:
            out.append("   %-44s   %s" % ("", note))
        if len(pace.overlap_notes) > 3:
            out.append("   %-44s   ... and %d more" % ("", len(pace.overlap_notes) - 3))
    out.append("")
    if not starts:
        print("\n".join(out), flush=True)
        return
    out.append("3. Process start to its main window mapped (%d starts each)" % START_ROUNDS)
    out.append("   %-44s %7s %7s %6s  %-8s %s" % ("program", "median", "p95", "ratio", "goal", ""))
    bare = median(starts[0][1])
    for index, (name, values) in enumerate(starts):
        ratio = median(values) / bare
        out.append("   %-44s %s %s %6.2f  %-8s %s" % (name, ms(median(values)), ms(p95(values)), ratio,
                                                     "anchor" if index == 0 else "<= 1.50",
                                                     "" if index == 0 else verdict(ratio, 1.5)))
    out.append("")
    print("\n".join(out), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tastavox", help="the built tastavox (Daten/ and Sounds/ beside it)")
    parser.add_argument("window", help="the built tastavox-bench-window")
    parser.add_argument("--quick", action="store_true",
                        help="fewer keys, a shorter pace and one start each: to try the benchmark itself out")
    parser.add_argument("--keep", metavar="FOLDER", help="keep every recording there as a WAV file")
    parser.add_argument("--paths", metavar="LIST", default="orca,espeak,speechd",
                        help="the trainer's paths to measure, comma-separated (default: %(default)s)")
    parser.add_argument("--no-starts", action="store_true", help="leave out start to visible window")
    args = parser.parse_args()
    if args.keep:
        global KEEP
        KEEP = os.path.abspath(args.keep)
        os.makedirs(KEEP, exist_ok=True)
    if args.quick:
        global ECHO_KEYS, EXPLORATION_KEYS, EXPLORATION_ROUNDS, PACE_SPAN, START_ROUNDS
        ECHO_KEYS, EXPLORATION_KEYS, EXPLORATION_ROUNDS = ECHO_KEYS[:6], EXPLORATION_KEYS[:8], 1
        PACE_SPAN, START_ROUNDS = 3.0, 1
    tastavox, window = os.path.abspath(args.tastavox), os.path.abspath(args.window)
    for path in (tastavox, window):
        if not os.access(path, os.X_OK):
            sys.exit("%s is not an executable program" % path)
    for variable in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SPEECHD_ADDRESS", "PULSE_SERVER"):
        if not os.environ.get(variable):
            sys.exit("%s is not set: run under scripts/test-services" % variable)
    modes.PROGRAM = tastavox

    began = time.monotonic()
    recorder = Recorder()
    keys = Keys()
    watch = MapWatch()
    orca = None
    try:
        log("the sound path's floor")
        floor = floor_of_the_sound_path(recorder)
        starts = []
        if not args.no_starts:
            log("start to visible window")
            starts = start_to_window(window, tastavox, watch)
        log("starting Orca")
        orca = Orca(recorder)
        orca.start()
        log("anchor: Orca's key echo")
        anchor = anchor_echo(recorder, keys, window)
        paths = []
        chosen = set(args.paths.split(","))
        unknown = chosen - {"orca", "espeak", "speechd"}
        if unknown:
            sys.exit("unknown paths: %s" % ", ".join(sorted(unknown)))
        for key, name, settings in (("orca", "Tastavox via Orca (no voice)", None),
                                    ("espeak", "Tastavox, espeak-ng voice", {"Stimme": "s:" + ESPEAK_VOICE}),
                                    ("speechd", "Tastavox, speech-dispatcher voice",
                                     {"Stimme": "s:" + SPEECHD_VOICE})):
            if key not in chosen:
                continue
            log("key exploration: " + name)
            orca.check_running()
            paths.append(key_exploration(recorder, keys, name, settings))
        goals = {"Tastavox via Orca (no voice)": 1.1, "Tastavox, espeak-ng voice": 0.3,
                 "Tastavox, speech-dispatcher voice": 0.85}
        report(floor, starts, anchor, paths, goals)
        log("done in %.0f s" % (time.monotonic() - began))
    finally:
        if orca is not None:
            orca.stop()
        keys.keyboard.release_all()
        keys.keyboard.close()
        watch.close()
        recorder.stop()


if __name__ == "__main__":
    main()
