#include "platform/x11/X11TopLevelWindows.h"

#include "relay/WindowSearch.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t *Connection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return nullptr;
    xcb_connection_t *connection = x11->connection();
    return connection && xcb_connection_has_error(connection) == 0 ? connection : nullptr;
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The stacking list is bottom first, as is the root's list of children.
std::vector<xcb_window_t> BottomFirst(xcb_connection_t *connection, xcb_window_t root)
{
    std::vector<xcb_window_t> windows;
    const xcb_atom_t stacking = Atom(connection, "_NET_CLIENT_LIST_STACKING");
    if (stacking != XCB_ATOM_NONE) {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, stacking, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr));
        if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
            const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
            windows.assign(ids, ids + xcb_get_property_value_length(reply.get()) / 4);
        }
    }
    if (!windows.empty())
        return windows;
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    return windows;
}

QString TitleOf(xcb_get_property_reply_t *reply, xcb_atom_t utf8)
{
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
    return Connection() != nullptr;
}

QList<TTopLevelWindow> TopFirst()
{
    QList<TTopLevelWindow> result;
    xcb_connection_t *connection = Connection();
    if (!connection)
        return result;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return result;
    const std::vector<xcb_window_t> windows = BottomFirst(connection, screen->root);
    const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    // Enough 32-bit units for the title limit in any UTF-8; the rest is never looked at.
    constexpr std::uint32_t kTitleUnits = kWindowTitleLimit;

    // All requests first, then the replies: one round trip, not two per window.
    const bool askNetName = netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE;
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        const xcb_get_property_cookie_t net =
            askNetName ? xcb_get_property(connection, 0, window, netName, utf8, 0, kTitleUnits)
                       : xcb_get_property_cookie_t{};
        cookies.emplace_back(
            net, xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleUnits));
    }
    for (std::size_t i = windows.size(); i-- > 0;) {
        const auto &[net, wm] = cookies[i];
        QString title;
        if (askNetName) {
            const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, net, nullptr));
            title = TitleOf(reply.get(), utf8);
        }
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, wm, nullptr));
        if (title.isEmpty())
            title = TitleOf(reply.get(), utf8);
        result.append({windows[i], title});
    }
    return result;
}

} // namespace X11TopLevelWindows

namespace {

class X11Windows final : public TTopLevelWindows {
public:
    QList<TTopLevelWindow> TopFirst() override { return X11TopLevelWindows::TopFirst(); }
};

} // namespace

std::unique_ptr<TTopLevelWindows> CreateTopLevelWindows()
{
    if (!X11TopLevelWindows::Available())
        return nullptr;
    return std::make_unique<X11Windows>();
}
