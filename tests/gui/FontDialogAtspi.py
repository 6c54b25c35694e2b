#!/usr/bin/python3
"""The font and colour dialog of the real tastavox program as a screen reader
meets it over AT-SPI: opened from the view menu with the keyboard, the focus
on the font list with the current face marked, every control named, Tab in
the order of the dialog; a choice confirmed with Return is in the settings
file and comes back after a restart. With a stand-in for Orca's remote
controller on the bus (tastavox-orca-standin, built beside the program), the
dialog's own announcements of the lists and the size field reach it in German.

Run inside scripts/test-services with the system Python:

    /usr/bin/python3 FontDialogAtspi.py PROGRAM [unittest args]
"""

import ast
import os
import subprocess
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
SIZE = "Schriftgröße (5-35):"
LISTS = (pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST)


class OrcaStandIn:
    """The stand-in for Orca's remote controller, which records every call."""

    NAME = "org.gnome.Orca.Service"

    def __init__(self):
        standin = os.path.join(os.path.dirname(e2e.PROGRAM), "tastavox-orca-standin")
        self.process = subprocess.Popen([standin])
        wait_until(self.owns_name, TIMEOUT, "the Orca stand-in on the session bus")

    def owns_name(self):
        if self.process.poll() is not None:
            raise AssertionError("the Orca stand-in ended with %s" % self.process.returncode)
        return subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                               "--object-path", "/org/freedesktop/DBus",
                               "--method", "org.freedesktop.DBus.NameHasOwner", self.NAME],
                              capture_output=True, text=True).stdout.strip() == "(true,)"

    def take_calls(self):
        reply = subprocess.run(["gdbus", "call", "--session", "--dest", self.NAME,
                                "--object-path", "/org/tastavox/Test/Recorder",
                                "--method", "org.tastavox.Test.Recorder.TakeCalls"],
                               capture_output=True, text=True, check=True).stdout
        # (['GetVersion', 'PresentMessage Schriftart: *Liberation Sans'],), or
        # (@as [],) for none.
        return list(ast.literal_eval(reply.strip().replace("@as ", ""))[0])

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class FontDialogAtspi(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise AssertionError("no X display or session bus: run under scripts/test-services")

    def setUp(self):
        self.keyboard = Keyboard()
        self.addCleanup(self.keyboard.close)
        self.keyboard.release_all()
        self.addCleanup(self.keyboard.release_all)

    def start_program(self, home=None):
        program = e2e.Tastavox(home=home)
        self.addCleanup(program.stop)
        program.wait_ready()
        return program

    def tap(self, keysym, *modifiers):
        self.keyboard.chord(*[self.keyboard.keycode(m) for m in modifiers], self.keyboard.keycode(keysym))

    def open_dialog(self, program):
        # Alt+A opens "&Ansicht", S chooses "&Schrifteinstellungen...".
        self.tap("a", "Alt_L")
        wait_until(lambda: program.has_state(program.menu_item("Schrifteinstellungen"), pyatspi.STATE_SHOWING),
                   TIMEOUT, "the view menu to open")
        self.tap("s")
        return wait_until(lambda: program._find(lambda a: a.getRole() == pyatspi.ROLE_DIALOG
                                                and a.name == "Schrifteinstellungen"
                                                and a.getState().contains(pyatspi.STATE_ACTIVE)),
                          TIMEOUT, "the font dialog to become active")

    @staticmethod
    def find(dialog, roles, name):
        found = pyatspi.findDescendant(dialog, lambda a: a.getRole() in roles and a.name == name)
        if found is None:
            raise AssertionError("the dialog has no %s named %r" % ([str(pyatspi.Role(r)) for r in roles], name))
        return found

    @staticmethod
    def focused(dialog):
        # A cell of the font list can keep its focused state after the list
        # has lost the focus; the list itself tells.
        return pyatspi.findDescendant(dialog, lambda a: a.getRole() != pyatspi.ROLE_TABLE_CELL
                                      and a.getState().contains(pyatspi.STATE_FOCUSED))

    def wait_focus(self, dialog, roles, name=None):
        def check():
            f = self.focused(dialog)
            return f if f is not None and f.getRole() in roles and (name is None or f.name == name) else None
        return wait_until(check, TIMEOUT, lambda: "the focus on %r (it is on %r, %s)"
                          % (name, getattr(self.focused(dialog), "name", None),
                             getattr(self.focused(dialog), "getRoleName", lambda: None)()))

    @staticmethod
    def labels(accessible):
        return [target.name for relation in accessible.getRelationSet()
                if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]

    @staticmethod
    def selected_font(font_list):
        item = pyatspi.findDescendant(font_list, lambda a: a.getState().contains(pyatspi.STATE_SELECTED))
        return item.name if item is not None else None

    def combo(self, dialog, label):
        for box in pyatspi.findAllDescendants(dialog, lambda a: a.getRole() == pyatspi.ROLE_COMBO_BOX):
            if label in self.labels(box):
                return box
        raise AssertionError("no list labelled %r" % label)

    def assert_dialog_shows(self, dialog, face, size, bold, text_color, back_color):
        font_list = self.wait_focus(dialog, LISTS, "Schriftart")
        wait_until(lambda: self.selected_font(font_list) == face, TIMEOUT,
                   lambda: "%r selected (it is %r)" % (face, self.selected_font(font_list)))
        field = self.find(dialog, (pyatspi.ROLE_TEXT,), SIZE)
        self.assertEqual(field.queryText().getText(0, -1), size)
        self.assertIn(SIZE, self.labels(field))
        bold_box = self.find(dialog, (pyatspi.ROLE_CHECK_BOX,), "Fett")
        self.assertEqual(bold_box.getState().contains(pyatspi.STATE_CHECKED), bold)
        self.assertEqual(self.combo(dialog, "Schriftfarbe").name, text_color)
        self.assertEqual(self.combo(dialog, "Hintergrundfarbe").name, back_color)

    def stored(self, program):
        values = {}
        with open(os.path.join(program.home, "config", "Tastavox", "Tastavox.conf"), encoding="utf-8") as conf:
            for line in conf:
                name, _, value = line.rstrip("\n").partition("=")
                kind, _, text = value.partition(":")
                values[name] = int(text, 0) if kind == "i" else text
        return values

    def test_choose_confirm_and_restart(self):
        program = self.start_program()
        dialog = self.open_dialog(program)
        # The start font "Arial" is drawn in Liberation Sans here, which is
        # therefore the current face.
        self.assert_dialog_shows(dialog, "*Liberation Sans", "12", False, "Schwarz", "*Weiß (Hintergrund)")

        order = [((pyatspi.ROLE_TEXT,), SIZE), ((pyatspi.ROLE_CHECK_BOX,), "Fett"),
                 ((pyatspi.ROLE_COMBO_BOX,), "Schwarz"), ((pyatspi.ROLE_COMBO_BOX,), "*Weiß (Hintergrund)"),
                 ((pyatspi.ROLE_TEXT,), "Vorschau"), ((pyatspi.ROLE_PUSH_BUTTON,), "OK"),
                 ((pyatspi.ROLE_PUSH_BUTTON,), "Abbrechen"), (LISTS, "Schriftart")]
        for roles, name in order:
            self.tap("Tab")
            self.wait_focus(dialog, roles, name)

        # The first face, size 20, bold, white on black.
        self.tap("Home")
        font_list = self.focused(dialog)
        first_face = wait_until(lambda: (lambda s: s if s and not s.startswith("*") else None)
                                (self.selected_font(font_list)), TIMEOUT, "the first face selected")
        self.tap("Tab")
        self.wait_focus(dialog, (pyatspi.ROLE_TEXT,), SIZE)
        self.tap("2")
        self.tap("0")
        self.tap("Tab")
        self.wait_focus(dialog, (pyatspi.ROLE_CHECK_BOX,), "Fett")
        self.tap("space")
        self.tap("Tab")
        self.wait_focus(dialog, (pyatspi.ROLE_COMBO_BOX,))
        self.tap("Down")
        self.tap("Tab")
        self.wait_focus(dialog, (pyatspi.ROLE_COMBO_BOX,), "*Weiß (Hintergrund)")
        self.tap("Home")
        wait_until(lambda: self.combo(dialog, "Hintergrundfarbe").name == "Schwarz (Hintergrund)", TIMEOUT,
                   "black chosen as background")
        self.tap("Return")
        wait_until(lambda: program.has_state(program.log, pyatspi.STATE_FOCUSED), TIMEOUT,
                   "the dialog to close and the focus back on the log view")

        stored = wait_until(lambda: (lambda v: v if v.get("FontSize") == 20 else None)(self.stored(program)),
                            TIMEOUT, "the settings to be saved")
        self.assertEqual(stored["FontName"], first_face)
        self.assertEqual(stored["FontStyle"], 2)
        self.assertEqual(stored["FontColor"], 0xFFFFFF)
        self.assertEqual(stored["BackColor"], 0)

        program.keep_home = True
        program.stop()
        again = self.start_program(home=program.home)
        self.addCleanup(lambda: __import__("shutil").rmtree(program.home, ignore_errors=True))
        dialog = self.open_dialog(again)
        self.assert_dialog_shows(dialog, "*" + first_face, "20", True, "*Weiß", "*Schwarz (Hintergrund)")
        self.tap("Escape")
        wait_until(lambda: again.has_state(again.log, pyatspi.STATE_FOCUSED), TIMEOUT,
                   "the focus back on the log view")

    def test_announcements_reach_the_screen_reader(self):
        orca = OrcaStandIn()
        self.addCleanup(orca.stop)
        program = self.start_program()
        orca.take_calls()
        dialog = self.open_dialog(program)
        presented = []

        def heard(text):
            def check():
                presented.extend(c[len("PresentMessage "):] for c in orca.take_calls()
                                 if c.startswith("PresentMessage "))
                return text in presented
            wait_until(check, TIMEOUT, lambda: "%r presented (so far %r)" % (text, presented))

        heard("Schriftart: *Liberation Sans")
        self.tap("Tab")
        heard("Schriftgröße (5 bis 35): 12")
        self.tap("Tab")
        self.wait_focus(dialog, (pyatspi.ROLE_CHECK_BOX,), "Fett")
        self.tap("Tab")
        heard("Schriftfarbe: Schwarz")
        self.tap("Tab")
        heard("Hintergrundfarbe: *Weiß (Hintergrund)")
        self.tap("Tab")
        self.wait_focus(dialog, (pyatspi.ROLE_TEXT,), "Vorschau")
        self.tap("Tab")
        self.wait_focus(dialog, (pyatspi.ROLE_PUSH_BUTTON,), "OK")
        heard("Hintergrundfarbe: *Weiß (Hintergrund)")
        self.assertEqual(presented, ["Schriftart: *Liberation Sans", "Schriftgröße (5 bis 35): 12",
                                     "Schriftfarbe: Schwarz", "Hintergrundfarbe: *Weiß (Hintergrund)"],
                         "each once, in the order the controls were entered, nothing else")
        self.tap("Escape")
        wait_until(lambda: program.has_state(program.log, pyatspi.STATE_FOCUSED), TIMEOUT,
                   "the focus back on the log view")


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
