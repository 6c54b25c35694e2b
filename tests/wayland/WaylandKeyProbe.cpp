// A plain Qt window on the Wayland desktop that reports, one line each on
// standard output, what the compositor lets it see: its activation, every
// key event (native scan code, keysym, text), close requests (refused, so the
// window stays) and, when it asks for one, the state of a keyboard-shortcuts
// inhibitor on its surface. Lines on standard input drive it:
//   inhibit | release          ask for the inhibitor, destroy it
//   token                      ask for an xdg-activation token, as a launcher
//                              does for the program it starts (tied to the
//                              last key this window got)
//   activate TOKEN             ask to be brought to the front with a token
//   raise                      QWindow::requestActivate(), Qt's own way
//   quit
//
//   wayland-key-probe [--inhibit] TITLE
//
// Output lines:
//   ready                      the window is shown; its surface exists
//   active | inactive          the window got or lost the keyboard focus
//   press|release scan=N sym=0xN text=U+XXXX,... (or text=-) [repeat]
//   close                      the compositor asked the window to close
//   inhibitor requested | inhibitor active | inhibitor inactive | inhibitor released
//   token TOKEN | activation sent | raise requested (each once the compositor has seen it)
//   error MESSAGE

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

void Say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

QString TextCodes(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("-");
    QStringList codes;
    for (const char32_t ch : text.toUcs4())
        codes << QStringLiteral("U+") + QString::number(static_cast<uint>(ch), 16).toUpper().rightJustified(4, '0');
    return codes.join(',');
}

wl_surface *SurfaceOf(QWindow *window)
{
    auto *surface = static_cast<wl_surface *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window));
    if (surface == nullptr)
        Say("error the window has no wl_surface");
    return surface;
}

// The protocols Qt does not speak for us. Their objects live on a queue of
// their own, dispatched from the main thread: Qt's own queue and threads
// stay untouched.
class ProbeProtocols {
public:
    ProbeProtocols() = default;
    ProbeProtocols(const ProbeProtocols &) = delete;
    ProbeProtocols &operator=(const ProbeProtocols &) = delete;
    // Before Qt closes the connection, which it does with the application.
    ~ProbeProtocols()
    {
        if (inhibitor_ != nullptr)
            zwp_keyboard_shortcuts_inhibitor_v1_destroy(inhibitor_);
        if (manager_ != nullptr)
            zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(manager_);
        if (activation_ != nullptr)
            xdg_activation_v1_destroy(activation_);
        if (keyboard_ != nullptr)
            wl_keyboard_release(keyboard_);
        if (seatWrapper_ != nullptr)
            wl_proxy_wrapper_destroy(seatWrapper_);
        if (registry_ != nullptr)
            wl_registry_destroy(registry_);
        if (wrapper_ != nullptr)
            wl_proxy_wrapper_destroy(wrapper_);
        if (queue_ != nullptr)
            wl_event_queue_destroy(queue_);
    }

