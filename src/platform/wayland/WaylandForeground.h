#pragma once

#include <QByteArray>

class QWindow;

// Bringing one of the application's own windows to the front on Wayland,
// where no client may see or raise another's: the xdg-activation protocol
// asks the compositor, which grants it or not by its own rules (mutter
// grants a token made while the application has the keyboard focus, or
// tied to a recent input event). Where it is not granted, or the compositor
// knows no activation, the window asks for the user's attention instead.
namespace WaylandForeground {

// Asks the compositor to give window the keyboard focus. True only when it
// has it already: the answer comes later, with Qt's own dispatch. Where the
// window has not got the focus timeoutMs later, it asks for attention.
// launcherToken: a token the user's launcher asked for when it started a
// second instance, which the compositor grants as the user's own request;
// empty: the window asks for a token itself.
bool Activate(QWindow *window, int timeoutMs, const QByteArray &launcherToken = {});

} // namespace WaylandForeground
