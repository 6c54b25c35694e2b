#!/usr/bin/python3
"""The running tastavox program holds the whole keyboard while a learning
mode runs. These tests stall what it depends on, and the program itself, and
prove that the user is never left without a keyboard:

- a speech-dispatcher that accepts and then stops answering, together with a
  PulseAudio server that is stopped (SIGSTOP): the window keeps answering,
  keys are still named, and Ctrl+Space still stops the mode and gives the
  keyboard back;
- a main thread that stops answering (the program's test hook, see
  MainThreadStallHook): the keyboard goes back to the desktop within about a
  second of the first key that waits, at once for an exit key, and the mode
  ends with its stop entry once the main thread runs again.

Run inside scripts/test-services with the system Python:

    /usr/bin/python3 StallEndToEnd.py PROGRAM KEYCODE_TOOL [unittest args]
"""

import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

import LearningModesEndToEnd as modes
from e2e_support import wait_until
from Xlib import X, display

# What the issue of a stalled service or main thread may cost at most.
WINDOW_ANSWERS_WITHIN = 1.0
KEYBOARD_BACK_WITHIN = 1.5
# An exit key is acted on by the hook thread itself, without the watchdog's
# second.
EXIT_KEY_RELEASES_WITHIN = 0.5

# However a test ends, a stopped PulseAudio runs again after this long.
RESUME_PULSE_AFTER = 30

# The main thread's stall in the hook tests: long enough that the watchdog
# must act, short enough to see the program recover.
STALL_MS = 6000

VOICE = "German (de, espeak-ng)"


class SpeechdStandIn:
    """A speech-dispatcher of the test's own on a Unix socket. It speaks the
    part of SSIP the trainer uses, lists one voice, and on request stops
    answering everyone from a given command on, as a hung daemon does (the
    connections stay open)."""

    def __init__(self, path):
        self.path = path
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(16)
        self.lock = threading.Lock()
        self.hang_at = None
        self.hung = False
        self.commands = []
        self.messages = 0
        self.quit = False
        self.next_client = 0
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    @property
    def address(self):
        return "unix_socket:" + self.path

    def hang(self, command):
        with self.lock:
            self.hang_at = command

    def is_hung(self):
        with self.lock:
            return self.hung

    def saw(self, prefix):
        with self.lock:
            return any(command.startswith(prefix) for command in self.commands)

    def spoken(self):
        with self.lock:
            return self.messages

    def close(self):
        self.quit = True
        self.thread.join(5)
        self.listener.close()
        os.unlink(self.path)

    def _serve(self):
        self.listener.settimeout(0.02)
        clients = []
        while not self.quit:
            try:
                connection, _ = self.listener.accept()
                self.next_client += 1
                connection.setblocking(False)
                clients.append({"socket": connection, "id": self.next_client, "input": b"", "in_data": False})
            except socket.timeout:
                pass
            if self.is_hung():
                continue
            for client in list(clients):
                if not self._handle(client):
                    client["socket"].close()
                    clients.remove(client)
        for client in clients:
            client["socket"].close()

    def _handle(self, client):
        try:
            chunk = client["socket"].recv(65536)
            if not chunk:
                return False
            client["input"] += chunk
        except BlockingIOError:
            pass
        except OSError:
            return False
        while b"\r\n" in client["input"]:
            line, rest = client["input"].split(b"\r\n", 1)
            text = line.decode("utf-8", "replace")
            with self.lock:
                if not client["in_data"] and self.hang_at and text.upper().startswith(self.hang_at):
                    # Left unread, as by a daemon that stuck before taking it.
                    self.hung = True
                    return True
                if not client["in_data"]:
                    self.commands.append(text)
            client["input"] = rest
            if not self._answer(client, text):
                return False
        return True

    def _answer(self, client, line):
        def send(data):
            client["socket"].sendall(data.encode())
            return True

        if client["in_data"]:
            if line != ".":
                return True
            client["in_data"] = False
            with self.lock:
                self.messages += 1
                message = self.messages + 100
            who = client["id"]
            return send("225-%d\r\n225 OK MESSAGE QUEUED\r\n701-%d\r\n701-%d\r\n701 BEGIN\r\n"
                        "702-%d\r\n702-%d\r\n702 END\r\n" % (message, message, who, message, who))
        upper = line.upper()
        if upper == "SPEAK":
            client["in_data"] = True
            return send("230 OK RECEIVING DATA\r\n")
        if upper == "QUIT":
            return False
        if upper == "HISTORY GET CLIENT_ID":
            return send("245-%d\r\n245 OK CLIENT ID SENT\r\n" % client["id"])
        if upper == "LIST OUTPUT_MODULES":
            return send("250-espeak-ng\r\n250 OK MODULE LIST SENT\r\n")
        if upper == "LIST SYNTHESIS_VOICES":
            return send("249-German\tde\tnone\r\n249 OK VOICE LIST SENT\r\n")
        if upper == "GET OUTPUT_MODULE":
            return send("251-espeak-ng\r\n251 OK GET RETURNED\r\n")
        if upper == "GET LANGUAGE":
            return send("251-de\r\n251 OK GET RETURNED\r\n")
        return send("200 OK\r\n")


