#include "platform/wayland/WaylandForeground.h"

#include "platform/wayland/WaylandConnection.h"
#include "xdg-activation-v1-client-protocol.h"

#include <QDeadlineTimer>
#include <QString>
#include <QThread>
#include <QWindow>
#include <wayland-client.h>

namespace {

struct TokenRequest {
    QByteArray Token;
    bool Done = false;
};

void TokenDone(void *data, xdg_activation_token_v1 *, const char *token)
{
    auto *request = static_cast<TokenRequest *>(data);
    request->Token = token;
    request->Done = true;
}

const xdg_activation_token_v1_listener TokenListener = {TokenDone};

// A token for surface, asked for on a queue of its own so that waiting for
// it runs none of Qt's handlers. Empty when the compositor gave none.
QByteArray RequestToken(WaylandConnection &connection, wl_surface *surface)
{
    wl_display *display = connection.Display();
    wl_event_queue *queue = wl_display_create_queue(display);
    auto *activation = static_cast<xdg_activation_v1 *>(wl_proxy_create_wrapper(connection.Activation()));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(activation), queue);
    xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(activation);
    wl_proxy_wrapper_destroy(activation);

    TokenRequest request;
    xdg_activation_token_v1_add_listener(token, &TokenListener, &request);
    // The serial of the user's last key tells the compositor that the
    // request follows the user's own action (a second start typed there).
    if (connection.LastKeyboardSerial() != 0 && connection.Seat())
        xdg_activation_token_v1_set_serial(token, connection.LastKeyboardSerial(), connection.Seat());
    xdg_activation_token_v1_set_surface(token, surface);
    xdg_activation_token_v1_commit(token);
    // The compositor answers a commit at once.
    for (int round = 0; round < 2 && !request.Done; ++round) {
        if (wl_display_roundtrip_queue(display, queue) < 0)
            break;
    }
    xdg_activation_token_v1_destroy(token);
    wl_event_queue_destroy(queue);
    return request.Done ? request.Token : QByteArray();
}

} // namespace

namespace WaylandForeground {

bool Activate(QWindow *window, int timeoutMs)
{
    WaylandConnection *connection = WaylandConnection::Instance();
    wl_surface *surface = WaylandConnection::SurfaceOf(window);
    if (!connection || !surface)
        return false;
    if (connection->FocusSurface() == surface)
        return true;
    if (connection->Activation()) {
        const QByteArray token = RequestToken(*connection, surface);
        if (!token.isEmpty()) {
            xdg_activation_v1_activate(connection->Activation(), token.constData(), surface);
            connection->Flush();
            // The focus arrives as a keyboard enter on the default queue,
            // which only a dispatch of that queue applies.
            const QDeadlineTimer deadline(timeoutMs);
            for (;;) {
                if (wl_display_roundtrip(connection->Display()) < 0)
                    break;
                if (connection->FocusSurface() == surface)
                    return true;
                if (deadline.hasExpired())
                    break;
                QThread::msleep(2);
            }
        }
    }
    // Refused, or no activation at all: the compositor marks the window as
    // wanting attention (a blinking task bar entry, a notice).
    window->alert(0);
    return false;
}

} // namespace WaylandForeground
