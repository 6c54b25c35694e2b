/*
 * Fakes key, button and pointer input through the X server's XTEST extension on a private xcb
 * connection. Open must succeed before any other call, since every other method uses the
 * connection and root window it sets up. Press, Release and Click send fake input and flush at
 * once. Sync waits for a server round trip so the input sent before it has been processed.
 * NumLockOn, KeysDown and ReleaseAllKeys read the server's keyboard state so a test can restore a
 * known state.
 */
#include "platform/x11/X11KeyInjector.h"

#include "platform/x11/X11KeyMap.h"

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

struct X11KeyInjector::Impl {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_NONE;
    QString errorText;

    // Flushes after each fake event so it leaves xcb's output buffer at once. The time argument
    // means no delay, and the zero position is unused for key and button types.
    void Fake(std::uint8_t type, std::uint8_t keycode)
    {
        xcb_test_fake_input(connection, type, keycode, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_flush(connection);
    }
};

X11KeyInjector::X11KeyInjector() : d(std::make_unique<Impl>()) {}

X11KeyInjector::~X11KeyInjector()
{
    // xcb_connect returns a connection object even when connecting fails, so a connection in the
    // error state is disconnected here too.
    if (d->connection)
        xcb_disconnect(d->connection);
}

bool X11KeyInjector::Open()
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        d->errorText =
            QStringLiteral("DISPLAY is not set: these tests need an X server (run them under scripts/test-services)");
        return false;
    }
    // A null display name makes xcb read DISPLAY itself, the same value checked above. Failure
    // only shows through xcb_connection_has_error.
    d->connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(d->connection) != 0) {
        d->errorText =
            QStringLiteral("cannot connect to the X server at DISPLAY=%1").arg(QString::fromLocal8Bit(display));
        return false;
    }
    // Without XTEST every fake input request would fail, so Open refuses the connection here
    // rather than at the first Press.
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(d->connection, &xcb_test_id);
    if (!xtest || !xtest->present) {
        d->errorText =
            QStringLiteral("the X server at DISPLAY=%1 has no XTEST extension").arg(QString::fromLocal8Bit(display));
        return false;
    }
    d->root = xcb_setup_roots_iterator(xcb_get_setup(d->connection)).data->root;
    return true;
}

QString X11KeyInjector::ErrorText() const
{
    return d->errorText;
}

void X11KeyInjector::Press(std::uint8_t keycode)
{
    d->Fake(XCB_KEY_PRESS, keycode);
}

void X11KeyInjector::Release(std::uint8_t keycode)
{
    d->Fake(XCB_KEY_RELEASE, keycode);
}

void X11KeyInjector::Tap(std::uint8_t keycode)
{
    Press(keycode);
    Release(keycode);
}

// The motion uses absolute root coordinates, narrowed to the protocol's 16-bit fields, so press
// and release happen at that spot.
void X11KeyInjector::Click(int x, int y, std::uint8_t button)
{
    xcb_test_fake_input(d->connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, d->root, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    d->Fake(XCB_BUTTON_PRESS, button);
    d->Fake(XCB_BUTTON_RELEASE, button);
}

void X11KeyInjector::Sync()
{
    // The server turns fake input into events before it answers the next
    // request of any client.
    std::free(xcb_get_input_focus_reply(d->connection, xcb_get_input_focus(d->connection), nullptr));
}

// Finds the modifier bit Num Lock is mapped to, keeping Mod2 when the mapping cannot be read or
// names no Num Lock keycode. Example: with 2 keycodes per modifier and Num Lock at index 9,
// modifier = 9 / 2 = 4, so the mask is 1 << 4, which is Mod2.
bool X11KeyInjector::NumLockOn()
{
    std::uint16_t numLockMask = XCB_MOD_MASK_2;
    if (xcb_get_modifier_mapping_reply_t *map =
            xcb_get_modifier_mapping_reply(d->connection, xcb_get_modifier_mapping(d->connection), nullptr)) {
        const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(map);
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < map->keycodes_per_modifier; ++i) {
                if (keycodes[modifier * map->keycodes_per_modifier + i] == X11Keycode::NumLock)
                    numLockMask = static_cast<std::uint16_t>(1u << modifier);
            }
        }
        std::free(map);
    }
    // The pointer query's mask carries the current modifier state; if the query fails, Num Lock
    // counts as off.
    bool on = false;
    if (xcb_query_pointer_reply_t *pointer =
            xcb_query_pointer_reply(d->connection, xcb_query_pointer(d->connection, d->root), nullptr)) {
        on = (pointer->mask & numLockMask) != 0;
        std::free(pointer);
    }
    return on;
}

// Taps only when the state differs, since each tap toggles. Sync makes later events arrive after
// the toggle.
void X11KeyInjector::SetNumLock(bool on)
{
    if (NumLockOn() == on)
        return;
    Tap(X11Keycode::NumLock);
    Sync();
}

// The keymap reply holds one bit per keycode: keycode 38 is bit 38 % 8 = 6 of byte 38 / 8 = 4. If
// the query fails, the result has no bits set.
std::bitset<256> X11KeyInjector::KeysDown()
{
    std::bitset<256> down;
    if (xcb_query_keymap_reply_t *reply =
            xcb_query_keymap_reply(d->connection, xcb_query_keymap(d->connection), nullptr)) {
        for (int keycode = 0; keycode < 256; ++keycode) {
            if (reply->keys[keycode / 8] & (1u << (keycode % 8)))
                down.set(static_cast<std::size_t>(keycode));
        }
        std::free(reply);
    }
    return down;
}

// Starts at 8, the lowest valid X keycode. Sync runs once after all releases, so they are
// processed before the next test's input.
void X11KeyInjector::ReleaseAllKeys()
{
    const std::bitset<256> down = KeysDown();
    for (int keycode = 8; keycode < 256; ++keycode) {
        if (down.test(static_cast<std::size_t>(keycode)))
            Release(static_cast<std::uint8_t>(keycode));
    }
    Sync();
}
