"""The keyboard of a Wayland desktop run by mutter, driven through mutter's
remote-desktop interface on the session bus: every key goes through the
compositor as a key of a real (virtual) keyboard device, so the compositor's
own shortcuts, focus and keyboard-shortcut inhibition see it like a key
typed by a person.

Keys are given as X keycodes (evdev code + 8), the same numbers the X11
Keyboard of e2e_support takes and Qt reports as a key's native scan code on
both platforms, so an end-to-end script can use either keyboard.

Run as a program it types into the running desktop:
    wayland_keys.py tap 64+70 20     (X keycodes; a+b is a chord: Alt+F4, ß)
    wayland_keys.py tap-evdev 56+62  (evdev codes: Alt+F4)
"""

import ctypes
import ctypes.util
import os
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
REMOTE_DESKTOP_PATH = "/org/gnome/Mutter/RemoteDesktop"
SESSION_INTERFACE = REMOTE_DESKTOP + ".Session"
# The desktop's keyboard layout, as scripts/test-services sets it up.
LAYOUT = {"rules": "evdev", "model": "pc105", "layout": "de", "variant": "", "options": ""}
# A person does not press two keys within the same millisecond; neither do
# we, so that no client ever sees two key events with one timestamp.
DEFAULT_GAP = 0.03


class _XkbRuleNames(ctypes.Structure):
    _fields_ = [(name, ctypes.c_char_p) for name in ("rules", "model", "layout", "variant", "options")]


class XkbKeymap:
    """The layout the compositor uses, compiled locally with libxkbcommon:
    which keycode carries a keysym, which keys repeat, and the lock state
    that the keys typed through it have left."""

    KEY_DOWN, KEY_UP = 1, 0
    STATE_LAYOUT_EFFECTIVE = 1 << 7

    def __init__(self, names=None):
        lib = ctypes.CDLL(ctypes.util.find_library("xkbcommon") or "libxkbcommon.so.0")
        for name, restype, argtypes in (
                ("xkb_context_new", ctypes.c_void_p, [ctypes.c_int]),
                ("xkb_keymap_new_from_names", ctypes.c_void_p,
                 [ctypes.c_void_p, ctypes.POINTER(_XkbRuleNames), ctypes.c_int]),
                ("xkb_keymap_min_keycode", ctypes.c_uint32, [ctypes.c_void_p]),
                ("xkb_keymap_max_keycode", ctypes.c_uint32, [ctypes.c_void_p]),
                ("xkb_keymap_num_layouts_for_key", ctypes.c_uint32, [ctypes.c_void_p, ctypes.c_uint32]),
                ("xkb_keymap_num_levels_for_key", ctypes.c_uint32,
                 [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32]),
                ("xkb_keymap_key_get_syms_by_level", ctypes.c_int,
                 [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32,
                  ctypes.POINTER(ctypes.POINTER(ctypes.c_uint32))]),
                ("xkb_keymap_key_repeats", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32]),
                ("xkb_keymap_layout_get_name", ctypes.c_char_p, [ctypes.c_void_p, ctypes.c_uint32]),
                ("xkb_keysym_from_name", ctypes.c_uint32, [ctypes.c_char_p, ctypes.c_int]),
                ("xkb_state_new", ctypes.c_void_p, [ctypes.c_void_p]),
                ("xkb_state_update_key", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int]),
                ("xkb_state_led_name_is_active", ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p])):
            function = getattr(lib, name)
            function.restype = restype
            function.argtypes = argtypes
        self._lib = lib
        names = dict(LAYOUT, **(names or {}))
        context = lib.xkb_context_new(2)  # no environment names: exactly these
        if not context:
            raise AssertionError("libxkbcommon cannot create a context")
        rule_names = _XkbRuleNames(*(names[key].encode() for key in
                                     ("rules", "model", "layout", "variant", "options")))
        self._keymap = lib.xkb_keymap_new_from_names(context, ctypes.byref(rule_names), 0)
        if not self._keymap:
            raise AssertionError("libxkbcommon cannot compile the keymap %r" % names)
        self._state = lib.xkb_state_new(self._keymap)

    def layout_name(self):
        name = self._lib.xkb_keymap_layout_get_name(self._keymap, 0)
        return name.decode() if name else ""

    def keycode(self, keysym_name):
        """The lowest X keycode whose first layout carries keysym_name, at
        the lowest shift level (as XKeysymToKeycode answers on X)."""
        keysym = self._lib.xkb_keysym_from_name(keysym_name.encode(), 0)
        if not keysym:
            raise AssertionError("no keysym is called %s" % keysym_name)
        lib = self._lib
        for level_wanted in range(8):
            for keycode in range(lib.xkb_keymap_min_keycode(self._keymap),
                                 lib.xkb_keymap_max_keycode(self._keymap) + 1):
                if not lib.xkb_keymap_num_layouts_for_key(self._keymap, keycode):
                    continue
                if level_wanted >= lib.xkb_keymap_num_levels_for_key(self._keymap, keycode, 0):
                    continue
                syms = ctypes.POINTER(ctypes.c_uint32)()
                count = lib.xkb_keymap_key_get_syms_by_level(self._keymap, keycode, 0, level_wanted,
                                                            ctypes.byref(syms))
                if keysym in (syms[i] for i in range(count)):
                    return keycode
        raise AssertionError("no key of the %s keymap carries %s" % (self.layout_name(), keysym_name))

    def repeats(self, keycode):
        return bool(self._lib.xkb_keymap_key_repeats(self._keymap, keycode))

    def update(self, keycode, down):
        self._lib.xkb_state_update_key(self._state, keycode, self.KEY_DOWN if down else self.KEY_UP)

    def led_on(self, name):
        return self._lib.xkb_state_led_name_is_active(self._state, name.encode()) == 1


