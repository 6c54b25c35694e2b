#include "platform/wayland/WaylandKeyboardGrab.h"

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/x11/X11KeyMap.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>
#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>
#include <utility>

struct WaylandKeyboardGrab::Shared {
    int wakeEvent = -1;     // eventfd; written by Wake, drained by Wait
    bool connected = false; // set on the main thread before the driving thread starts
    std::atomic<bool> wanted{false};
    std::atomic<quintptr> grabWindow{0};
    std::mutex lock;
    std::deque<TKeyStruct> keys;  // under lock
    QString notice;               // under lock
    bool refusalReported = false; // main thread

    void Wake()
    {
        const std::uint64_t one = 1;
        // Fails only when the counter would overflow, and then it is signalled anyway.
        [[maybe_unused]] const ssize_t written = ::write(wakeEvent, &one, sizeof one);
    }
};

// The main thread's part: the event filter that takes the window's keys
// and the shortcuts inhibitor of the window's surface.
class WaylandKeyboardGrab::WindowKeys final : public QObject {
public:
    WindowKeys(WaylandKeyboardGrab &grab, Shared &shared) : FGrab(grab), FShared(shared)
    {
        FConnection = WaylandConnection::Instance();
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
    }

    ~WindowKeys() override
    {
        ReleaseInhibitor();
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }

    bool Connected() const { return FConnection != nullptr; }

    // Follows the wish of the driving thread.
    void Apply()
    {
        const bool wanted = FShared.wanted.load(std::memory_order_acquire);
        // Qt asks whether the focus widget takes text only when told to; the
        // filter answers no while the window's keys are taken.
        if (QGuiApplication::inputMethod() && wanted != FApplied)
            QGuiApplication::inputMethod()->update(Qt::ImEnabled);
        if (!wanted) {
            FApplied = false;
            ReleaseInhibitor();
            return;
        }
        if (!FApplied) {
            FApplied = true;
            // Keys that went down before the window had the focus were not
            // seen here; the compositor told the seat's own keyboard.
            if (FConnection && FConnection->HasKeyboard())
                FRecorder.Restart([this](std::uint8_t keycode) { return FConnection->KeysDown().test(keycode); });
        }
        FindWindow();
        HoldInhibitor();
    }

    bool Key(std::uint32_t xkbKeycode, bool released, bool autoRepeat)
    {
        if (xkbKeycode == 0 || xkbKeycode > 255)
            return false;
        // A held key repeats on the client side: Qt sends a release and a
        // press for each repetition. Windows reports repeated presses only.
        if (autoRepeat && released)
            return FShared.wanted.load(std::memory_order_acquire);
        const bool numLock = FConnection && FConnection->NumLockOn();
        const TKeyStruct record = FRecorder.Record(static_cast<std::uint8_t>(xkbKeycode), released, numLock);
        if (!FShared.wanted.load(std::memory_order_acquire))
            return false;
        {
            const std::lock_guard<std::mutex> lock(FShared.lock);
            FShared.keys.push_back(record);
        }
        FShared.Wake();
        return true;
    }

    bool InhibitorHeld() const { return FInhibitor != nullptr; }
    bool InhibitorActive() const { return FInhibitor && FActive; }

    void InhibitorActiveChanged(bool active)
    {
        FActive = active;
        // Sent only when the compositor gives its shortcuts back while the
        // surface keeps the focus: the user refused, or took them back.
        if (!active)
            FGrab.ShortcutsRefused();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Qt hands a key to the window first, and the window to the
            // focus widget; taken at the window, no widget sees it.
            if (!watched->isWindowType() || !event->spontaneous())
                break;
            const auto *key = static_cast<const QKeyEvent *>(event);
            return Key(key->nativeScanCode(), event->type() == QEvent::KeyRelease, key->isAutoRepeat());
        }
        case QEvent::InputMethodQuery: {
            // A focus widget that takes text (the read-only log view does, for
            // selecting) lets Qt's compose input method swallow the presses
            // of dead keys (^, ´ on a German keyboard) and of the key after
            // them before any filter sees them: the widget takes no text
            // while the keys are taken.
            auto *query = static_cast<QInputMethodQueryEvent *>(event);
            if (FAnsweringQuery || !(query->queries() & Qt::ImEnabled) ||
                !FShared.wanted.load(std::memory_order_acquire))
                break;
            FAnsweringQuery = true;
            QCoreApplication::sendEvent(watched, event);
            FAnsweringQuery = false;
            query->setValue(Qt::ImEnabled, false);
            return true;
        }
        case QEvent::ShortcutOverride:
            // Accepted, it tells Qt's shortcut map that the focus widget
            // wants the key itself: no shortcut or menu fires.
            if (FShared.wanted.load(std::memory_order_acquire)) {
                event->accept();
                return true;
            }
            break;
        case QEvent::Hide:
            // Qt destroys the surface with the hidden window; a surface made
            // later may even get the same address.
            if (watched == FWindow)
                ReleaseInhibitor();
            break;
        case QEvent::Show:
        case QEvent::Expose:
        case QEvent::FocusIn:
            if (watched == FWindow && FApplied)
                HoldInhibitor();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void FindWindow()
    {
        const quintptr id = FShared.grabWindow.load(std::memory_order_acquire);
        // Every Qt window has the same id on Wayland: the main window is the
        // one with the focus, since capture asks for that.
        QWindow *focus = QGuiApplication::focusWindow();
        if (focus && focus->handle() && focus->winId() == id) {
            FWindow = focus;
            return;
        }
        if (FWindow)
            return;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->handle() && window->winId() == id && window->isVisible()) {
                FWindow = window;
                return;
            }
        }
    }

    void HoldInhibitor()
    {
        if (!FShared.wanted.load(std::memory_order_acquire))
            return;
        wl_surface *surface = WaylandConnection::SurfaceOf(FWindow);
        if (FInhibitor && FInhibitedSurface != surface)
            ReleaseInhibitor();
        if (FInhibitor || !surface)
            return;
        if (!FConnection || !FConnection->ShortcutsInhibitManager() || !FConnection->Seat()) {
            FGrab.ShortcutsRefused();
            return;
        }
        FInhibitor = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(FConnection->ShortcutsInhibitManager(),
                                                                                 surface, FConnection->Seat());
        FInhibitedSurface = surface;
        FActive = false;
        zwp_keyboard_shortcuts_inhibitor_v1_add_listener(FInhibitor, &InhibitorListener, this);
        FConnection->Flush();
    }

    void ReleaseInhibitor()
    {
        if (!FInhibitor)
            return;
        zwp_keyboard_shortcuts_inhibitor_v1_destroy(FInhibitor);
        FInhibitor = nullptr;
        FInhibitedSurface = nullptr;
        FActive = false;
        // The desktop's shortcuts work again the moment capture is off.
        FConnection->Flush();
    }

    static void Active(void *data, zwp_keyboard_shortcuts_inhibitor_v1 *)
    {
        static_cast<WindowKeys *>(data)->InhibitorActiveChanged(true);
    }
    static void Inactive(void *data, zwp_keyboard_shortcuts_inhibitor_v1 *)
    {
        static_cast<WindowKeys *>(data)->InhibitorActiveChanged(false);
    }
    static constexpr zwp_keyboard_shortcuts_inhibitor_v1_listener InhibitorListener = {Active, Inactive};

    WaylandKeyboardGrab &FGrab;
    Shared &FShared;
    WaylandConnection *FConnection = nullptr;
    QPointer<QWindow> FWindow;
    zwp_keyboard_shortcuts_inhibitor_v1 *FInhibitor = nullptr;
    wl_surface *FInhibitedSurface = nullptr;
    bool FActive = false;
    bool FApplied = false; // the wish as last applied
    bool FAnsweringQuery = false;
    X11KeyRecorder FRecorder;
};

