#include "platform/x11/X11TopLevelWindows.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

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
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Longer titles are cut here; no editor title of a shipped file comes near.
constexpr std::uint32_t kMaxTitleWords = 1024;
// More windows than this on one desktop would be a broken window manager.
constexpr std::uint32_t kMaxWindows = 4096;

QByteArray Property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                    std::uint32_t maxWords, std::uint8_t *format = nullptr)
{
    if (property == XCB_ATOM_NONE)
        return {};
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, maxWords), nullptr);
    if (!reply)
        return {};
    QByteArray bytes;
    if (reply->type != XCB_ATOM_NONE && (type == XCB_ATOM_ANY || reply->type == type)) {
        bytes =
            QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        if (format)
            *format = reply->format;
    }
    std::free(reply);
    return bytes;
}

QString Title(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t netWmName, xcb_atom_t utf8)
{
    const QByteArray utf8Name = Property(connection, window, netWmName, utf8, kMaxTitleWords);
    if (!utf8Name.isEmpty())
        return QString::fromUtf8(utf8Name);
    // WM_NAME is Latin-1 as STRING; other encodings (COMPOUND_TEXT) are read
    // the same way, which keeps ASCII titles right.
    return QString::fromLatin1(Property(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, kMaxTitleWords));
}

qint64 ProcessId(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t netWmPid)
{
    const QByteArray value = Property(connection, window, netWmPid, XCB_ATOM_CARDINAL, 1);
    if (value.size() < 4)
        return 0;
    std::uint32_t pid = 0;
    std::memcpy(&pid, value.constData(), sizeof pid);
    return pid;
}

// The windows bottom first, as the stacking list and the query of the tree
// give them.
QList<xcb_window_t> BottomFirst(xcb_connection_t *connection, xcb_window_t root)
{
    QList<xcb_window_t> windows;
    std::uint8_t format = 0;
    const QByteArray stacking = Property(connection, root, Atom(connection, "_NET_CLIENT_LIST_STACKING"),
                                         XCB_ATOM_WINDOW, kMaxWindows, &format);
    if (format == 32 && !stacking.isEmpty()) {
        for (qsizetype at = 0; at + 4 <= stacking.size(); at += 4) {
            xcb_window_t window = XCB_WINDOW_NONE;
            std::memcpy(&window, stacking.constData() + at, sizeof window);
            windows << window;
        }
        return windows;
    }
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return windows;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
            windows << children[i];
        std::free(attributes);
    }
    std::free(tree);
    return windows;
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
    const xcb_atom_t netWmName = Atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    const xcb_atom_t netWmPid = Atom(connection, "_NET_WM_PID");
    const QList<xcb_window_t> windows = BottomFirst(connection, screen->root);
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        result << TTopLevelWindow{*it, Title(connection, *it, netWmName, utf8), ProcessId(connection, *it, netWmPid)};
    return result;
}

} // namespace X11TopLevelWindows

namespace {

class X11TopLevelWindowList final : public TTopLevelWindowList {
public:
    QList<TTopLevelWindow> TopFirst() override { return X11TopLevelWindows::TopFirst(); }
};

} // namespace

std::unique_ptr<TTopLevelWindowList> CreateTopLevelWindowList()
{
    if (!X11TopLevelWindows::Available())
        return nullptr;
    return std::make_unique<X11TopLevelWindowList>();
}
