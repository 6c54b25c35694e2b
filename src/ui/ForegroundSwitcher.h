#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <memory>

class QWidget;

// The desktop's idea of the active top-level window, asked of and changed
// through the window manager. Window ids are native ones (QWidget::winId()).
class TForegroundSwitcher {
public:
    virtual ~TForegroundSwitcher() = default;

    // The active top-level window; 0 when there is none or the desktop
    // cannot be asked.
    virtual quintptr ActiveWindow() = 0;
    // Asks for the window to become the active one and waits until the
    // desktop has decided, at most timeoutMs: true when it is then active.
    virtual bool Activate(quintptr window, int timeoutMs) = 0;
};

// The switcher of the desktop the application runs on; nullptr when this
// build knows no way to ask it (Qt's offscreen platform, for one), and Qt's
// own activation has to do.
std::unique_ptr<TForegroundSwitcher> CreateForegroundSwitcher();

// Where there is no switcher: asks the desktop to make window, one of the
// application's own, the active one. On Wayland through xdg-activation,
// with activationToken when a launcher gave one, answered later: where the
// compositor has not granted it timeoutMs later, the window asks for
// attention. Elsewhere Qt's own activation. True when it is the active
// window right afterwards.
bool ActivateOwnWindow(QWidget *window, int timeoutMs, const QByteArray &activationToken = {});
