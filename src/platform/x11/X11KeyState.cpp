#include "platform/x11/X11KeyState.h"

#include "platform/x11/X11KeyMap.h"

#include <xcb/xcb.h>

#include <cstdlib>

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

bool X11KeyState::Read(VirtualKeys &down)
{
    down.reset();
    if (!d->Connect())
        return false;
    xcb_query_keymap_reply_t *reply =
        xcb_query_keymap_reply(d->connection, xcb_query_keymap(d->connection), nullptr);
    if (!reply)
        return false;
    for (int keycode = 8; keycode < 256; ++keycode) {
        if ((reply->keys[keycode / 8] & (1u << (keycode % 8))) == 0)
            continue;
        const std::uint8_t vk = X11MapKeycode(static_cast<std::uint8_t>(keycode)).vk;
        if (vk == 0)
            continue;
        down.set(vk);
        switch (vk) {
        case WindowsVk::LShift:
        case WindowsVk::RShift: down.set(WindowsVk::Shift); break;
        case WindowsVk::LControl:
        case WindowsVk::RControl: down.set(WindowsVk::Control); break;
        case WindowsVk::LMenu:
        case WindowsVk::RMenu: down.set(WindowsVk::Menu); break;
        default: break;
        }
    }
    std::free(reply);
    return true;
}
