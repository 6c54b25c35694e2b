#!/usr/bin/python3
"""A second start of the real tastavox program while the first one sits
minimised with a modal dialog open: the first comes back with the dialog on
top and active, and the second ends without ever mapping a window.

Run inside scripts/test-services with the system Python:

    /usr/bin/python3 SecondStartEndToEnd.py PROGRAM [unittest args]
"""

import os
import subprocess
import sys
import unittest
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

# No fallbacks: a missing module must fail the test, not skip it.
import pyatspi
import LearningModesEndToEnd as e2e
from e2e_support import Keyboard, wait_until
from Xlib import X, Xatom, display
from Xlib.protocol import event

warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")

TIMEOUT = 15.0
TITLE = "Tastavox V1.22"
DIALOG_TITLE = "Tasten-Prüfung einstellen"
ICONIC_STATE = 3
NORMAL_STATE = 1


class Desktop:
    """The X display as the window manager describes it."""

    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root
        self.atom = self.display.intern_atom

    def close(self):
        self.display.close()

    def _property(self, window, name, kind):
        try:
            reply = window.get_full_property(self.atom(name), kind)
        except Exception:
            return None
        return reply.value if reply is not None else None

    def stacking(self):
        """Client windows, bottom first."""
        return list(self._property(self.root, "_NET_CLIENT_LIST_STACKING", Xatom.WINDOW) or [])

    def title(self, window_id):
        value = self._property(self.display.create_resource_object("window", window_id), "_NET_WM_NAME",
                               self.atom("UTF8_STRING"))
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else ""

    def pid(self, window_id):
        value = self._property(self.display.create_resource_object("window", window_id), "_NET_WM_PID",
                               Xatom.CARDINAL)
        return value[0] if value else None

    def window_of(self, pid, title):
        """The client window of the process whose title is title, or title
        followed by Qt's " — " and the application's name."""
        for window_id in self.stacking():
            if self.pid(window_id) == pid and self.title(window_id) in (title, title + " \u2014 " + TITLE):
                return window_id
        return None

    def described(self):
        return [(w, self.pid(w), self.title(w)) for w in self.stacking()]

    def wm_state(self, window_id):
        value = self._property(self.display.create_resource_object("window", window_id), "WM_STATE",
                               self.atom("WM_STATE"))
        return value[0] if value else None

    def active(self):
        value = self._property(self.root, "_NET_ACTIVE_WINDOW", Xatom.WINDOW)
        return value[0] if value else None

    def minimise(self, window_id):
        """As a taskbar does it (ICCCM WM_CHANGE_STATE)."""
        message = event.ClientMessage(window=self.display.create_resource_object("window", window_id),
                                      client_type=self.atom("WM_CHANGE_STATE"),
                                      data=(32, [ICONIC_STATE, 0, 0, 0, 0]))
        self.root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.display.flush()

    def client_base(self, window_id):
        """Every resource of one X client shares the bits outside this mask."""
        return window_id & ~self.display.display.info.resource_id_mask

    def frame_of(self, window_id):
        return self.display.create_resource_object("window", window_id).query_tree().parent.id


class WindowWatch:
    """Records, on a connection of its own, the windows created on the root,
    those mapped there (override-redirect ones) and those the window manager
    takes over (reparents) to show them."""

    def __init__(self):
        self.display = display.Display()
        root = self.display.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()
        self.created = []
        self.shown = []

    def collect(self):
        while self.display.pending_events():
            ev = self.display.next_event()
            if ev.type == X.CreateNotify:
                self.created.append(ev.window.id)
            elif ev.type == X.MapNotify:
                self.shown.append(ev.window.id)
            elif ev.type == X.ReparentNotify:
                self.shown.append(ev.window.id)

    def own_base(self):
        return self.display.display.info.resource_id_base

    def close(self):
        self.display.close()


