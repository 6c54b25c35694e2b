#pragma once

#include <QObject>

// Keeps a menu open that an Alt shortcut (Alt+E) has just opened. While a
// screen reader listens for keys, Qt's accessibility bridge holds each key
// press back until the screen reader has said whether it takes it, and
// delivers it afterwards, while the shortcut opens its menu at once. On a
// busy machine the Alt press that began the shortcut then reaches the menu
// after it opened, and an Alt press closes a Qt menu: the user hears the
// menu open and close again. This application event filter drops that Alt
// press; an Alt pressed anew while the menu is open still closes it.
class TMenuAltGuard : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Alt went down (its shortcut check came from the desktop) and has not
    // been released since.
    bool FAltDown = false;
    // The Alt that was down when the open menu opened: its press is still
    // to be delivered.
    bool FStaleAltPress = false;
};
