#pragma once

#include "relay/TopLevelWindows.h"

#include <QList>

// The top-level windows of the X display, read on the application's own X
// connection: the window manager's stacking list (_NET_CLIENT_LIST_STACKING)
// or, without a window manager that keeps one, the root window's children;
// titles from _NET_WM_NAME, else WM_NAME. Empty when the application does
// not run on X11.
namespace X11TopLevelWindows {

bool Available();
QList<TTopLevelWindow> TopFirst();

} // namespace X11TopLevelWindows