class SecondStartEndToEnd(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise AssertionError("no X display or session bus: run under scripts/test-services")

    def setUp(self):
        self.keyboard = Keyboard()
        self.addCleanup(self.keyboard.close)
        self.keyboard.release_all()
        self.addCleanup(self.keyboard.release_all)
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def tap(self, keysym, *modifiers):
        self.keyboard.chord(*[self.keyboard.keycode(m) for m in modifiers], self.keyboard.keycode(keysym))

    @staticmethod
    def program_has_active(program, title):
        try:
            return any(window.name == title and program.has_state(window, pyatspi.STATE_ACTIVE)
                       for window in program.app)
        except Exception:
            return False

    def start_second(self, first):
        env = dict(os.environ)
        env.update({"XDG_CONFIG_HOME": os.path.join(first.home, "config"),
                    "XDG_RUNTIME_DIR": os.path.join(first.home, "runtime"), "QT_QPA_PLATFORM": "xcb"})
        return subprocess.Popen([e2e.PROGRAM], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                cwd=first.home)

    def test_second_start_brings_back_the_minimised_first_with_its_dialog_on_top(self):
        first = e2e.Tastavox()
        self.addCleanup(first.stop)
        first.wait_ready()
        pid = first.process.pid

        # A modal dialog, opened as a user opens it: Alt+E, then P.
        self.tap("e", "Alt_L")
        wait_until(lambda: first.has_state(first.menu_item("Tasten-Prüfung"), pyatspi.STATE_SHOWING),
                   TIMEOUT, "the settings menu to open")
        self.tap("p")
        main = wait_until(lambda: self.desktop.window_of(pid, TITLE), TIMEOUT, "the main window in the client list")
        dialog = wait_until(lambda: self.desktop.window_of(pid, DIALOG_TITLE), TIMEOUT,
                            lambda: "the dialog (windows: %r)" % self.desktop.described())
        wait_until(lambda: self.desktop.active() == dialog, TIMEOUT, "the dialog to become active")
        # The program's own view: once it has the dialog active, it has also
        # handled the focus the closing menu gave back to the main window,
        # which Qt hands on to the modal dialog with an activation request of
        # its own. Minimised before that request, the windows would come back
        # at once (a user cannot be that quick; a loaded test machine can).
        wait_until(lambda: self.program_has_active(first, DIALOG_TITLE), TIMEOUT,
                   "the program to take the dialog as its active window")

        self.desktop.minimise(main)
        wait_until(lambda: self.desktop.wm_state(main) == ICONIC_STATE and
                   self.desktop.wm_state(dialog) == ICONIC_STATE,
                   TIMEOUT, lambda: "the window and its dialog to be minimised (WM_STATE %s and %s)"
                   % (self.desktop.wm_state(main), self.desktop.wm_state(dialog)))
        wait_until(lambda: self.desktop.active() not in (main, dialog), TIMEOUT, "the trainer to lose the front")

        # The windows of the first instance, of the window manager's frames
        # and of this test are known; any other window shown from now on is
        # the second start's.
        watch = WindowWatch()
        self.addCleanup(watch.close)
        known = {self.desktop.client_base(main), self.desktop.client_base(self.desktop.frame_of(main)),
                 watch.own_base(), self.desktop.display.display.info.resource_id_base}

        second = self.start_second(first)
        try:
            output, _ = second.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            second.kill()
            output, _ = second.communicate()
            self.fail("the second start did not end:\n%s" % output.decode(errors="replace"))
        self.assertEqual(second.returncode, 0, output.decode(errors="replace"))

        wait_until(lambda: self.desktop.wm_state(main) == NORMAL_STATE and
                   self.desktop.wm_state(dialog) == NORMAL_STATE,
                   TIMEOUT, lambda: "the window and its dialog to come back (WM_STATE %s and %s)"
                   % (self.desktop.wm_state(main), self.desktop.wm_state(dialog)))
        wait_until(lambda: self.desktop.active() == dialog, TIMEOUT,
                   lambda: "the dialog to be active (active: %s, dialog %s)" % (self.desktop.active(), dialog))
        stacking = self.desktop.stacking()
        self.assertGreater(stacking.index(dialog), stacking.index(main), "the dialog is not above the main window")
        self.assertEqual(first.process.poll(), None, "the first instance ended")

        watch.collect()
        foreign = {w for w in watch.created if self.desktop.client_base(w) not in known}
        self.assertEqual([w for w in watch.shown if w in foreign], [],
                         "the second start showed a window of its own")
        self.assertFalse(os.path.exists(os.path.join(first.home, "runtime", "Tastavox", "relay.conf")),
                         "the command was not taken")

        # The dialog still works: Escape closes it and the trainer goes on.
        self.tap("Escape")
        wait_until(lambda: self.desktop.window_of(pid, DIALOG_TITLE) is None, TIMEOUT, "the dialog to close")
        wait_until(lambda: self.desktop.active() == main, TIMEOUT, "the main window to be active again")

    def test_a_close_command_left_from_before_is_deleted_unread_at_the_next_start(self):
        first = e2e.Tastavox()
        self.addCleanup(first.stop)
        relay = os.path.join(first.home, "runtime", "Tastavox", "relay.conf")
        os.makedirs(os.path.dirname(relay), 0o700, exist_ok=True)
        with open(relay, "w", encoding="utf-8") as stale:
            stale.write("ProgramClose=s:1\n")
        first.wait_ready()
        wait_until(lambda: not os.path.exists(relay), TIMEOUT, "the stale command to be deleted")
        # A command written now is taken at a later poll, long after the stale
        # one would have closed the window had it been carried out.
        with open(relay + ".neu", "w", encoding="utf-8") as fresh:
            fresh.write("ProgramSetFocus=s:1\n")
        os.rename(relay + ".neu", relay)
        wait_until(lambda: not os.path.exists(relay), TIMEOUT, "the fresh command to be taken")
        self.assertIsNotNone(self.desktop.window_of(first.process.pid, TITLE), "the stale close command was run")
        self.assertEqual(first.process.poll(), None, "the stale close command was run")


if __name__ == "__main__":
    sys.exit(e2e.run_with_program(__doc__))
