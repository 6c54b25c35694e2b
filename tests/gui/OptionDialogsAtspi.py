#!/usr/bin/python3
"""The two test option dialogs of the real tastavox program as a screen reader
meets them over AT-SPI: opened from the settings menu with the keyboard, every
control named as its label says, check boxes and radio items reporting their
state, fields their value, Tab and Shift+Tab in the order of the dialog, and
Escape closing it with the focus back on the log view.

Run inside scripts/test-services with the system Python:

    /usr/bin/python3 OptionDialogsAtspi.py PROGRAM [unittest args]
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

TIMEOUT = 10.0
BEDENKZEIT = "Bedenkzeit (0-9 Sekunden, 0=unbegrenzt):"
FRAGEN = "Anzahl Fragen (0-999, 0=unbegrenzt):"


class OptionDialogsAtspi(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise AssertionError("no X display or session bus: run under scripts/test-services")

    def setUp(self):
        self.keyboard = Keyboard()
        self.addCleanup(self.keyboard.close)
        self.keyboard.release_all()
        self.addCleanup(self.keyboard.release_all)

    def start_program(self, settings):
        program = e2e.Tastavox(settings=settings)
        self.addCleanup(program.stop)
        program.wait_ready()
        return program

    def tap(self, keysym, *modifiers):
        self.keyboard.chord(*[self.keyboard.keycode(m) for m in modifiers], self.keyboard.keycode(keysym))

    def open_dialog(self, program, item_letter, title):
        # Alt+E opens "&Einstellungen", the letter chooses the item.
        self.tap("e", "Alt_L")
        wait_until(lambda: program.has_state(program.menu_item("Tasten-Prüfung"), pyatspi.STATE_SHOWING),
                   TIMEOUT, "the settings menu to open")
        self.tap(item_letter)
        return wait_until(lambda: program._find(lambda a: a.getRole() == pyatspi.ROLE_DIALOG and a.name == title
                                                and a.getState().contains(pyatspi.STATE_ACTIVE)),
                          TIMEOUT, "the dialog %r to become active" % title)

    @staticmethod
    def find(dialog, role, name):
        found = pyatspi.findDescendant(dialog, lambda a: a.getRole() == role and a.name == name)
        if found is None:
            raise AssertionError("the dialog has no %s named %r" % (pyatspi.Role(role), name))
        return found

    @staticmethod
    def focused(dialog):
        return pyatspi.findDescendant(dialog, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED))

    def wait_focus(self, dialog, role, name):
        return wait_until(lambda: (lambda f: f if f is not None and f.getRole() == role and f.name == name else None)
                          (self.focused(dialog)), TIMEOUT,
                          lambda: "the focus on %r (it is on %r)" % (name, getattr(self.focused(dialog), "name", None)))

    @staticmethod
    def text_of(accessible):
        return accessible.queryText().getText(0, -1)

    def assert_labelled(self, dialog, field, label_text):
        labels = [target.name for relation in field.getRelationSet()
                  if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
        self.assertIn(label_text, labels, "field %r is not labelled by its label" % field.name)

    def close_with_escape(self, program, dialog):
        self.tap("Escape")
        wait_until(lambda: not dialog.getState().contains(pyatspi.STATE_SHOWING) or
                   program.has_state(program.log, pyatspi.STATE_FOCUSED), TIMEOUT, "the dialog to close")
        wait_until(lambda: program.has_state(program.log, pyatspi.STATE_FOCUSED), TIMEOUT,
                   "the focus back on the log view")

    def test_key_test_dialog(self):
        program = self.start_program({"KeyFlags": "i:5", "KeyTimeout": "i:3", "KeyFragen": "i:20"})
        dialog = self.open_dialog(program, "p", "Tasten-Prüfung einstellen")

        boxes = [self.find(dialog, pyatspi.ROLE_CHECK_BOX, name)
                 for name in ("Prüfe Zeichen/Ziffern", "Prüfe Nummernblock", "Prüfe Sondertasten")]
        self.assertEqual([box.getState().contains(pyatspi.STATE_CHECKED) for box in boxes], [True, False, True])
        bedenkzeit = self.find(dialog, pyatspi.ROLE_TEXT, BEDENKZEIT)
        fragen = self.find(dialog, pyatspi.ROLE_TEXT, FRAGEN)
        self.assertEqual(self.text_of(bedenkzeit), "3")
        self.assertEqual(self.text_of(fragen), "20")
        self.assert_labelled(dialog, bedenkzeit, BEDENKZEIT)
        self.assert_labelled(dialog, fragen, FRAGEN)

        self.wait_focus(dialog, pyatspi.ROLE_CHECK_BOX, "Prüfe Zeichen/Ziffern")
        order = [(pyatspi.ROLE_CHECK_BOX, "Prüfe Nummernblock"), (pyatspi.ROLE_CHECK_BOX, "Prüfe Sondertasten"),
                 (pyatspi.ROLE_TEXT, BEDENKZEIT), (pyatspi.ROLE_TEXT, FRAGEN), (pyatspi.ROLE_PUSH_BUTTON, "OK"),
                 (pyatspi.ROLE_PUSH_BUTTON, "Abbrechen"), (pyatspi.ROLE_CHECK_BOX, "Prüfe Zeichen/Ziffern")]
        for role, name in order:
            self.tap("Tab")
            self.wait_focus(dialog, role, name)
        for role, name in reversed(order[:-1]):
            self.tap("Tab", "Shift_L")
            self.wait_focus(dialog, role, name)

        # Without a key group OK is reported unavailable.
        ok = self.find(dialog, pyatspi.ROLE_PUSH_BUTTON, "OK")
        self.assertTrue(ok.getState().contains(pyatspi.STATE_SENSITIVE))
        for box in (boxes[0], boxes[2]):
            box.queryAction().doAction(0)
        wait_until(lambda: not ok.getState().contains(pyatspi.STATE_SENSITIVE), TIMEOUT, "OK to be disabled")

        self.close_with_escape(program, dialog)

    def test_shortcut_test_dialog(self):
        program = self.start_program({"ShortcutPruefart": "i:1", "ShortcutTimeout": "i:0",
                                      "ShortcutFragen": "i:7"})
        dialog = self.open_dialog(program, "h", "Shortcut-Prüfung einstellen")

        items = [self.find(dialog, pyatspi.ROLE_RADIO_BUTTON, name)
                 for name in ("Bedeutung ansagen", "Tastenkombination ansagen", "Zufällig")]
        self.assertEqual([item.getState().contains(pyatspi.STATE_CHECKED) for item in items], [False, True, False])
        self.assertEqual(self.text_of(self.find(dialog, pyatspi.ROLE_TEXT, BEDENKZEIT)), "0")
        self.assertEqual(self.text_of(self.find(dialog, pyatspi.ROLE_TEXT, FRAGEN)), "7")

        self.wait_focus(dialog, pyatspi.ROLE_RADIO_BUTTON, "Tastenkombination ansagen")
        for role, name in [(pyatspi.ROLE_TEXT, BEDENKZEIT), (pyatspi.ROLE_TEXT, FRAGEN),
                           (pyatspi.ROLE_PUSH_BUTTON, "OK"), (pyatspi.ROLE_PUSH_BUTTON, "Abbrechen"),
                           (pyatspi.ROLE_RADIO_BUTTON, "Tastenkombination ansagen")]:
            self.tap("Tab")
            self.wait_focus(dialog, role, name)

        self.close_with_escape(program, dialog)

    def test_about_box(self):
        program = self.start_program({})
        # Alt+H opens "&Hilfe", I chooses "&Info".
        self.tap("h", "Alt_L")
        wait_until(lambda: program.has_state(program.menu_item("Info"), pyatspi.STATE_SHOWING),
                   TIMEOUT, "the help menu to open")
        self.tap("i")
        box = wait_until(lambda: program._find(lambda a: a.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)
                                               and a.name == "Tastavox V1.22"
                                               and a.getState().contains(pyatspi.STATE_ACTIVE)),
                         TIMEOUT, "the About box to become active")
        # What a screen reader reads: the box's description, and the text
        # itself as a label inside it.
        lines = box.description.split("\n")
        self.assertEqual(len(lines), 13, lines)
        self.assertEqual(lines[0], "Tastavox V1.22")
        self.assertEqual(lines[1], "Mit diesem Programm können PC-Tastatur und Shortcuts erforscht und geprüft werden.")
        self.assertTrue(lines[2].startswith("Version 1.22"), lines[2])
        self.assertTrue(lines[7].startswith("Stimme: "), lines[7])
        self.assertRegex(lines[12], r"^Dieses Programm wurde mit C\+\+ und Qt 6\.\d+\.\d+ programmiert\.$")
        labels = pyatspi.findAllDescendants(box, lambda a: a.getRole() == pyatspi.ROLE_LABEL
                                            and a.name.startswith("Tastavox V1.22"))
        self.assertEqual([label.name for label in labels], [box.description])
        self.find(box, pyatspi.ROLE_PUSH_BUTTON, "OK")
        self.close_with_escape(program, box)


if __name__ == "__main__":
    sys.exit(e2e.run_with_program(__doc__))
