#pragma once

// Another program on the same X desktop: a window of its own that selects
// key events, a passive grab on the root window the way a window manager
// takes its shortcuts, and an active-grab probe. What it receives shows
// whether the trainer's capture really keeps keys from everyone else.

#include <QString>
#include <cstdint>
#include <vector>
#include <xcb/xcb.h>

struct TReceivedKey {
    bool released = false;
    std::uint8_t keycode = 0;
    xcb_window_t window = XCB_NONE; // the window the event was reported on

    bool operator==(const TReceivedKey &) const = default;
};

class TSecondClient {
public:
    TSecondClient();
    ~TSecondClient();
    TSecondClient(const TSecondClient &) = delete;
    TSecondClient &operator=(const TSecondClient &) = delete;

    // Connects, creates and maps its window (asking for WM_DELETE_WINDOW),
    // and waits until the window manager shows it. Empty string: success.
    QString Open(const char *title = "Zweites Programm");

    xcb_window_t Window() const { return FWindow; }
    xcb_window_t Root() const { return FRoot; }

    // Asks the window manager to activate the window and waits until it has
    // the input focus.
    bool Activate();
    // A passive grab on the root window; false when the server refuses it
    // (another client, such as the window manager, holds the same one).
    bool GrabKeyOnRoot(std::uint8_t keycode, std::uint16_t modifiers);
    void UngrabKeyOnRoot(std::uint8_t keycode, std::uint16_t modifiers);
    // Grab status of an active keyboard grab (released again at once):
    // XCB_GRAB_STATUS_SUCCESS when no other client holds the keyboard.
    std::uint8_t ProbeKeyboardGrab();
    // Holds an active keyboard grab until UngrabKeyboard.
    std::uint8_t GrabKeyboard();
    void UngrabKeyboard();

    // Round trip: every event the server produced before is now queued here.
    void Sync();
    // Key events received since the last call, in order.
    std::vector<TReceivedKey> TakeKeys();
    // Whether the window manager asked the window to close since the last call.
    bool TakeDeleteRequest();
    // The window manager's idea of the active window (_NET_ACTIVE_WINDOW).
    xcb_window_t ActiveWindow();
    // Whether a window manager runs (_NET_SUPPORTING_WM_CHECK on the root).
    bool WindowManagerRuns();
    // Where a point inside the window lies on the screen.
    bool ScreenPoint(int &x, int &y);
    bool Broken() const;

private:
    xcb_atom_t Atom(const char *name);
    void Drain();
    bool WaitForEvent(std::uint8_t type, int timeoutMs);

    xcb_connection_t *FConnection = nullptr;
    xcb_window_t FRoot = XCB_NONE;
    xcb_window_t FWindow = XCB_NONE;
    xcb_atom_t FWmProtocols = XCB_NONE;
    xcb_atom_t FWmDeleteWindow = XCB_NONE;
    std::vector<TReceivedKey> FKeys;
    bool FDeleteRequested = false;
    bool FFocused = false;
    bool FMapped = false;
};
