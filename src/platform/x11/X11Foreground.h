#pragma once

#include "ui/ForegroundSwitcher.h"

#include <QtGlobal>
#include <memory>

// Foreground switching through the window manager (EWMH), on the
// application's own X connection, so that these requests reach the server
// after the map and raise requests Qt has already queued for the window.
// Everything answers false or 0 when the application does not run on X11.
namespace X11Foreground {

bool Available();

// The window the window manager calls active (_NET_ACTIVE_WINDOW); without
// such a window manager, the top-level window that holds the input focus.
// 0 when there is none or the server cannot be asked.
quintptr ActiveWindow();

// Asks for the top-level window to become the active one and waits until the
// window manager has decided, at most timeoutMs: true when it is then the
// active window. The request is sent as a pager sends it (source indication
// 2), which window managers carry out as the user's wish instead of refusing
// it as focus stealing. Without a window manager that knows the request,
// the window is raised and given the input focus directly.
bool Activate(quintptr window, int timeoutMs);

// The switcher on these; nullptr when the application does not run on X11.
std::unique_ptr<TForegroundSwitcher> CreateSwitcher();

} // namespace X11Foreground
