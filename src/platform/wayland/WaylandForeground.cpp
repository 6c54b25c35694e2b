#include "platform/wayland/WaylandForeground.h"

#include "platform/wayland/WaylandConnection.h"
#include "xdg-activation-v1-client-protocol.h"

#include <QGuiApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWindow>
#include <wayland-client.h>

namespace {

// The compositor answers a token request at once; a bring-to-front runs on
// the main thread, so a compositor that does not is not waited for long.
constexpr int kTokenTimeoutMs = 200;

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

// A token asked for by surface, on a queue of its own so that waiting for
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
    if (connection.LastKeySerial() != 0 && connection.Seat())
        xdg_activation_token_v1_set_serial(token, connection.LastKeySerial(), connection.Seat());
    xdg_activation_token_v1_set_surface(token, surface);
    xdg_activation_token_v1_commit(token);
    // The compositor answers a commit at once.
    for (int round = 0; round < 2 && !request.Done; ++round) {
        if (!WaylandConnection::RoundtripWithin(display, queue, kTokenTimeoutMs))
            break;
    }
    xdg_activation_token_v1_destroy(token);
    wl_event_queue_destroy(queue);
    return request.Done ? request.Token : QByteArray();
}

} // namespace

namespace WaylandForeground {

bool Activate(QWindow *window, int timeoutMs, const QByteArray &launcherToken)
{
    WaylandConnection *connection = WaylandConnection::Instance();
    wl_surface *surface = WaylandConnection::SurfaceOf(window);
    if (!connection || !surface)
        return false;
    // The compositor's "activated" state of the window, as Qt keeps it; the
    // keyboard focus follows it a moment later.
    if (window->isActive())
        return true;
    // A launcher's token stands for the user's click or key there. Without
    // one, the compositor grants a token asked for by the surface that has the
    // keyboard focus with the serial of the user's last key: one of this
    // application's windows, if any has the focus (a second start from the
    // trainer's own help, say), else the window itself, whose request the
    // compositor turns into a request for attention.
    QByteArray token;
    if (connection->Activation() && !launcherToken.isEmpty()) {
        token = launcherToken;
    } else if (connection->Activation()) {
        QWindow *focus = QGuiApplication::focusWindow();
        wl_surface *requester = focus ? WaylandConnection::SurfaceOf(focus) : nullptr;
        token = RequestToken(*connection, requester ? requester : surface);
    }
    if (!token.isEmpty()) {
        xdg_activation_v1_activate(connection->Activation(), token.constData(), surface);
        connection->Flush();
    }
    // The compositor's answer is the window's activated state, which comes
    // with Qt's own dispatch; waiting here would have to dispatch Qt's queue inside
    // whatever the caller does. So the window is looked at once the time is
    // up: refused, or no activation at all, it asks for attention (a
    // blinking task bar entry, a notice).
    QPointer<QWindow> asked(window);
    QTimer::singleShot(token.isEmpty() ? 0 : timeoutMs, window, [asked] {
        if (!asked || !asked->isVisible() || asked->isActive())
            return;
        asked->alert(0);
    });
    return false;
}

} // namespace WaylandForeground
