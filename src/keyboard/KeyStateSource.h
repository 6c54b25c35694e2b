// The asynchronous key state: the X server's keymap (platform/x11) or the Wayland seat's keyboard (platform/wayland).
#pragma once

#include <bitset>
#include <memory>

// Where the physical state of the keyboard comes from: which keys are down
// right now, as Windows virtual-key codes (side-specific and generic Shift,
// Control and Menu codes alike), the way GetAsyncKeyState's high bit tells.
class TKeyStateSource {
public:
    using VirtualKeys = std::bitset<256>;

    virtual ~TKeyStateSource() = default;
    // False, with nothing down, when the state cannot be read.
    virtual bool ReadKeyState(VirtualKeys &down) = 0;
};

// The desktop's own keyboard, X11 or Wayland as the application runs
// (platform/desktop). Main thread.
std::unique_ptr<TKeyStateSource> CreateSystemKeyStateSource();
