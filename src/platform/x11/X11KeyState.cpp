/*
 * Reads which keys are down by asking the X server for its keymap on a connection owned by Impl,
 * then turns that keycode bitmap into virtual-key codes through X11VirtualKeysDown. Connect reuses
 * a healthy connection and replaces a missing or broken one, so one failed read does not stop
 * later reads from working.
 */
#include "platform/x11/X11KeyState.h"

#include "platform/x11/X11KeyMap.h"

#include <cstdlib>
#include <xcb/xcb.h>

struct X11KeyState::Impl {
    xcb_connection_t *connection = nullptr;

    bool Connect()
    {
        if (connection && xcb_connection_has_error(connection) == 0)
            return true;
        if (connection)
            xcb_disconnect(connection);
        connection = xcb_connect(nullptr, nullptr);
        return xcb_connection_has_error(connection) == 0;
    }
};

X11KeyState::X11KeyState() : d(std::make_unique<Impl>()) {}

X11KeyState::~X11KeyState()
{
    if (d->connection)
        xcb_disconnect(d->connection);
}

bool X11KeyState::ReadKeyState(VirtualKeys &down)
{
    // Cleared first so that every failure leaves an empty set.
    down.reset();
    if (!d->Connect())
        return false;
    xcb_query_keymap_reply_t *reply = xcb_query_keymap_reply(d->connection, xcb_query_keymap(d->connection), nullptr);
    if (!reply)
        return false;
    std::bitset<256> keycodes;
    // Keycodes below 8 are skipped because X never uses them; keycode 50 is bit 2 of byte 6.
    for (int keycode = 8; keycode < 256; ++keycode)
        keycodes.set(keycode, (reply->keys[keycode / 8] & (1u << (keycode % 8))) != 0);
    down = X11VirtualKeysDown(keycodes);
    std::free(reply);
    return true;
}
