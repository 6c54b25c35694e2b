/*
 * Turns the XKB keycodes that the Wayland connection's seat keyboard reports as held into
 * virtual-key codes.
 */
#include "platform/wayland/WaylandKeyState.h"

#include "platform/wayland/WaylandConnection.h"
#include "platform/x11/X11KeyMap.h"

bool WaylandKeyState::ReadKeyState(VirtualKeys &down)
{
    // Cleared first, so a false return reports no key down.
    down.reset();
    WaylandConnection *connection = WaylandConnection::Instance();
    if (!connection || !connection->HasKeyboard())
        return false;
    down = X11VirtualKeysDown(connection->KeysDown());
    return true;
}
