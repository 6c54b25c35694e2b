#pragma once

#include "ui/TopLevelWindows.h"

#include <memory>

// The client windows the window manager keeps (_NET_CLIENT_LIST_STACKING),
// with their titles (_NET_WM_NAME, else WM_NAME), on the application's own
// X connection. Without such a window manager: the mapped children of the
// root window. Empty when the application does not run on X11.
namespace X11TopLevelWindows {

bool Available();
QList<TTopLevelWindow> TopFirst();
// The list on these; nullptr when the application does not run on X11.
std::unique_ptr<TTopLevelWindowList> CreateList();

} // namespace X11TopLevelWindows
