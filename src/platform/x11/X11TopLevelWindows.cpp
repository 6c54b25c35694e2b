/*
 * Lists the top-level windows of the X desktop, topmost first, with their title and process id,
 * over the application's own X connection. BottomFirst takes the stacking order from
 * _NET_CLIENT_LIST_STACKING or, when that is missing or empty, from the root's viewable children
 * that are not override-redirect. TopFirst sends every property request for every window before
 * reading any reply, then walks the list backwards. CreateList gives a list object only when that
 * connection exists.
 */
#include "platform/x11/X11TopLevelWindows.h"

#include "platform/x11/X11ApplicationConnection.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace {

// xcb replies are allocated with malloc, so Reply frees them with std::free when it goes out of
// scope.
struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

// only_if_exists is 1, so no atom is created; an unknown name or a missing reply gives
// XCB_ATOM_NONE, and callers then skip that property.
xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Longer titles are cut here: 4 KiB holds any title a search looks for.
constexpr std::uint32_t kTitleUnits = 1024;

// The stacking list is bottom first, as is the root's list of children.
// Without a window manager that keeps one: the root's mapped children that
// are not menus or tooltips (override-redirect).
std::vector<xcb_window_t> BottomFirst(xcb_connection_t *connection, xcb_window_t root)
{
    std::vector<xcb_window_t> windows;
    const xcb_atom_t stacking = Atom(connection, "_NET_CLIENT_LIST_STACKING");
    if (stacking != XCB_ATOM_NONE) {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, stacking, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr));
        if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
            const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
            // The value length is in bytes; dividing by 4 gives the number of 32-bit window ids.
            windows.assign(ids, ids + xcb_get_property_value_length(reply.get()) / 4);
        }
    }
    if (!windows.empty())
        return windows;
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(static_cast<std::size_t>(count));
    // All attribute requests are sent before any reply is read, making one round trip instead of
    // one per child.
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_window_attributes(connection, children[i]));
    for (int i = 0; i < count; ++i) {
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, cookies[static_cast<std::size_t>(i)], nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
            windows.push_back(children[i]);
    }
    return windows;
}

QString TitleOf(xcb_get_property_reply_t *reply, xcb_atom_t utf8)
{
    // Only 8-bit values are text; type NONE means the window lacks the property.
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE)
        return QString();
    const auto *bytes = static_cast<const char *>(xcb_get_property_value(reply));
    const int length = xcb_get_property_value_length(reply);
    // WM_NAME in STRING is Latin-1; compound text is taken as Latin-1 too,
    // which it is for the characters a title we look for is made of.
    return reply->type == utf8 ? QString::fromUtf8(bytes, length) : QString::fromLatin1(bytes, length);
}

} // namespace

namespace X11TopLevelWindows {

bool Available()
{
    return X11ApplicationConnection() != nullptr;
}

QList<TTopLevelWindow> TopFirst()
{
    QList<TTopLevelWindow> result;
    xcb_connection_t *connection = X11ApplicationConnection();
    if (!connection)
        return result;
    // Only the first screen's root is searched.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return result;
    const std::vector<xcb_window_t> windows = BottomFirst(connection, screen->root);
    const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    const xcb_atom_t netPid = Atom(connection, "_NET_WM_PID");

    // All requests first, then the replies: one round trip, not two per window.
    const bool askNetName = netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE;
    const bool askPid = netPid != XCB_ATOM_NONE;
    struct Cookies {
        xcb_get_property_cookie_t Net{}, Wm{}, Pid{};
    };
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        Cookies each;
        if (askNetName)
            each.Net = xcb_get_property(connection, 0, window, netName, utf8, 0, kTitleUnits);
        each.Wm = xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleUnits);
        if (askPid)
            each.Pid = xcb_get_property(connection, 0, window, netPid, XCB_ATOM_CARDINAL, 0, 1);
        cookies.push_back(each);
    }
    // Runs from the last index down to 0, turning the bottom-first order into top first; an empty
    // list skips the loop, because i-- > 0 fails at once.
    for (std::size_t i = windows.size(); i-- > 0;) {
        const Cookies &each = cookies[i];
        QString title;
        if (askNetName) {
            const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, each.Net, nullptr));
            title = TitleOf(reply.get(), utf8);
        }
        // Every sent request's reply is taken, even when _NET_WM_NAME already gave a title, so
        // none is left unread on the connection.
        const Reply<xcb_get_property_reply_t> wmName(xcb_get_property_reply(connection, each.Wm, nullptr));
        if (title.isEmpty())
            title = TitleOf(wmName.get(), utf8);
        // Stays 0 when the window has no usable _NET_WM_PID.
        qint64 pid = 0;
        if (askPid) {
            const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, each.Pid, nullptr));
            // The pid is read only from a CARDINAL value of at least one 32-bit item.
            if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
                xcb_get_property_value_length(reply.get()) >= 4)
                pid = *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
        }
        result.append({windows[i], title, pid});
    }
    return result;
}

} // namespace X11TopLevelWindows

namespace {

class X11Windows final : public TTopLevelWindowList {
public:
    QList<TTopLevelWindow> TopFirst() override { return X11TopLevelWindows::TopFirst(); }
};

} // namespace

std::unique_ptr<TTopLevelWindowList> X11TopLevelWindows::CreateList()
{
    // Without the application's X connection there is no list at all, and nullptr is returned.
    if (!X11TopLevelWindows::Available())
        return nullptr;
    return std::make_unique<X11Windows>();
}
