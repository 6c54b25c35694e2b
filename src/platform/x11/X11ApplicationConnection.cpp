/*
 * Returns Qt's own xcb connection when the running QGuiApplication uses the xcb platform and that
 * connection reports no error; otherwise nullptr.
 */
#include "platform/x11/X11ApplicationConnection.h"

#include <QGuiApplication>

xcb_connection_t *X11ApplicationConnection()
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
