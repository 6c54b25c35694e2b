#!/usr/bin/python3
"""The program as a user meets it after installing: `cmake --install` into a
temporary root, the installed tastavox started under Xvfb (inside
scripts/test-services) and read over AT-SPI, as a screen reader reads it. It
must find its data files, sound cues and help texts under the prefix, and a
shortcut list of the user's own in $XDG_DATA_HOME.

    /usr/bin/python3 InstalledProgram.py CMAKE BUILD_DIR [unittest args]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import pyatspi  # noqa: E402
import LearningModesEndToEnd as e2e  # noqa: E402
from e2e_support import wait_until  # noqa: E402

CMAKE = None
BUILD_DIR = None

OWN_LIST_NAME = "Meine eigene Liste"


class InstalledProgram(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise AssertionError("no X display or session bus: run under scripts/test-services")
        cls.root = tempfile.mkdtemp(prefix="tastavox-installed-")
        env = dict(os.environ, DESTDIR=cls.root)
        subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", "/usr"], env=env, check=True,
                       stdout=subprocess.DEVNULL, timeout=300)
        e2e.PROGRAM = os.path.join(cls.root, "usr", "bin", "tastavox")
        # Nothing of the build tree may help: the installed program has no
        # data, sounds or help beside it.
        assert not os.path.exists(os.path.join(cls.root, "usr", "bin", "Daten"))

        cls.data_home = os.path.join(cls.root, "data-home")
        own = os.path.join(cls.data_home, "Tastavox", "Daten")
        os.makedirs(own)
        with open(os.path.join(own, "Shortcuts7.txt"), "w", encoding="utf-8") as f:
            f.write("; Name=%s\n_STRG_+_C_ = Kopieren\n_STRG_+_V_ = Einfügen\n" % OWN_LIST_NAME)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def start(self):
        program = e2e.Tastavox(extra_env={"XDG_DATA_HOME": self.data_home})
        self.addCleanup(program.stop)
        program.wait_ready()
        return program

    ITEM_ROLES = (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM)

    @classmethod
    def submenu_items(cls, program, caption):
        """The names of the items of a submenu; Qt shows the submenu itself
        as a menu item with children."""
        menu = program._find(lambda a: a.getRole() in (pyatspi.ROLE_MENU,) + cls.ITEM_ROLES
                             and a.name == caption and a.childCount > 0)
        if menu is None:
            seen = pyatspi.findAllDescendants(program.app, lambda a: a.getRole() in cls.ITEM_ROLES)
            raise AssertionError("no submenu %r among %r" % (caption, [a.name for a in seen]))
        return [a.name for a in pyatspi.findAllDescendants(menu, lambda a: a.getRole() in cls.ITEM_ROLES)]

    def test_data_files_help_texts_and_the_users_own_list_are_found(self):
        program = self.start()
        # The modes can start only with the key catalogue, the descriptions
        # and a shortcut list loaded.
        for button in e2e.START_BUTTONS:
            self.assertTrue(program.sensitive(button), "%r is disabled" % button)
        for item in ("Hilfe...", "Kurztasten...", "Änderungen..."):
            self.assertTrue(e2e.Tastavox.has_state(program.menu_item(item), pyatspi.STATE_SENSITIVE),
                            "%r is disabled: its help text was not found" % item)

        shortcut_lists = self.submenu_items(program, "Shortcutdatei auswählen")
        self.assertEqual([name.split(" ", 1)[0] for name in shortcut_lists], ["0", "1", "2", "3", "4", "5", "7"])
        self.assertEqual(shortcut_lists[0], "0 Standarddatei")
        self.assertEqual(shortcut_lists[-1], "7 " + OWN_LIST_NAME)
        descriptions = self.submenu_items(program, "Tastenbeschreibungsdatei auswählen")
        self.assertEqual([name.split(" ", 1)[0] for name in descriptions], ["0", "1"])

    def test_start_cue_sounds_from_the_installed_files(self):
        program = self.start()
        recorder = e2e.SinkRecorder()
        self.addCleanup(recorder.stop)
        mark = recorder.sample_count()
        button = program.button("Tasten erforschen")
        button.queryAction().doAction(0)
        wait_until(lambda: program.log_lines()[:1] == [e2e.START_KEY_EXPLORATION], e2e.EVENT_TIMEOUT,
                   lambda: "key exploration to start (log: %r)" % program.log_lines())
        wait_until(lambda: recorder.loudest_since(mark) >= e2e.AUDIBLE_RMS, e2e.EVENT_TIMEOUT,
                   lambda: "the start cue at the null sink (loudest so far: RMS %.0f)"
                   % recorder.loudest_since(mark))


def main():
    global CMAKE, BUILD_DIR
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    CMAKE, BUILD_DIR = sys.argv[1], os.path.abspath(sys.argv[2])
    return e2e.run_tests(sys.argv[3:])


if __name__ == "__main__":
    sys.exit(main())