def pulse_server_pid():
    """The process at the other end of PULSE_SERVER's socket."""
    server = os.environ.get("PULSE_SERVER", "")
    if not server.startswith("unix:"):
        raise AssertionError("PULSE_SERVER is not a Unix socket: run under scripts/test-services")
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        probe.connect(server[len("unix:"):])
        pid, _, _ = struct.unpack("3i", probe.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED,
                                                         struct.calcsize("3i")))
    return pid


class StoppedPulse:
    """PulseAudio stopped for as long as the block runs. A guard process
    resumes it too, should this test die first."""

    def __enter__(self):
        self.pid = pulse_server_pid()
        # Its own session and no share of our output, so that ending it ends
        # its sleep too and nobody waits for that on our pipes.
        self.guard = subprocess.Popen(["sh", "-c", "sleep %d; kill -CONT %d" % (RESUME_PULSE_AFTER, self.pid)],
                                      start_new_session=True, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.kill(self.pid, signal.SIGSTOP)
        return self

    def __exit__(self, *exc):
        os.kill(self.pid, signal.SIGCONT)
        os.killpg(self.guard.pid, signal.SIGKILL)
        self.guard.wait(10)
        return False


class OtherClient:
    """Another X client that takes keys by a passive grab on the root window,
    as a screen reader or window manager takes its hotkeys: it gets them
    whenever no client holds the whole keyboard."""

    def __init__(self, keycodes):
        self.display = display.Display()
        for keycode in keycodes:
            self.display.screen().root.grab_key(keycode, X.AnyModifier, False, X.GrabModeAsync, X.GrabModeAsync)
        self.display.sync()

    def presses(self):
        self.display.sync()
        received = []
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type == X.KeyPress:
                received.append(event.detail)
        return received

    def close(self):
        self.display.close()


class StallEndToEnd(modes.ProgramTestCase):

    def other_client(self, *identifiers):
        other = OtherClient([self.key(identifier) for identifier in identifiers])
        self.addCleanup(other.close)
        return other

    def seconds_until(self, condition, what, timeout=modes.EVENT_TIMEOUT):
        started = time.monotonic()
        wait_until(condition, timeout, what)
        return time.monotonic() - started

    # ---- hung speech-dispatcher and stopped PulseAudio -------------------------------------

    def test_hung_speech_server_and_stopped_sound_server_never_cost_the_keyboard(self):
        folder = tempfile.mkdtemp(prefix="tastavox-stall-")
        daemon = SpeechdStandIn(os.path.join(folder, "speechd.sock"))
        self.addCleanup(daemon.close)
        program = self.start_program(
            extra_env={"SPEECHD_ADDRESS": daemon.address, "TASTAVOX_SCREENREADER": "off"},
            settings={"Stimme": "s:" + VOICE})
        wait_until(lambda: daemon.saw("SET SELF SYNTHESIS_VOICE German"), modes.EVENT_TIMEOUT,
                   "the stored voice to be chosen on the stand-in daemon")
        other = self.other_client("_A_")

        self.start_mode(program, "E", modes.START_KEY_EXPLORATION)
        wait_until(lambda: daemon.spoken() >= 1, modes.EVENT_TIMEOUT, "the start entry spoken by our voice")

        daemon.hang("SPEAK")
        with StoppedPulse():
            self.keyboard.tap(self.key("_B_"))
            wait_until(daemon.is_hung, modes.EVENT_TIMEOUT, "the daemon to stop answering")
            lines = 3
            for identifier in ("_C_", "_D_", "_F_"):
                self.keyboard.tap(self.key(identifier))
                elapsed = self.seconds_until(lambda: len(program.log_lines()) >= lines,
                                             "%s named while speech and sound hang" % identifier)
                self.assertLess(elapsed, KEYBOARD_BACK_WITHIN, "%s was named late" % identifier)
                lines += 1
            slowest = 0.0
            for _ in range(10):
                started = time.monotonic()
                program.log_text()
                slowest = max(slowest, time.monotonic() - started)
            self.assertLess(slowest, WINDOW_ANSWERS_WITHIN, "the window answered an AT-SPI query late")
            self.assertEqual(program.log_lines()[1:], [
                self.description_of(identifier) for identifier in ("_B_", "_C_", "_D_", "_F_")])
            self.assertEqual(other.presses(), [], "another client got keys while the mode ran")

            self.keyboard.chord(self.ctrl, self.key("_LEER_"))
            elapsed = self.seconds_until(lambda: not self.keyboard.keyboard_grabbed_elsewhere(),
                                         "the keyboard back after Ctrl+Space")
            self.assertLess(elapsed, KEYBOARD_BACK_WITHIN)
            self.assertEqual(program.wait_lines(lines + 1, "the stop entry")[-1], modes.EXPLORATION_ENDED)
            self.keyboard.tap(self.key("_A_"))
            self.assertIn(self.key("_A_"), wait_until(other.presses, modes.EVENT_TIMEOUT,
                                                      "A at the other client after the stop"))

    # ---- the main thread itself stalls --------------------------------------------------

    def stalled_program(self):
        program = self.start_program(extra_env={"TASTAVOX_TEST_STALL_MS": str(STALL_MS)})
        other = self.other_client("_A_")
        self.start_mode(program, "E", modes.START_KEY_EXPLORATION)
        self.keyboard.tap(self.key("_B_"))
        program.wait_lines(2, "B named before the stall")
        self.assertEqual(other.presses(), [])
        os.kill(program.process.pid, signal.SIGUSR1)
        # The signal reaches the main thread through its event loop.
        time.sleep(0.3)
        stalled_at = time.monotonic()
        return program, other, stalled_at

    def assert_recovers_with_stop_entry(self, program, stalled_at):
        # No AT-SPI call before the stall is over: it would wait for it.
        time.sleep(max(0.0, stalled_at + STALL_MS / 1000.0 - time.monotonic()))
        lines = program.wait_lines(3, "the stop entry once the main thread runs again")
        self.assertEqual(lines[-1], modes.EXPLORATION_ENDED)
        wait_until(lambda: program.sensitive("Tasten erforschen"), modes.EVENT_TIMEOUT,
                   "the mode to have ended")
        self.assertFalse(self.keyboard.keyboard_grabbed_elsewhere(), "the keyboard was taken again")

    def test_a_stalled_main_thread_lets_the_keyboard_go_after_the_first_waiting_key(self):
        program, other, _ = self.stalled_program()
        self.keyboard.tap(self.key("_C_"))
        pressed_at = time.monotonic()
        wait_until(lambda: not self.keyboard.keyboard_grabbed_elsewhere(), modes.EVENT_TIMEOUT,
                   "the watchdog to let the keyboard go")
        self.assertLess(time.monotonic() - pressed_at, KEYBOARD_BACK_WITHIN)
        self.keyboard.tap(self.key("_A_"))
        self.assertIn(self.key("_A_"), wait_until(other.presses, modes.EVENT_TIMEOUT,
                                                  "A at the other client during the stall"))
        self.assert_recovers_with_stop_entry(program, pressed_at)
        # The key pressed during the stall was never judged or named.
        self.assertNotIn(self.description_of("_C_"), program.log_lines())

    def test_an_exit_key_during_a_stall_lets_the_keyboard_go_at_once(self):
        program, other, stalled_at = self.stalled_program()
        self.keyboard.chord(self.ctrl, self.key("_LEER_"))
        pressed_at = time.monotonic()
        wait_until(lambda: not self.keyboard.keyboard_grabbed_elsewhere(), modes.EVENT_TIMEOUT,
                   "Ctrl+Space to let the keyboard go")
        self.assertLess(time.monotonic() - pressed_at, EXIT_KEY_RELEASES_WITHIN)
        self.keyboard.tap(self.key("_A_"))
        self.assertIn(self.key("_A_"), wait_until(other.presses, modes.EVENT_TIMEOUT,
                                                  "A at the other client during the stall"))
        self.assert_recovers_with_stop_entry(program, stalled_at)


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    modes.PROGRAM, modes.KEYCODE_TOOL = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for path in (modes.PROGRAM, modes.KEYCODE_TOOL):
        if not os.access(path, os.X_OK):
            sys.stderr.write("not an executable: %s\n" % path)
            return 2
    return modes.run_tests(sys.argv[3:])


if __name__ == "__main__":
    sys.exit(main())
