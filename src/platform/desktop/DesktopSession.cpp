#include "platform/desktop/DesktopSession.h"

#include "keyboard/KeyStateSource.h"
#include "keyboard/KeyboardGrab.h"
#include "platform/wayland/WaylandForeground.h"
#include "platform/wayland/WaylandKeyState.h"
#include "platform/wayland/WaylandKeyboardGrab.h"
#include "platform/x11/X11Foreground.h"
#include "platform/x11/X11KeyState.h"
#include "platform/x11/X11KeyboardGrab.h"
#include "platform/x11/X11TopLevelWindows.h"
#include "ui/ForegroundSwitcher.h"
#include "ui/TopLevelWindows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace DesktopSession {

bool IsWayland()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() == QLatin1String("wayland");
}

} // namespace DesktopSession

std::unique_ptr<TKeyboardGrab> CreateKeyboardGrab()
{
    if (DesktopSession::IsWayland())
        return std::make_unique<WaylandKeyboardGrab>();
    return std::make_unique<X11KeyboardGrab>();
}

std::unique_ptr<TKeyStateSource> CreateSystemKeyStateSource()
{
    if (DesktopSession::IsWayland())
        return std::make_unique<WaylandKeyState>();
    return std::make_unique<X11KeyState>();
}

std::unique_ptr<TForegroundSwitcher> CreateForegroundSwitcher()
{
    // A Wayland client can neither ask which window is active nor raise
    // another's: there is no switcher, only ActivateOwnWindow.
    if (DesktopSession::IsWayland())
        return nullptr;
    return X11Foreground::CreateSwitcher();
}

bool ActivateOwnWindow(QWidget *window, int timeoutMs, const QByteArray &activationToken)
{
    if (DesktopSession::IsWayland())
        return window->windowHandle() &&
               WaylandForeground::Activate(window->windowHandle(), timeoutMs, activationToken);
    window->activateWindow();
    return QApplication::activeWindow() == window;
}

std::unique_ptr<TTopLevelWindowList> CreateTopLevelWindowList()
{
    // Wayland shows no client another's windows. XWayland would list the
    // X11 programs' windows, but ids from there could be neither activated
    // by this client nor compared with its own: none rather than half a list.
    if (DesktopSession::IsWayland())
        return nullptr;
    return X11TopLevelWindows::CreateList();
}
