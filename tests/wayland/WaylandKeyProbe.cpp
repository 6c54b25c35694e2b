// A plain Qt window on the Wayland desktop that reports, one line each on
// standard output, what the compositor lets it see: its activation, every
// key event (native scan code, keysym, text), close requests (refused, so the
// window stays) and, when it asks for one, the state of a keyboard-shortcuts
// inhibitor on its surface. Lines on standard input switch the inhibitor:
// "inhibit" asks for it, "release" destroys it.
//
//   wayland-key-probe [--inhibit] TITLE
//
// Output lines:
//   ready                      the window is shown; its surface exists
//   active | inactive          the window got or lost the keyboard focus
//   press|release scan=N sym=0xN text=U+XXXX,... (or text=-) [repeat]
//   close                      the compositor asked the window to close
//   inhibitor requested | inhibitor active | inhibitor inactive | inhibitor released
//   error MESSAGE

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"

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

// The inhibitor lives on a queue of its own, dispatched from the main
// thread: Qt's own queue and threads stay untouched.
class ShortcutsInhibitor {
public:
    ShortcutsInhibitor() = default;
    ShortcutsInhibitor(const ShortcutsInhibitor &) = delete;
    ShortcutsInhibitor &operator=(const ShortcutsInhibitor &) = delete;
    // Before Qt closes the connection, which it does with the application.
    ~ShortcutsInhibitor()
    {
        if (inhibitor_ != nullptr)
            zwp_keyboard_shortcuts_inhibitor_v1_destroy(inhibitor_);
        if (manager_ != nullptr)
            zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(manager_);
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
                auto *self = static_cast<ShortcutsInhibitor *>(data);
                if (std::strcmp(interface, zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) == 0)
                    self->manager_ = static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1 *>(
                        wl_registry_bind(registry, name, &zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
            },
            [](void *, wl_registry *, uint32_t) {}};
        wl_registry_add_listener(registry_, &listener, this);
        wl_display_roundtrip_queue(display_, queue_);
        return manager_ != nullptr;
    }

    void Inhibit(QWindow *window)
    {
        if (inhibitor_ != nullptr)
            return;
        auto *surface = static_cast<wl_surface *>(
            QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window));
        if (surface == nullptr) {
            Say("error the window has no wl_surface");
            return;
        }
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
        // Once the compositor has answered a later request it has seen the
        // destruction too: keys typed after the line below meet no inhibitor.
        wl_display_roundtrip_queue(display_, queue_);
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

    ShortcutsInhibitor inhibitor;
    if (!inhibitor.Bind()) {
        std::fprintf(stderr, "the compositor offers no zwp_keyboard_shortcuts_inhibit_manager_v1\n");
        return 1;
    }
    QTimer dispatch;
    QObject::connect(&dispatch, &QTimer::timeout, [&inhibitor] { inhibitor.Dispatch(); });
    dispatch.start(10);

    WaylandKeyProbe window(args.first());
    window.show();
    QWindow *handle = window.windowHandle();
    QObject::connect(handle, &QWindow::activeChanged,
                     [handle] { Say(handle->isActive() ? QStringLiteral("active") : QStringLiteral("inactive")); });
    if (inhibitAtStart)
        inhibitor.Inhibit(handle);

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
            if (line == "inhibit")
                inhibitor.Inhibit(handle);
            else if (line == "release")
                inhibitor.Release();
            else if (line == "quit")
                QCoreApplication::exit(0);
        }
    });
    QTimer::singleShot(0, [] { Say(QStringLiteral("ready")); });
    return app.exec();
}
