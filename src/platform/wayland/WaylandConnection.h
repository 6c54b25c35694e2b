// Qt's Wayland connection and the globals this layer binds on it.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

struct wl_display;
struct wl_event_queue;
struct wl_keyboard;
struct wl_registry;
struct wl_seat;
struct wl_surface;
struct xdg_activation_v1;
struct zwp_keyboard_shortcuts_inhibit_manager_v1;
class QWindow;

// The application's connection to the Wayland compositor (Qt's own, on the
// "wayland" platform) with what this layer adds to it: the shortcut
// inhibition manager, xdg-activation and a keyboard of its own on the seat,
// which says which keys are down. Its objects live on the connection's
// default queue, so that their events arrive on the main thread in order
// with Qt's own, whenever Qt dispatches.
//
// Main thread only. Made once and kept until the process ends: the
// connection goes with Qt's platform, and proxies freed after it would
// touch a closed display.
class WaylandConnection {
public:
    // nullptr when the application does not run on Qt's wayland platform.
    static WaylandConnection *Instance();

    wl_display *Display() const { return FDisplay; }
    wl_seat *Seat() const { return FSeat; }
    // nullptr when the compositor does not offer it.
    zwp_keyboard_shortcuts_inhibit_manager_v1 *ShortcutsInhibitManager() const { return FInhibitManager; }
    xdg_activation_v1 *Activation() const { return FActivation; }
    // The window's surface as it is now: Qt makes a new one each time the
    // window is shown, and has none while it is hidden (nullptr).
    static wl_surface *SurfaceOf(QWindow *window);
    // wl_display_roundtrip_queue with a bound: the main thread never waits
    // longer than timeoutMs for a compositor that does not answer. False on
    // a timeout or a broken connection.
    static bool RoundtripWithin(wl_display *display, wl_event_queue *queue, int timeoutMs);
    // Sends the requests made so far at once instead of with Qt's next flush.
    void Flush();

    // Whether the seat has a keyboard at all.
    bool HasKeyboard() const { return FKeyboard != nullptr; }
    // The keys held, as XKB keycodes (evdev + 8), while a surface of this
    // client has the keyboard focus: the compositor says which keys were
    // down when the focus came and every change after that. Nothing while
    // another client has the focus, for the compositor tells nothing then.
    const std::bitset<256> &KeysDown() const { return FKeysDown; }
    bool NumLockOn() const { return FNumLock; }
    // The serial of the last key pressed or released, for activation
    // requests; 0 when there was none. mutter takes only that serial as the
    // user's action: not the one of the modifier state that follows a
    // modifier's release, nor the one of a focus change.
    std::uint32_t LastKeySerial() const { return FLastKeySerial; }

    // For the protocol listeners.
    void Global(wl_registry *registry, std::uint32_t name, const char *interface, std::uint32_t version);
    void Capabilities(std::uint32_t capabilities);
    void KeyboardFocus(bool entered, const std::uint32_t *keys, std::size_t count);
    void Key(std::uint32_t serial, std::uint32_t evdevKey, bool pressed);
    void Modifiers(std::uint32_t locked);

private:
    explicit WaylandConnection(wl_display *display);

    wl_display *FDisplay = nullptr;
    wl_seat *FSeat = nullptr;
    std::uint32_t FSeatCapabilities = 0;
    bool FSeatOnDefaultQueue = false;
    wl_keyboard *FKeyboard = nullptr;
    zwp_keyboard_shortcuts_inhibit_manager_v1 *FInhibitManager = nullptr;
    xdg_activation_v1 *FActivation = nullptr;
    std::bitset<256> FKeysDown;
    bool FNumLock = false;
    std::uint32_t FLastKeySerial = 0;
};
