#include "keyboard/MenuAltGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

bool IsAltKey(QEvent *event)
{
    return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Alt;
}

} // namespace

bool TMenuAltGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Comes for every key press straight from the desktop, before any
        // bridge holds the press back; first to the window.
        if (watched->isWindowType() && event->spontaneous() && IsAltKey(event)) {
            FAltDown = true;
            FStaleAltPress = false;
        }
        break;
    case QEvent::KeyRelease:
        if (watched->isWindowType() && IsAltKey(event))
            FAltDown = false;
        break;
    case QEvent::Show:
        if (qobject_cast<QMenu *>(watched))
            FStaleAltPress = FAltDown;
        break;
    case QEvent::KeyPress:
        if (!watched->isWindowType() || !IsAltKey(event) || !FStaleAltPress)
            break;
        FStaleAltPress = false;
        if (qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            return true;
        break;
    default:
        break;
    }
    return false;
}
