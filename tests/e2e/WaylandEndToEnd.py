#!/usr/bin/python3
"""The real tastavox program on a Wayland desktop: headless mutter, keys
typed through its remote desktop (wayland_keys), the log view read over
AT-SPI as a screen reader reads it. Beside the trainer runs a second
Wayland window, the rig's key probe, which tells when it gets the focus and
which keys reach it: the desktop's own shortcuts must not switch to it or
close the trainer while a learning mode runs, and must again once it ends.

Run inside scripts/test-services with TEST_SERVICES_DISPLAY=wayland and the
system Python:

    /usr/bin/python3 WaylandEndToEnd.py PROGRAM KEYCODE_TOOL PROBE [unittest args]

PROBE is the rig's wayland-key-probe (tests/wayland).

Whether a key did NOT act is never judged by waiting: a later key that the
trainer names closes the record, since the compositor delivers in order.
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "wayland"))

# No fallbacks: a missing module must fail the test, not skip it.
import pyatspi  # noqa: E402
import LearningModesEndToEnd as e2e  # noqa: E402
import WaylandDesktopTest as rig  # noqa: E402  (the rig's probe window)
from e2e_support import wait_until  # noqa: E402

TIMEOUT = e2e.EVENT_TIMEOUT


def focus_changes(probe, since):
    """What the probe said about its keyboard focus after the mark."""
    return [line for line in probe.snapshot()[since:] if line in ("active", "inactive")]


def token_of(probe):
    """An activation token the probe asks for now, as a launcher does for the
    program it starts. The compositor grants it for the probe's last key
    while the probe has the focus."""
    since = probe.mark()
    probe.send("token")
    end = probe.wait_line(lambda line: line.startswith("token "), since, "an activation token")
    return probe.snapshot()[end - 1].split(" ", 1)[1]


class WaylandEndToEnd(e2e.ProgramTestCase):

    @classmethod
    def setUpClass(cls):
        if not e2e.on_wayland():
            raise AssertionError("run inside scripts/test-services with TEST_SERVICES_DISPLAY=wayland")
        super().setUpClass()

    def start_probe(self, title):
        probe = rig.Probe(title)
        self.addCleanup(probe.close)
        probe.wait_line("ready")
        probe.wait_line("active")
        return probe

    def start_beside(self, title="Andere"):
        """The probe window first, then the trainer, which takes the focus
        from it as a window newly shown does."""
        probe = self.start_probe(title)
        program = self.start_program()
        probe.wait_line("inactive")
        return probe, program

    def assert_trainer_in_front(self, program, probe, since):
        self.assertTrue(program.has_state(program.frame, pyatspi.STATE_ACTIVE), "the trainer lost the focus")
        self.assertTrue(program.has_state(program.log, pyatspi.STATE_FOCUSED), "the log view lost the focus")
        self.assertEqual(focus_changes(probe, since), [], "the other window got the focus")
        self.assertEqual(probe.presses(since), [], "keys reached the other window")
        self.assertIsNone(program.process.poll(), "the trainer ended")

    def start_mode(self, program, letter, first_line):
        """Starts a mode with its menu shortcut. No client can see whether the
        compositor keeps its shortcuts for the trainer, so the tests take
        capture as on once a first harmless key has been named: the trainer
        asked for it when capture went on, before that key came."""
        before = program.log_text()
        self.shortcut(letter)
        wait_until(lambda: program.log_text() not in ("", before), TIMEOUT,
                   "the start announcement of Ctrl+%s" % letter)
        lines = program.log_lines()
        self.assertEqual(lines[0], first_line)
        return lines

    def assert_line_among(self, line, identifier):
        self.assertIn(line, self.descriptions[identifier], "not a name of %s" % identifier)

    # ---- the log view and key exploration ----------------------------------------

    def test_key_exploration_names_keys_in_the_log_read_over_atspi(self):
        program = self.start_program()
        self.assertEqual(program.log.name, "Protokoll")
        self.assertEqual(program.log.description, e2e.START_KEYS)
        self.assertTrue(program.has_state(program.log, pyatspi.STATE_FOCUSED))
        lines = self.start_mode(program, "E", e2e.START_KEY_EXPLORATION)
        self.assertEqual(lines, [e2e.START_KEY_EXPLORATION])
        self.assertEqual(program.caret(), 0)

        # A letter, a German key and a key only a Wayland capture can take
        # away from the desktop (Super), each with its own entry.
        expected = [e2e.START_KEY_EXPLORATION]
        for identifier in ("_A_", "_SZ_", "_WINL_"):
            with self.subTest(key=identifier):
                self.keyboard.tap(self.key(identifier))
                expected.append(self.description_of(identifier))
                lines = program.wait_lines(len(expected), "%s named" % identifier)
                self.assertEqual(lines, expected)
                # The caret stands at the start of the newest entry, where a
                # screen reader reads on.
                self.assertEqual(program.caret(), len(program.log_text()) - len(expected[-1]))

        self.keyboard.chord(self.ctrl, self.key("_LEER_"))
        lines = program.wait_lines(len(expected) + 2, "Ctrl+Space to stop the exploration")
        self.assertEqual(lines, expected + [self.description_of("_STRGL_"), e2e.EXPLORATION_ENDED])
        self.assertTrue(program.has_state(program.log, pyatspi.STATE_FOCUSED), "the log view lost the focus")

    # ---- the desktop's shortcuts --------------------------------------------------------

    def test_super_and_alt_tab_are_named_and_switch_nothing_until_the_exploration_stops(self):
        probe, program = self.start_beside()
        self.start_mode(program, "E", e2e.START_KEY_EXPLORATION)
        since = probe.mark()
        self.keyboard.tap(self.key("_A_"))
        program.wait_lines(2, "A named")

        self.keyboard.tap(self.key("_WINL_"))
        self.keyboard.chord(self.alt, self.key("_TAB_"))
        # B comes after every key before it: named, it closes the record.
        self.keyboard.tap(self.key("_B_"))
        lines = program.wait_lines(6, "Super, Alt, Tab and B named")
        self.assertEqual(lines[:4], [e2e.START_KEY_EXPLORATION, "A wie Anton", self.description_of("_WINL_"),
                                     self.description_of("_ALTL_")])
        self.assert_line_among(lines[4], "_TAB_")
        self.assertEqual(lines[5:], ["B wie Berta"])
        self.assert_trainer_in_front(program, probe, since)

        self.keyboard.chord(self.ctrl, self.key("_LEER_"))
        lines = program.wait_lines(8, "Ctrl+Space to stop the exploration")
        self.assertEqual(lines[6:], [self.description_of("_STRGL_"), e2e.EXPLORATION_ENDED])

        # Stopped, Alt+Tab switches windows again, and the keys go to the
        # window that has the focus now.
        since = probe.mark()
        self.keyboard.chord(self.alt, self.key("_TAB_"))
        since = probe.wait_line("active", since, "the other window to get the focus through Alt+Tab")
        wait_until(lambda: not program.has_state(program.frame, pyatspi.STATE_ACTIVE), TIMEOUT,
                   "the trainer to lose the focus")
        self.keyboard.tap(self.key("_C_"))
        probe.wait_line(rig.key_line("press", self.key("_C_")), since, "C at the other window")
        self.assertEqual(program.log_lines(), lines, "the trainer named a key after the stop")
        self.assertIsNone(program.process.poll(), "the trainer ended")

    def test_shortcut_exploration_names_alt_f4_alt_tab_and_super_and_keeps_the_window(self):
        probe, program = self.start_beside()
        self.start_mode(program, "R", e2e.START_SHORTCUT_EXPLORATION)
        since = probe.mark()
        self.keyboard.chord(self.ctrl, self.key("_C_"))
        self.assertEqual(program.wait_lines(2, "Ctrl+C named")[1:], ["Steuerung links plus C - Kopieren"])
        self.keyboard.chord(self.alt, self.key("_F4_"))
        lines = program.wait_lines(3, "Alt+F4 named")
        self.assertEqual(lines[2:], ["Alt links plus F4 - Fenster schließen"])
        self.keyboard.chord(self.alt, self.key("_TAB_"))
        lines = program.wait_lines(4, "Alt+Tab named")
        self.assertEqual(lines[3:], ["Alt links plus Tab - Zum nächsten Fenster wechseln"])
        self.keyboard.chord(self.key("_WINL_"), self.key("_E_"))
        lines = program.wait_lines(5, "Super+E named")
        self.assertEqual(lines[4:], ["Windows links plus E - keine Beschreibung vorhanden."])
        self.assert_trainer_in_front(program, probe, since)

        # Once Escape has been held long enough the exploration stops at its
        # release.
        escape = self.key("_ESC_")
        self.keyboard.press(escape)
        time.sleep(e2e.ESCAPE_HOLD)
        self.keyboard.release(escape)
        lines = program.wait_lines(6, "the long Escape to stop")
        self.assertEqual(lines[5:], [e2e.EXPLORATION_ENDED])

        # Stopped, Alt+F4 is the desktop's again: it closes the trainer,
        # which ends cleanly once Alt is up.
        self.keyboard.chord(self.alt, self.key("_F4_"))
        try:
            code = program.process.wait(e2e.EVENT_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("Alt+F4 after the stop did not close the trainer (log: %r)" % program.log_lines())
        self.assertEqual(code, 0, program.program_output())
        probe.wait_line("active", since, "the other window to get the focus")


    # ---- a second start ------------------------------------------------------------------

    def start_second(self, first, token):
        """The program started again with the first one's folders, as a
        launcher starts it: with the activation token it asked for, or none."""
        env = dict(os.environ)
        env.update({"XDG_CONFIG_HOME": os.path.join(first.home, "config"),
                    "XDG_RUNTIME_DIR": os.path.join(first.home, "runtime")})
        for name in ("QT_QPA_PLATFORM", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"):
            env.pop(name, None)
        if token:
            env["XDG_ACTIVATION_TOKEN"] = token
        second = subprocess.Popen([e2e.PROGRAM], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  cwd=first.home)
        try:
            output, _ = second.communicate(timeout=e2e.STARTUP_TIMEOUT)
        except subprocess.TimeoutExpired:
            second.kill()
            output, _ = second.communicate()
            self.fail("the second start did not end:\n%s" % output.decode(errors="replace"))
        self.assertEqual(second.returncode, 0, output.decode(errors="replace"))
        relay = os.path.join(first.home, "runtime", "Tastavox", "relay.conf")
        wait_until(lambda: not os.path.exists(relay), TIMEOUT, "the running trainer to take the command")

    def behind_a_launcher(self, program=None):
        """The trainer, then a launcher window in front of it that has just
        had a key (a token is granted for the user's last action)."""
        program = program or self.start_program()
        launcher = self.start_probe("Starter")
        wait_until(lambda: not program.has_state(program.frame, pyatspi.STATE_ACTIVE), TIMEOUT,
                   "the trainer to lose the focus to the launcher")
        since = launcher.mark()
        self.keyboard.tap(self.key("_X_"))
        launcher.wait_line(rig.key_line("release", self.key("_X_")), since, "the launcher's key")
        return program, launcher

    def test_a_second_start_with_the_launchers_token_brings_the_trainer_to_the_front(self):
        program, launcher = self.behind_a_launcher()
        since = launcher.mark()
        self.start_second(program, token_of(launcher))
        wait_until(lambda: program.has_state(program.frame, pyatspi.STATE_ACTIVE), TIMEOUT,
                   "the trainer to come to the front")
        launcher.wait_line("inactive", since, "the launcher to lose the focus")
        self.assertIsNone(program.process.poll(), "the first instance ended")
        # The keyboard is the trainer's again: its log view has the focus and
        # a menu shortcut starts a mode.
        wait_until(lambda: program.has_state(program.log, pyatspi.STATE_FOCUSED), TIMEOUT,
                   "the log view to get the focus")
        self.start_mode(program, "E", e2e.START_KEY_EXPLORATION)
        self.keyboard.tap(self.key("_A_"))
        self.assertEqual(program.wait_lines(2, "A named")[1:], ["A wie Anton"])

    def test_a_second_start_brings_an_open_dialog_of_the_trainer_to_the_front(self):
        """The token is good for one activation: the dialog, which ends on
        top, gets it."""
        program = self.start_program()
        # A modal dialog, opened as a user opens it: Alt+E, then P.
        self.keyboard.chord(self.alt, self.key("_E_"))
        wait_until(lambda: program.has_state(program.menu_item("Tasten-Prüfung"), pyatspi.STATE_SHOWING), TIMEOUT,
                   "the settings menu to open")
        self.keyboard.tap(self.key("_P_"))
        dialog = wait_until(lambda: pyatspi.findDescendant(program.app, lambda a: a.getRole() == pyatspi.ROLE_DIALOG),
                            TIMEOUT, "the dialog on the accessibility bus")
        self.assertEqual(dialog.name, "Tasten-Prüfung einstellen")
        wait_until(lambda: program.has_state(dialog, pyatspi.STATE_ACTIVE), TIMEOUT, "the dialog to become active")

        program, launcher = self.behind_a_launcher(program)
        wait_until(lambda: not program.has_state(dialog, pyatspi.STATE_ACTIVE), TIMEOUT,
                   "the dialog to lose the focus to the launcher")
        since = launcher.mark()
        self.start_second(program, token_of(launcher))
        wait_until(lambda: program.has_state(dialog, pyatspi.STATE_ACTIVE), TIMEOUT,
                   "the dialog to come to the front")
        launcher.wait_line("inactive", since, "the launcher to lose the focus")

        # The dialog still works: Escape closes it, and the main window is
        # the active one again.
        self.keyboard.tap(self.key("_ESC_"))
        wait_until(lambda: program.has_state(program.frame, pyatspi.STATE_ACTIVE), TIMEOUT,
                   "the main window to be active again")
        self.assertIsNone(program.process.poll(), "the first instance ended")

    def test_a_second_start_without_a_token_leaves_the_focus_where_it_is(self):
        """Without a launcher's token the compositor does not let the trainer
        take the focus from the window the user works in; the trainer asks
        for attention instead, which no client can see."""
        program, launcher = self.behind_a_launcher()
        since = launcher.mark()
        self.start_second(program, None)
        # The command has been carried out once the trainer answers over
        # AT-SPI again, which it does on the same thread.
        program.log_text()
        self.keyboard.tap(self.key("_X_"))
        launcher.wait_line(rig.key_line("press", self.key("_X_")), since, "the key at the launcher")
        self.assertEqual(focus_changes(launcher, since), [], "the launcher lost the focus")
        self.assertFalse(program.has_state(program.frame, pyatspi.STATE_ACTIVE), "the trainer took the focus")
        self.assertIsNone(program.process.poll(), "the first instance ended")


def main():
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    rig.PROBE = os.path.abspath(sys.argv.pop(3))
    if not os.access(rig.PROBE, os.X_OK):
        sys.stderr.write("not an executable: %s\n" % rig.PROBE)
        return 2
    return e2e.main()


if __name__ == "__main__":
    sys.exit(main())
