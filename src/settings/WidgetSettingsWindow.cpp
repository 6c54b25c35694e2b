#include "settings/WidgetSettingsWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QSize TWidgetSettingsWindow::WorkAreaSize() const
{
    QScreen *screen = FWindow.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

TSettingsWindowState TWidgetSettingsWindow::State() const
{
    const Qt::WindowStates state = FWindow.windowState();
    if (state & Qt::WindowMinimized)
        return TSettingsWindowState::Minimised;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return TSettingsWindowState::Maximised;
    return TSettingsWindowState::Normal;
}

QSize TWidgetSettingsWindow::RestoredSize() const
{
    if (State() == TSettingsWindowState::Normal)
        return FWindow.size();
    // Qt keeps the normal geometry from before the window was maximised or
    // minimised; it is empty if the window never was in the normal state.
    const QRect normal = FWindow.normalGeometry();
    return normal.isValid() ? normal.size() : FWindow.size();
}

// Meant for a window in the normal state (the loader sets the state after the
// sizes). On X11 a resize also takes a maximised window back to normal.
void TWidgetSettingsWindow::SetHeight(int height)
{
    FWindow.resize(FWindow.width(), height);
}

void TWidgetSettingsWindow::SetWidth(int width)
{
    FWindow.resize(width, FWindow.height());
}

void TWidgetSettingsWindow::SetState(TSettingsWindowState state)
{
    Qt::WindowStates states =
        FWindow.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (state == TSettingsWindowState::Maximised)
        states |= Qt::WindowMaximized;
    FWindow.setWindowState(states);
}