    bool Bind()
    {
        auto *native = QGuiApplication::platformNativeInterface();
        display_ = static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
        seat_ = static_cast<wl_seat *>(native->nativeResourceForIntegration("wl_seat"));
        if (display_ == nullptr || seat_ == nullptr)
            return false;
        queue_ = wl_display_create_queue(display_);
        wrapper_ = static_cast<wl_display *>(wl_proxy_create_wrapper(display_));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper_), queue_);
        registry_ = wl_display_get_registry(wrapper_);
        static const wl_registry_listener listener = {
            [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
                auto *self = static_cast<ProbeProtocols *>(data);
                if (std::strcmp(interface, zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) == 0)
                    self->manager_ = static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1 *>(
                        wl_registry_bind(registry, name, &zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
                else if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
                    self->activation_ = static_cast<xdg_activation_v1 *>(
                        wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
            },
            [](void *, wl_registry *, uint32_t) {}};
        wl_registry_add_listener(registry_, &listener, this);

        // A keyboard of our own on Qt's seat, only for the serials of the
        // keys: a token is granted for a recent user action.
        seatWrapper_ = static_cast<wl_seat *>(wl_proxy_create_wrapper(seat_));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(seatWrapper_), queue_);
        keyboard_ = wl_seat_get_keyboard(seatWrapper_);
        static const wl_keyboard_listener keys = {
            [](void *, wl_keyboard *, uint32_t, int32_t fd, uint32_t) { ::close(fd); },
            [](void *data, wl_keyboard *, uint32_t serial, wl_surface *, wl_array *) {
                static_cast<ProbeProtocols *>(data)->lastSerial_ = serial;
            },
            [](void *, wl_keyboard *, uint32_t, wl_surface *) {},
            [](void *data, wl_keyboard *, uint32_t serial, uint32_t, uint32_t, uint32_t) {
                static_cast<ProbeProtocols *>(data)->lastSerial_ = serial;
            },
            [](void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
            [](void *, wl_keyboard *, int32_t, int32_t) {}};
        wl_keyboard_add_listener(keyboard_, &keys, this);

        wl_display_roundtrip_queue(display_, queue_);
        return manager_ != nullptr && activation_ != nullptr;
    }

    void RequestToken(QWindow *window)
    {
        wl_surface *surface = SurfaceOf(window);
        if (surface == nullptr)
            return;
        xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(activation_);
        static const xdg_activation_token_v1_listener listener = {
            [](void *, xdg_activation_token_v1 *token, const char *text) {
                Say(QStringLiteral("token %1").arg(QString::fromUtf8(text)));
                xdg_activation_token_v1_destroy(token);
            }};
        xdg_activation_token_v1_add_listener(token, &listener, nullptr);
        xdg_activation_token_v1_set_serial(token, lastSerial_, seat_);
        xdg_activation_token_v1_set_surface(token, surface);
        xdg_activation_token_v1_commit(token);
        wl_display_flush(display_);
    }

    void Activate(QWindow *window, const QByteArray &token)
    {
        wl_surface *surface = SurfaceOf(window);
        if (surface == nullptr)
            return;
        xdg_activation_v1_activate(activation_, token.constData(), surface);
        Roundtrip();
        Say(QStringLiteral("activation sent"));
    }

    // Once the compositor has answered a later request it has dealt with
    // every earlier one.
    void Roundtrip() { wl_display_roundtrip_queue(display_, queue_); }

    void Inhibit(QWindow *window)
    {
        if (inhibitor_ != nullptr)
            return;
        wl_surface *surface = SurfaceOf(window);
        if (surface == nullptr)
            return;
        inhibitor_ = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(manager_, surface, seat_);
        static const zwp_keyboard_shortcuts_inhibitor_v1_listener listener = {
            [](void *, zwp_keyboard_shortcuts_inhibitor_v1 *) { Say("inhibitor active"); },
            [](void *, zwp_keyboard_shortcuts_inhibitor_v1 *) { Say("inhibitor inactive"); }};
        zwp_keyboard_shortcuts_inhibitor_v1_add_listener(inhibitor_, &listener, nullptr);
        wl_display_flush(display_);
        Say("inhibitor requested");
    }

    void Release()
    {
        if (inhibitor_ == nullptr)
            return;
        zwp_keyboard_shortcuts_inhibitor_v1_destroy(inhibitor_);
        inhibitor_ = nullptr;
        // Keys typed after the line below meet no inhibitor.
        Roundtrip();
        Say("inhibitor released");
    }

    // Qt reads the socket; this only runs what it queued for us.
    void Dispatch() { wl_display_dispatch_queue_pending(display_, queue_); }

private:
    wl_display *display_ = nullptr;
    wl_display *wrapper_ = nullptr;
    wl_event_queue *queue_ = nullptr;
    wl_seat *seat_ = nullptr;
    wl_registry *registry_ = nullptr;
    zwp_keyboard_shortcuts_inhibit_manager_v1 *manager_ = nullptr;
    zwp_keyboard_shortcuts_inhibitor_v1 *inhibitor_ = nullptr;
    xdg_activation_v1 *activation_ = nullptr;
    wl_seat *seatWrapper_ = nullptr;
    wl_keyboard *keyboard_ = nullptr;
    uint32_t lastSerial_ = 0;
};

class WaylandKeyProbe : public QWidget {
public:
    explicit WaylandKeyProbe(const QString &title)
    {
        setWindowTitle(title);
        setAccessibleName(title);
        setFocusPolicy(Qt::StrongFocus);
        auto *layout = new QVBoxLayout(this);
        auto *label = new QLabel(QStringLiteral("Tastenprobe %1").arg(title), this);
        layout->addWidget(label);
        resize(400, 300);
    }

protected:
    // Every key here, Tab included, before any focus handling sees it.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(e);
            Say(QStringLiteral("%1 scan=%2 sym=0x%3 text=%4%5")
                    .arg(e->type() == QEvent::KeyPress ? "press" : "release")
                    .arg(key->nativeScanCode())
                    .arg(key->nativeVirtualKey(), 0, 16)
                    .arg(TextCodes(key->text()))
                    .arg(key->isAutoRepeat() ? " repeat" : ""));
            return true;
        }
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }

    void closeEvent(QCloseEvent *e) override
    {
        Say(QStringLiteral("close"));
        e->ignore();
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool inhibitAtStart = args.removeAll(QStringLiteral("--inhibit")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: wayland-key-probe [--inhibit] TITLE\n");
        return 2;
    }
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        std::fprintf(stderr, "not on Wayland but on %s\n", qPrintable(QGuiApplication::platformName()));
        return 1;
    }

    ProbeProtocols protocols;
    if (!protocols.Bind()) {
        std::fprintf(stderr,
                     "the compositor offers no zwp_keyboard_shortcuts_inhibit_manager_v1 or xdg_activation_v1\n");
        return 1;
    }
    QTimer dispatch;
    QObject::connect(&dispatch, &QTimer::timeout, [&protocols] { protocols.Dispatch(); });
    dispatch.start(10);

    WaylandKeyProbe window(args.first());
    window.show();
    QWindow *handle = window.windowHandle();
    QObject::connect(handle, &QWindow::activeChanged,
                     [handle] { Say(handle->isActive() ? QStringLiteral("active") : QStringLiteral("inactive")); });
    if (inhibitAtStart)
        protocols.Inhibit(handle);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // The driving test is gone. exit(), not quit(): quit() first asks
            // the window to close, which it refuses.
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, static_cast<qsizetype>(n));
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "inhibit") {
                protocols.Inhibit(handle);
            } else if (line == "release") {
                protocols.Release();
            } else if (line == "token") {
                protocols.RequestToken(handle);
            } else if (line.startsWith("activate ")) {
                protocols.Activate(handle, line.mid(9));
            } else if (line == "raise") {
                handle->requestActivate();
                protocols.Roundtrip();
                Say(QStringLiteral("raise requested"));
            } else if (line == "quit") {
                QCoreApplication::exit(0);
            }
        }
    });
    QTimer::singleShot(0, [] { Say(QStringLiteral("ready")); });
    return app.exec();
}
