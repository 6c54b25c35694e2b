#pragma once

#include "keyboard/KeyboardGrab.h"

#include <QString>
#include <cstdint>
#include <memory>

// The keyboard of a Wayland desktop for the hook thread. No Wayland client
// can take the whole keyboard; what it may do is ask the compositor, for
// its focused surface, to keep the desktop's shortcuts (Super, Alt+Tab,
// Alt+F4, ...) to itself and send them to the client as ordinary keys
// (keyboard-shortcuts-inhibit). Capture needs the main window active with
// the log view focused anyway, so that is exactly the window that holds
// the keyboard focus.
//
// While held, the main window's surface holds a shortcuts inhibitor, and
// an application event filter takes the window's own key events before Qt
// acts on them (menus, shortcuts, focus keys), as the X11 grab takes them
// away from the window. They are queued on the main thread and handed to
// the sink by DispatchEvents on the hook thread as the records the X11
// grab produces: Qt's native scan code of a Wayland key event is the XKB
// keycode, evdev + 8, the X keycode the shared key table is keyed by. So
// that Qt's input method swallows no dead key, the focus widget takes no
// text while the keys are taken.
//
// Where the compositor offers no inhibition or refuses it (the user said no
// to its question, or took the shortcuts back), keys still come, only the
// desktop's shortcuts act on the desktop: TakeNotice says so once.
//
// Made and destroyed on the main thread, with a Qt application; Open,
// Update, Grabbed, DispatchEvents and Wait on the driving thread, Wake and
// TakeNotice anywhere. The inhibitor is asked for and given back on the
// main thread, right after Update has changed the wish.
class WaylandKeyboardGrab final : public TKeyboardGrab {
public:
    // German, as the user hears it once.
    static QString RefusalNotice();

    // Raises std::system_error when the wake-up event cannot be created.
    WaylandKeyboardGrab();
    ~WaylandKeyboardGrab() override;
    WaylandKeyboardGrab(const WaylandKeyboardGrab &) = delete;
    WaylandKeyboardGrab &operator=(const WaylandKeyboardGrab &) = delete;

    // Fails when the application does not run on Qt's wayland platform.
    bool Open(quintptr grabWindow) override;
    std::uint32_t ErrorCode() const override;
    QString ErrorMessage() const override;

    // Takes the window's keys at once when wanted, and asks the main thread
    // to get or give back the inhibitor.
    void Update(bool wanted) override;
    // Whether the window's keys are being taken.
    bool Grabbed() const override;
    bool DispatchEvents(KeySink sink, void *context) override;
    bool Wait(int timeoutMs) override;
    void Wake() override;
    QString TakeNotice() override;

    // ---- Main thread -----------------------------------------------------

    // One key event of the trainer's window as Qt delivers it. True when it
    // was taken for the hook thread (and is to reach no widget). Every event
    // counts for which modifiers are held, taken or not.
    bool WindowKey(std::uint32_t xkbKeycode, bool released, bool autoRepeat);
    // The desktop will not keep its shortcuts to itself: remembered for
    // TakeNotice, once for the lifetime of this object.
    void ShortcutsRefused();
    // Whether an inhibitor is held for the window, and whether the
    // compositor has said it acts.
    bool InhibitorHeld() const;
    bool InhibitorActive() const;

private:
    struct Shared;
    class WindowKeys;
    std::shared_ptr<Shared> d;
    std::unique_ptr<WindowKeys> FWindowKeys;
};
