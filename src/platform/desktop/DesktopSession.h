#pragma once

// Which desktop the application runs on, as the factories of the keyboard
// grab, the key state, the foreground switcher and the window list decide
// it: Wayland when Qt runs on its "wayland" platform (a Wayland session
// whose compositor Qt could reach; without one Qt falls back to xcb), X11
// otherwise.
namespace DesktopSession {

bool IsWayland();

} // namespace DesktopSession
