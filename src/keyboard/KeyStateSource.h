// The asynchronous key state: here the X server's keymap (platform/x11).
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

// The desktop's own keyboard; which one is chosen at build time.
std::unique_ptr<TKeyStateSource> CreateSystemKeyStateSource();