class WaylandKeyboard:
    """The desktop's keyboard as one remote-desktop session of mutter: a
    virtual keyboard that exists while this object is open. Same shape as
    e2e_support.Keyboard (X keycodes); what Wayland cannot tell a client
    (who grabbed the keyboard) is not offered."""

    def __init__(self, gap=DEFAULT_GAP, bus_address=None):
        self.gap = gap
        self._down = []
        self._last = 0.0
        self.keymap = XkbKeymap()
        # A connection of our own: mutter ends the session when the
        # connection that created it goes away, so nothing outlives us.
        address = bus_address or os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        if not address:
            raise AssertionError("no session bus: run inside scripts/test-services with TEST_SERVICES_DISPLAY=wayland")
        self._bus = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        try:
            reply = self._call(REMOTE_DESKTOP_PATH, REMOTE_DESKTOP, "CreateSession", None)
        except GLib.Error as error:
            raise AssertionError("mutter's remote desktop is not on the session bus: %s" % error.message)
        self._session = reply.unpack()[0]
        self._call(self._session, SESSION_INTERFACE, "Start", None)

    def _call(self, path, interface, method, parameters):
        return self._bus.call_sync(REMOTE_DESKTOP, path, interface, method, parameters, None,
                                   Gio.DBusCallFlags.NONE, 10000, None)

    def _notify(self, keycode, down):
        if keycode < 8:
            raise ValueError("X keycode %d has no evdev code" % keycode)
        wait = self._last + self.gap - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        # The reply comes once mutter has queued the event on its input
        # thread, in order with every earlier one.
        self._call(self._session, SESSION_INTERFACE, "NotifyKeyboardKeycode",
                   GLib.Variant("(ub)", (keycode - 8, down)))
        self._last = time.monotonic()
        self.keymap.update(keycode, down)
        if down:
            self._down.append(keycode)
        elif keycode in self._down:
            self._down.remove(keycode)

    def press(self, keycode):
        self._notify(keycode, True)

    def release(self, keycode):
        self._notify(keycode, False)

    def tap(self, keycode):
        self.press(keycode)
        self.release(keycode)

    def chord(self, *keycodes):
        for keycode in keycodes:
            self.press(keycode)
        for keycode in reversed(keycodes):
            self.release(keycode)

    def press_evdev(self, code):
        self.press(code + 8)

    def release_evdev(self, code):
        self.release(code + 8)

    def tap_evdev(self, code):
        self.tap(code + 8)

    def keycode(self, keysym_name):
        return self.keymap.keycode(keysym_name)

    def repeats(self, keycode):
        """Whether the keymap lets the key repeat; under Wayland the client
        repeats it, at the rate the compositor announces."""
        return self.keymap.repeats(keycode)

    def keys_down(self):
        return list(self._down)

    def release_all(self):
        for keycode in reversed(self._down[:]):
            self.release(keycode)

    def locks_on(self):
        """Caps Lock and Num Lock as the compositor holds them (also when an
        earlier keyboard left them on); Scroll Lock, which it does not
        report, as the keys typed here left it."""
        reply = self._call(self._session, "org.freedesktop.DBus.Properties", "GetAll",
                           GLib.Variant("(s)", (SESSION_INTERFACE,)))
        properties = reply.unpack()[0]
        return {"caps": bool(properties["CapsLockState"]), "num": bool(properties["NumLockState"]),
                "scroll": self.keymap.led_on("Scroll Lock")}

    def close(self):
        if self._bus is None:
            return
        try:
            self.release_all()
            self._call(self._session, SESSION_INTERFACE, "Stop", None)
        except GLib.Error:
            pass  # mutter is gone already; so is the session
        finally:
            self._bus.close_sync(None)
            self._bus = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main(argv):
    usage = "usage: wayland_keys.py tap|tap-evdev KEY[+KEY...]...  (X keycodes, or evdev codes; a+b is a chord)"
    if len(argv) < 3 or argv[1] not in ("tap", "tap-evdev"):
        print(usage, file=sys.stderr)
        return 2
    offset = 8 if argv[1] == "tap-evdev" else 0
    with WaylandKeyboard() as keyboard:
        for spec in argv[2:]:
            keyboard.chord(*(int(part) + offset for part in spec.split("+")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
