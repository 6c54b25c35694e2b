// BringToForeground: the window manager's active window (EWMH on X11), xdg-activation on Wayland, Qt's own activation
// elsewhere.
#pragma once

#include <QByteArray>

class QWidget;

// Brings a top-level window to the front: restores it when minimised,
// raises it and asks the window manager to make it the active window. True
// when it is the active window afterwards. Never fails loudly.
// activationToken: a Wayland compositor's xdg-activation token that a
// launcher gave for this (empty: none); ignored on X11.
bool BringToForeground(QWidget *window, const QByteArray &activationToken = {});

// Brings the window forward, then every visible window it owns, depth first,
// so that the last one (an open modal dialog) ends on top. A token is good
// for one activation: the last window gets it.
void BringWindowAndOwnedForward(QWidget *window, const QByteArray &activationToken = {});
