#include "platform/wayland/WaylandConnection.h"

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <qpa/qplatformnativeinterface.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

// XKB keycodes are evdev codes + 8, on Wayland as on X.
constexpr std::uint32_t KeycodeOffset = 8;
// How long the first use waits for the compositor to name what it offers.
constexpr int kAnswerTimeoutMs = 500;
// xkbcommon gives the eight real modifiers the indices 0 to 7 in every
// keymap; Num Lock locks Mod2 in all of the usual ones.
constexpr std::uint32_t Mod2Mask = 1u << 4;

WaylandConnection *Self(void *data)
{
    return static_cast<WaylandConnection *>(data);
}

void RegistryGlobal(void *data, wl_registry *registry, std::uint32_t name, const char *interface, std::uint32_t version)
{
    Self(data)->Global(registry, name, interface, version);
}

void RegistryGlobalRemove(void *, wl_registry *, std::uint32_t) {}

const wl_registry_listener RegistryListener = {RegistryGlobal, RegistryGlobalRemove};

void SeatCapabilities(void *data, wl_seat *, std::uint32_t capabilities)
{
    Self(data)->Capabilities(capabilities);
}

void SeatName(void *, wl_seat *, const char *) {}

const wl_seat_listener SeatListener = {SeatCapabilities, SeatName};

void KeyboardKeymap(void *, wl_keyboard *, std::uint32_t, std::int32_t fd, std::uint32_t)
{
    // Qt reads the keymap from its own keyboard; this one only needs the codes.
    ::close(fd);
}

void KeyboardEnter(void *data, wl_keyboard *, std::uint32_t, wl_surface *, wl_array *keys)
{
    Self(data)->KeyboardFocus(true, static_cast<const std::uint32_t *>(keys->data), keys->size / sizeof(std::uint32_t));
}

void KeyboardLeave(void *data, wl_keyboard *, std::uint32_t, wl_surface *)
{
    Self(data)->KeyboardFocus(false, nullptr, 0);
}

void KeyboardKey(void *data, wl_keyboard *, std::uint32_t serial, std::uint32_t, std::uint32_t key, std::uint32_t state)
{
    Self(data)->Key(serial, key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
}

void KeyboardModifiers(void *data, wl_keyboard *, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t locked,
                       std::uint32_t)
{
    Self(data)->Modifiers(locked);
}

void KeyboardRepeatInfo(void *, wl_keyboard *, std::int32_t, std::int32_t) {}

const wl_keyboard_listener KeyboardListener = {KeyboardKeymap, KeyboardEnter,     KeyboardLeave,
                                               KeyboardKey,    KeyboardModifiers, KeyboardRepeatInfo};

wl_display *QtDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return nullptr;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
}

} // namespace

WaylandConnection *WaylandConnection::Instance()
{
    // Reachable to the end, so that the leak checker does not count the
    // objects kept on purpose.
    static WaylandConnection *instance = nullptr;
    if (instance)
        return instance;
    wl_display *display = QtDisplay();
    if (!display)
        return nullptr;
    instance = new WaylandConnection(display);
    return instance;
}

WaylandConnection::WaylandConnection(wl_display *display) : FDisplay(display)
{
    // The globals are asked for on a queue of this object's own, so that
    // waiting for them dispatches none of Qt's events here.
    wl_event_queue *queue = wl_display_create_queue(display);
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
    wl_registry *registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &RegistryListener, this);
    // A compositor that does not answer leaves the features it did not name
    // out, rather than holding the keyboard's first use.
    if (RoundtripWithin(display, queue, kAnswerTimeoutMs)) // the globals, bound as they come
        RoundtripWithin(display, queue, kAnswerTimeoutMs); // the seat's capabilities
    wl_registry_destroy(registry);
    for (void *proxy :
         {static_cast<void *>(FSeat), static_cast<void *>(FInhibitManager), static_cast<void *>(FActivation)}) {
        if (proxy)
            wl_proxy_set_queue(static_cast<wl_proxy *>(proxy), nullptr);
    }
    wl_event_queue_destroy(queue);
    FSeatOnDefaultQueue = true;
    Capabilities(FSeatCapabilities);
}

void WaylandConnection::Global(wl_registry *registry, std::uint32_t name, const char *interface, std::uint32_t version)
{
    if (std::strcmp(interface, zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) == 0 && !FInhibitManager) {
        FInhibitManager = static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
    } else if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !FActivation) {
        FActivation =
            static_cast<xdg_activation_v1 *>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !FSeat) {
        // The first seat is the one Qt takes its keys from too.
        FSeat = static_cast<wl_seat *>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min<std::uint32_t>(version, 5)));
        wl_seat_add_listener(FSeat, &SeatListener, this);
    }
}

void WaylandConnection::Capabilities(std::uint32_t capabilities)
{
    FSeatCapabilities = capabilities;
    // A keyboard made while the seat is still on the private queue would
    // stay there, where no one dispatches.
    if (!FSeatOnDefaultQueue)
        return;
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (keyboard && !FKeyboard) {
        FKeyboard = wl_seat_get_keyboard(FSeat);
        wl_keyboard_add_listener(FKeyboard, &KeyboardListener, this);
    } else if (!keyboard && FKeyboard) {
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy *>(FKeyboard)) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(FKeyboard);
        else
            wl_keyboard_destroy(FKeyboard);
        FKeyboard = nullptr;
        FKeysDown.reset();
    }
}

void WaylandConnection::KeyboardFocus(bool entered, const std::uint32_t *keys, std::size_t count)
{
    FKeysDown.reset();
    for (std::size_t i = 0; entered && i < count; ++i) {
        if (keys[i] + KeycodeOffset < FKeysDown.size())
            FKeysDown.set(keys[i] + KeycodeOffset);
    }
}

void WaylandConnection::Key(std::uint32_t serial, std::uint32_t evdevKey, bool pressed)
{
    FLastKeySerial = serial;
    if (evdevKey + KeycodeOffset < FKeysDown.size())
        FKeysDown.set(evdevKey + KeycodeOffset, pressed);
}

void WaylandConnection::Modifiers(std::uint32_t locked)
{
    FNumLock = (locked & Mod2Mask) != 0;
}

wl_surface *WaylandConnection::SurfaceOf(QWindow *window)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!window || !native || !window->handle())
        return nullptr;
    return static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window));
}

void WaylandConnection::Flush()
{
    wl_display_flush(FDisplay);
}

namespace {

void SyncDone(void *data, wl_callback *, uint32_t)
{
    *static_cast<bool *>(data) = true;
}

const wl_callback_listener SyncListener = {SyncDone};

} // namespace

bool WaylandConnection::RoundtripWithin(wl_display *display, wl_event_queue *queue, int timeoutMs)
{
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    if (!wrapper)
        return false;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
    wl_callback *sync = wl_display_sync(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    bool done = false;
    wl_callback_add_listener(sync, &SyncListener, &done);

    // Qt's own thread reads the same connection; prepare_read lets both read
    // in turn, and events for this queue land here either way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool broken = false;
    while (!done && !broken) {
        if (wl_display_dispatch_queue_pending(display, queue) < 0)
            break;
        if (done)
            break;
        if (wl_display_prepare_read_queue(display, queue) != 0)
            continue;
        wl_display_flush(display);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            wl_display_cancel_read(display);
            break;
        }
        pollfd wait{wl_display_get_fd(display), POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready > 0) {
            broken = wl_display_read_events(display) < 0;
        } else {
            wl_display_cancel_read(display);
            broken = ready < 0 && errno != EINTR;
        }
    }
    wl_callback_destroy(sync);
    return done;
}
