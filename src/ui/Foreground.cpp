#include "ui/Foreground.h"

#include "platform/x11/X11Foreground.h"

#include <QApplication>
#include <QWidget>

namespace {

// Long enough for a busy window manager; reached only when it refuses.
constexpr int kActivationTimeoutMs = 1000;

bool IsForeground(QWidget *window)
{
    if (X11Foreground::Available())
        return X11Foreground::ActiveWindow() == static_cast<quintptr>(window->winId());
    return QApplication::activeWindow() == window;
}

// Ordinary windows and dialogs; menus, tool tips and the like are not
// brought forward.
bool IsOwnedForm(const QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet);
}

} // namespace

bool BringToForeground(QWidget *window)
{
    if (!window || !window->isWindow())
        return false;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (IsForeground(window))
        return true;
    window->raise();
    if (X11Foreground::Available())
        return X11Foreground::Activate(static_cast<quintptr>(window->winId()), kActivationTimeoutMs);
    window->activateWindow();
    return IsForeground(window);
}

void BringWindowAndOwnedForward(QWidget *window)
{
    if (!window || !window->isVisible())
        return;
    BringToForeground(window);
    // Owned windows may hang below any widget of their owner.
    const QList<QWidget *> descendants = window->findChildren<QWidget *>();
    for (QWidget *widget : descendants) {
        if (IsOwnedForm(widget) && widget->isVisible() && widget->parentWidget() &&
            widget->parentWidget()->window() == window)
            BringWindowAndOwnedForward(widget);
    }
}
