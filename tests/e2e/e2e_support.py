"""What the end-to-end tests share: waiting for the program, and the X
keyboard driven by raw keycodes through XTest (never keysyms: tools that
type keysyms toggle Num Lock by themselves). On the Wayland desktop the
keyboard is mutter's remote desktop instead (wayland_keys), with the same
keycodes."""

import os
import time

from Xlib import X, XK, display
from Xlib.ext import xtest

POLL = 0.02


def wait_until(condition, timeout, what):
    """Polls condition until it returns something true, for at most timeout
    seconds. what names the awaited thing; a callable is asked only on
    failure, so that it can tell the state of things by then."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError("gave up after %.0f s waiting for %s"
                                 % (timeout, what() if callable(what) else what))
        time.sleep(POLL)


def application_of(process, output=lambda: ""):
    """The accessible application of a running process, or None while it is
    not on the accessibility bus yet. Raises, with what output() returns,
    when the process has ended."""
    import pyatspi
    if process.poll() is not None:
        raise AssertionError("the program ended with %s:\n%s" % (process.returncode, output()))
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == process.pid:
                return app
        except Exception:
            # Applications that end while the desktop is listed.
            continue
    return None


class Keyboard:
    """The X keyboard, driven by raw keycodes through XTest."""

    def __init__(self):
        self.display = display.Display()
        if not self.display.has_extension("XTEST"):
            raise AssertionError("the X server has no XTEST extension")
        self.root = self.display.screen().root
        self.num_lock_mask = X.Mod2Mask
        mapping = self.display.get_modifier_mapping()
        num_lock = self.display.keysym_to_keycode(0xFF7F)
        for modifier, keycodes in enumerate(mapping):
            if num_lock and num_lock in keycodes:
                self.num_lock_mask = 1 << modifier

    def press(self, keycode):
        xtest.fake_input(self.display, X.KeyPress, keycode)
        self.display.sync()

    def release(self, keycode):
        xtest.fake_input(self.display, X.KeyRelease, keycode)
        self.display.sync()

    def tap(self, keycode):
        self.press(keycode)
        self.release(keycode)

    def chord(self, *keycodes):
        for keycode in keycodes:
            self.press(keycode)
        for keycode in reversed(keycodes):
            self.release(keycode)

    def keycode(self, keysym_name):
        keycode = self.display.keysym_to_keycode(XK.string_to_keysym(keysym_name))
        if not keycode:
            raise AssertionError("no key of the X keymap carries %s" % keysym_name)
        return keycode

    def repeats(self, keycode):
        control = self.display.get_keyboard_control()
        return bool(control.global_auto_repeat) and bool(control.auto_repeats[keycode // 8] & (1 << keycode % 8))

    def keys_down(self):
        keymap = self.display.query_keymap()
        return [byte * 8 + bit for byte in range(32) for bit in range(8) if keymap[byte] & (1 << bit)]

    def release_all(self):
        for keycode in self.keys_down():
            self.release(keycode)

    def locks_on(self):
        """Caps Lock and Num Lock change what keys report; a key test may ask
        for them."""
        mask = self.root.query_pointer().mask
        return {"caps": bool(mask & X.LockMask), "num": bool(mask & self.num_lock_mask),
                "scroll": bool(self.display.get_keyboard_control().led_mask & 4)}

    def keyboard_grabbed_elsewhere(self):
        """True while another client holds an active keyboard grab. Tastavox
        captures keys with one, so this tells when capture is really on. If
        nobody holds one, the probe grab is released at once: the focus
        leaves the trainer's window and comes back in the same instant,
        which does not deactivate it."""
        status = self.root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
        if status == X.GrabSuccess:
            self.display.ungrab_keyboard(X.CurrentTime)
            self.display.sync()
            return False
        return status == X.AlreadyGrabbed

    def close(self):
        self.display.close()


def desktop_keyboard():
    """The keyboard of the desktop the test runs on: XTest on X11, mutter's
    remote desktop on Wayland (scripts/test-services with
    TEST_SERVICES_DISPLAY=wayland). Both take X keycodes."""
    if os.environ.get("XDG_SESSION_TYPE") == "wayland":
        from wayland_keys import WaylandKeyboard
        return WaylandKeyboard()
    return Keyboard()
