#include "platform/x11/X11Foreground.h"

#include "platform/x11/X11ApplicationConnection.h"
#include "ui/ForegroundSwitcher.h"

#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_window_t RootWindow(xcb_connection_t *connection)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The window named by _NET_ACTIVE_WINDOW; false when the root has no such
// property, that is, no window manager that keeps it.
bool NetActiveWindow(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t netActive, xcb_window_t &window)
{
    window = XCB_WINDOW_NONE;
    if (netActive == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, netActive, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!reply)
        return false;
    const bool present =
        reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4;
    if (present)
        std::memcpy(&window, xcb_get_property_value(reply), sizeof window);
    std::free(reply);
    return present;
}

// The child of the root window that contains window (the window itself when
// it is a child of the root).
xcb_window_t TopLevelOf(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window)
{
    // Deep nesting cannot occur on a sane server; the bound only guards the loop.
    for (int depth = 0; depth < 64 && window != XCB_WINDOW_NONE && window != root; ++depth) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            return XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root)
            return window;
        window = parent;
    }
    return XCB_WINDOW_NONE;
}

xcb_window_t FocusTopLevel(xcb_connection_t *connection, xcb_window_t root)
{
    xcb_get_input_focus_reply_t *focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!focus)
        return XCB_WINDOW_NONE;
    const xcb_window_t window = focus->focus;
    std::free(focus);
    // PointerRoot (1) and None (0) name no window.
    if (window == XCB_WINDOW_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT)
        return XCB_WINDOW_NONE;
    return TopLevelOf(connection, root, window);
}

} // namespace

namespace X11Foreground {

bool Available()
{
    return X11ApplicationConnection() != nullptr;
}

quintptr ActiveWindow()
{
    xcb_connection_t *connection = X11ApplicationConnection();
    if (!connection)
        return 0;
    const xcb_window_t root = RootWindow(connection);
    xcb_window_t active = XCB_WINDOW_NONE;
    if (NetActiveWindow(connection, root, Atom(connection, "_NET_ACTIVE_WINDOW"), active))
        return active;
    return FocusTopLevel(connection, root);
}

bool Activate(quintptr windowId, int timeoutMs)
{
    xcb_connection_t *connection = X11ApplicationConnection();
    if (!connection || windowId == 0)
        return false;
    const auto window = static_cast<xcb_window_t>(windowId);
    const xcb_window_t root = RootWindow(connection);
    const xcb_atom_t netActive = Atom(connection, "_NET_ACTIVE_WINDOW");

    xcb_window_t before = XCB_WINDOW_NONE;
    const bool managed = NetActiveWindow(connection, root, netActive, before);
    if (managed && before == window)
        return true;

    if (managed) {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = netActive;
        message.data.data32[0] = 2; // source indication: pager
        message.data.data32[1] = XCB_CURRENT_TIME;
        message.data.data32[2] = XCB_WINDOW_NONE;
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    } else {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        // Checked, so that a window that cannot take the focus (unmapped)
        // gives an answer here instead of an error report in Qt's log.
        std::free(xcb_request_check(
            connection, xcb_configure_window_checked(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above)));
        std::free(xcb_request_check(
            connection, xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME)));
    }
    xcb_flush(connection);

    // The window manager decides asynchronously. It may give the focus to
    // another window instead (a modal dialog of this one); that ends the
    // wait as well, so only a refusal costs the whole time-out.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        xcb_window_t now = XCB_WINDOW_NONE;
        if (managed)
            NetActiveWindow(connection, root, netActive, now);
        else
            now = FocusTopLevel(connection, root);
        if (now == window)
            return true;
        if (managed && now != XCB_WINDOW_NONE && now != before)
            return false;
        if (clock.elapsed() >= timeoutMs || xcb_connection_has_error(connection))
            return false;
        QThread::msleep(2);
    }
}

} // namespace X11Foreground

namespace {

class X11ForegroundSwitcher final : public TForegroundSwitcher {
public:
    quintptr ActiveWindow() override { return X11Foreground::ActiveWindow(); }
    bool Activate(quintptr window, int timeoutMs) override { return X11Foreground::Activate(window, timeoutMs); }
};

} // namespace

std::unique_ptr<TForegroundSwitcher> X11Foreground::CreateSwitcher()
{
    if (!X11Foreground::Available())
        return nullptr;
    return std::make_unique<X11ForegroundSwitcher>();
}