QString WaylandKeyboardGrab::RefusalNotice()
{
    return QStringLiteral("Desktop-Kurztasten können auf diesem Desktop nicht geübt werden.");
}

WaylandKeyboardGrab::WaylandKeyboardGrab() : d(std::make_shared<Shared>())
{
    d->wakeEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->wakeEvent < 0)
        throw std::system_error(errno, std::system_category());
    FWindowKeys = std::make_unique<WindowKeys>(*this, *d);
    d->connected = FWindowKeys->Connected();
}

WaylandKeyboardGrab::~WaylandKeyboardGrab()
{
    FWindowKeys.reset();
    ::close(d->wakeEvent);
}

bool WaylandKeyboardGrab::Open(quintptr grabWindow)
{
    d->grabWindow.store(grabWindow, std::memory_order_release);
    return d->connected;
}

std::uint32_t WaylandKeyboardGrab::ErrorCode() const
{
    return 0;
}

QString WaylandKeyboardGrab::ErrorMessage() const
{
    return QStringLiteral("Wayland-Fehler: Keine Verbindung zum Wayland-Compositor.");
}

void WaylandKeyboardGrab::Update(bool wanted)
{
    if (d->wanted.exchange(wanted, std::memory_order_acq_rel) == wanted)
        return;
    WindowKeys *keys = FWindowKeys.get();
    QMetaObject::invokeMethod(
        keys, [keys] { keys->Apply(); }, Qt::QueuedConnection);
}

bool WaylandKeyboardGrab::Grabbed() const
{
    return d->wanted.load(std::memory_order_acquire);
}

bool WaylandKeyboardGrab::DispatchEvents(KeySink sink, void *context)
{
    std::deque<TKeyStruct> keys;
    {
        const std::lock_guard<std::mutex> lock(d->lock);
        keys.swap(d->keys);
    }
    for (const TKeyStruct &record : keys)
        sink(context, record);
    return true;
}

bool WaylandKeyboardGrab::Wait(int timeoutMs)
{
    pollfd fd = {d->wakeEvent, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) < 0)
        return errno == EINTR; // a signal only ends the wait early
    if (fd.revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] const ssize_t read = ::read(d->wakeEvent, &count, sizeof count);
    }
    return true;
}

void WaylandKeyboardGrab::Wake()
{
    d->Wake();
}

QString WaylandKeyboardGrab::TakeNotice()
{
    const std::lock_guard<std::mutex> lock(d->lock);
    return std::exchange(d->notice, QString());
}

bool WaylandKeyboardGrab::WindowKey(std::uint32_t xkbKeycode, bool released, bool autoRepeat)
{
    return FWindowKeys->Key(xkbKeycode, released, autoRepeat);
}

void WaylandKeyboardGrab::ShortcutsRefused()
{
    if (d->refusalReported)
        return;
    d->refusalReported = true;
    qInfo("%s", qUtf8Printable(RefusalNotice()));
    {
        const std::lock_guard<std::mutex> lock(d->lock);
        d->notice = RefusalNotice();
    }
    d->Wake();
}

bool WaylandKeyboardGrab::InhibitorHeld() const
{
    return FWindowKeys->InhibitorHeld();
}

bool WaylandKeyboardGrab::InhibitorActive() const
{
    return FWindowKeys->InhibitorActive();
}
