#include "ui/Foreground.h"

#include "ui/ForegroundSwitcher.h"

#include <QApplication>
#include <QWidget>
#include <memory>

namespace {

// Reached only when the window manager refuses or is slow; the main thread
// waits here (a relayed bring-to-front, once per window), so never long. A
// late answer still brings the window forward; only the result says no.
constexpr int kActivationTimeoutMs = 200;

bool IsForeground(QWidget *window, TForegroundSwitcher *desktop)
{
    if (desktop)
        return desktop->ActiveWindow() == static_cast<quintptr>(window->winId());
    return QApplication::activeWindow() == window;
}

// Ordinary windows and dialogs; menus, tool tips and the like are not
// brought forward.
bool IsOwnedForm(const QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet);
}

void CollectWindowAndOwned(QWidget *window, QList<QWidget *> &windows)
{
    windows.append(window);
    // Owned windows may hang below any widget of their owner.
    const QList<QWidget *> descendants = window->findChildren<QWidget *>();
    for (QWidget *widget : descendants) {
        if (IsOwnedForm(widget) && widget->isVisible() && widget->parentWidget() &&
            widget->parentWidget()->window() == window)
            CollectWindowAndOwned(widget, windows);
    }
}

} // namespace

bool BringToForeground(QWidget *window, const QByteArray &activationToken)
{
    if (!window || !window->isWindow())
        return false;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    const std::unique_ptr<TForegroundSwitcher> desktop = CreateForegroundSwitcher();
    if (IsForeground(window, desktop.get()))
        return true;
    window->raise();
    if (desktop)
        return desktop->Activate(static_cast<quintptr>(window->winId()), kActivationTimeoutMs);
    return ActivateOwnWindow(window, kActivationTimeoutMs, activationToken);
}

void BringWindowAndOwnedForward(QWidget *window, const QByteArray &activationToken)
{
    if (!window || !window->isVisible())
        return;
    QList<QWidget *> windows;
    CollectWindowAndOwned(window, windows);
    for (qsizetype i = 0; i < windows.size(); ++i)
        BringToForeground(windows[i], i + 1 == windows.size() ? activationToken : QByteArray());
}
