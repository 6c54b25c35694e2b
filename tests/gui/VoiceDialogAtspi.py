#!/usr/bin/python3
"""The voice dialog of the real tastavox program as a screen reader meets it
over AT-SPI: opened from the settings menu with the keyboard, the voice list
focused on the stored voice with its rows named by the voices, the number
fields named as their labels say with their values and spin buttons, keys
typed on the X keyboard reaching the dialog, volume and rate reported
unavailable for "Keine", Tab in the order of the dialog; Escape keeps the
settings file as it was, OK writes the chosen voice into it.

Run inside scripts/test-services with the system Python:

    /usr/bin/python3 VoiceDialogAtspi.py PROGRAM [unittest args]
"""

import os
import sys
import unittest
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

# No fallbacks: a missing module must fail the test, not skip it.
import pyatspi
import LearningModesEndToEnd as e2e
from e2e_support import Keyboard, wait_until

warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")

# Listing every voice of the speech server takes a while.
TIMEOUT = 30.0
TITLE = "Stimme, Lautstärke und Geschwindigkeit ändern"
VOLUME = "Lautstärke (5-100):"
RATE = "Geschwindigkeit (-10-+10):"
LOCAL_GERMAN = "eSpeak NG German (de)"


class VoiceDialogAtspi(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise AssertionError("no X display or session bus: run under scripts/test-services")

    def setUp(self):
        self.keyboard = Keyboard()
        self.addCleanup(self.keyboard.close)
        self.keyboard.release_all()
        self.addCleanup(self.keyboard.release_all)

    def start_program(self):
        program = e2e.Tastavox(settings={"Stimme": "s:" + LOCAL_GERMAN, "VoiceVolume": "i:70", "VoiceRate": "i:3",
                                         "SoundEin": "b:0"})
        self.addCleanup(program.stop)
        program.wait_ready()
        return program

    @staticmethod
    def settings_file(program):
        with open(os.path.join(program.home, "config", "Tastavox", "Tastavox.conf"), encoding="utf-8") as conf:
            return dict(line.rstrip("\n").split("=", 1) for line in conf if "=" in line)

    def tap(self, keysym, *modifiers):
        self.keyboard.chord(*[self.keyboard.keycode(m) for m in modifiers], self.keyboard.keycode(keysym))

    def open_dialog(self, program):
        # Alt+E opens "&Einstellungen", S chooses "&Stimme, Lautstärke und Geschwindigkeit...".
        self.tap("e", "Alt_L")
        wait_until(lambda: program.has_state(program.menu_item("Stimme, Lautstärke"), pyatspi.STATE_SHOWING),
                   TIMEOUT, "the settings menu to open")
        self.tap("s")
        return wait_until(lambda: program._find(lambda a: a.getRole() == pyatspi.ROLE_DIALOG and a.name == TITLE
                                                and a.getState().contains(pyatspi.STATE_ACTIVE)),
                          TIMEOUT, "the voice dialog to become active")

    @staticmethod
    def controls(dialog):
        """Every accessible of the dialog except the rows of the voice list:
        walking thousands of rows over the bus would take minutes, and would
        make the program build an accessible object for each."""
        found, todo = [], [dialog]
        while todo:
            accessible = todo.pop(0)
            found.append(accessible)
            if accessible.getRole() != pyatspi.ROLE_LIST:
                todo.extend(accessible.getChildAtIndex(i) for i in range(accessible.childCount))
        return found

    @classmethod
    def find(cls, dialog, role, name):
        for accessible in cls.controls(dialog):
            if accessible.getRole() == role and accessible.name == name:
                return accessible
        raise AssertionError("the dialog has no %s named %r" % (pyatspi.Role(role), name))

    @classmethod
    def focused(cls, dialog):
        return next((a for a in cls.controls(dialog) if a.getState().contains(pyatspi.STATE_FOCUSED)), None)

    def wait_focus(self, dialog, role, name):
        return wait_until(lambda: (lambda f: f if f is not None and f.getRole() == role and f.name == name else None)
                          (self.focused(dialog)), TIMEOUT,
                          lambda: "the focus on %r (it is on %r)" % (name, getattr(self.focused(dialog), "name", None)))

    @staticmethod
    def selected_row(voices):
        """The name of the selected row. The list holds thousands of rows and
        the selected one is scrolled into view: only the rows on screen are
        asked, by their position, as a screen reader's review does."""
        component = voices.queryComponent()
        extents = component.getExtents(pyatspi.DESKTOP_COORDS)
        asked = set()
        for y in range(extents.y + 2, extents.y + extents.height - 2, 3):
            row = component.getAccessibleAtPoint(extents.x + extents.width // 2, y, pyatspi.DESKTOP_COORDS)
            if row is None or row.name in asked:
                continue
            asked.add(row.name)
            if row.getState().contains(pyatspi.STATE_SELECTED):
                return row.name
        return None

    @staticmethod
    def text_of(accessible):
        return accessible.queryText().getText(0, -1)

    def wait_text(self, field, text):
        wait_until(lambda: self.text_of(field) == text, TIMEOUT,
                   lambda: "%r to show %r (it shows %r)" % (field.name, text, self.text_of(field)))

    def assert_labelled(self, field, label_text):
        labels = [target.name for relation in field.getRelationSet()
                  if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
        self.assertIn(label_text, labels, "field %r is not labelled by its label" % field.name)

    def test_read_worked_and_cancelled(self):
        program = self.start_program()
        before = self.settings_file(program) if os.path.exists(
            os.path.join(program.home, "config", "Tastavox", "Tastavox.conf")) else None
        dialog = self.open_dialog(program)

        voices = self.wait_focus(dialog, pyatspi.ROLE_LIST, "Stimmen")
        wait_until(lambda: self.selected_row(voices) == LOCAL_GERMAN, TIMEOUT,
                   lambda: "the stored voice to be selected (it is %r)" % self.selected_row(voices))
        self.assertEqual(voices.getChildAtIndex(0).name, "Keine")
        volume = self.find(dialog, pyatspi.ROLE_TEXT, VOLUME)
        rate = self.find(dialog, pyatspi.ROLE_TEXT, RATE)
        self.assertEqual(self.text_of(volume), "70")
        self.assertEqual(self.text_of(rate), "3")
        self.assert_labelled(volume, VOLUME)
        self.assert_labelled(rate, RATE)
        spin_buttons = [a.name for a in self.controls(dialog)
                        if a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name in ("Erhöhen", "Verringern")]
        self.assertEqual(sorted(spin_buttons), ["Erhöhen", "Erhöhen", "Verringern", "Verringern"])

        # The keys of the X keyboard reach the dialog, not the trainer.
        self.tap("Down")
        wait_until(lambda: self.selected_row(voices) not in (None, LOCAL_GERMAN), TIMEOUT,
                   "the next voice to be selected")
        for role, name in [(pyatspi.ROLE_TEXT, VOLUME), (pyatspi.ROLE_TEXT, RATE), (pyatspi.ROLE_PUSH_BUTTON, "OK"),
                           (pyatspi.ROLE_PUSH_BUTTON, "Abbrechen"), (pyatspi.ROLE_LIST, "Stimmen")]:
            self.tap("Tab")
            self.wait_focus(dialog, role, name)
        self.tap("Tab")
        self.wait_focus(dialog, pyatspi.ROLE_TEXT, VOLUME)
        self.tap("Prior")
        self.wait_text(volume, "80")
        self.tap("Home")
        self.wait_text(volume, "100")
        self.tap("Tab")
        self.wait_focus(dialog, pyatspi.ROLE_TEXT, RATE)
        self.tap("End")
        self.wait_text(rate, "-10")

        # "Keine": volume and rate are reported unavailable.
        self.tap("Tab", "Shift_L")
        self.tap("Tab", "Shift_L")
        self.wait_focus(dialog, pyatspi.ROLE_LIST, "Stimmen")
        self.tap("Home")
        wait_until(lambda: self.selected_row(voices) == "Keine", TIMEOUT, "Keine to be selected")
        wait_until(lambda: not volume.getState().contains(pyatspi.STATE_SENSITIVE)
                   and not rate.getState().contains(pyatspi.STATE_SENSITIVE), TIMEOUT,
                   "volume and rate to be unavailable")

        self.tap("Escape")
        wait_until(lambda: program.has_state(program.log, pyatspi.STATE_FOCUSED), TIMEOUT,
                   "the focus back on the log view")
        if before is not None:
            self.assertEqual(self.settings_file(program), before, "Escape changed the settings file")
        self.assertEqual(program.log_text(), "", "keys typed in the dialog reached the trainer")

    def test_ok_stores_the_chosen_voice(self):
        program = self.start_program()
        dialog = self.open_dialog(program)
        voices = self.wait_focus(dialog, pyatspi.ROLE_LIST, "Stimmen")
        self.tap("Up")
        wait_until(lambda: self.selected_row(voices) not in (None, LOCAL_GERMAN), TIMEOUT,
                   "the voice before to be selected")
        chosen = self.selected_row(voices)
        self.tap("Tab")
        volume = self.wait_focus(dialog, pyatspi.ROLE_TEXT, VOLUME)
        self.tap("Next")
        self.wait_text(volume, "60")
        self.tap("Return")
        wait_until(lambda: program.has_state(program.log, pyatspi.STATE_FOCUSED), TIMEOUT,
                   "the focus back on the log view")
        stored = wait_until(lambda: (lambda s: s if s.get("Stimme") == "s:" + chosen else None)
                            (self.settings_file(program)), TIMEOUT,
                            lambda: "the settings file to hold %r" % chosen)
        self.assertEqual(stored.get("VoiceVolume"), "i:60")
        self.assertEqual(stored.get("VoiceRate"), "i:3")


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    e2e.PROGRAM = os.path.abspath(sys.argv[1])
    if not os.access(e2e.PROGRAM, os.X_OK):
        sys.stderr.write("not an executable: %s\n" % e2e.PROGRAM)
        return 2
    return e2e.run_tests(sys.argv[2:])


if __name__ == "__main__":
    sys.exit(main())
