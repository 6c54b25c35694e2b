#pragma once

#include "keyboard/KeyStateSource.h"

#include <memory>

// The physical key state of the X keyboard (which keys are down right now),
// as Windows virtual-key codes: what GetAsyncKeyState's high bit answers.
// Asks the server on a connection of its own, opened at the first read.
class X11KeyState final : public TKeyStateSource {
public:
    X11KeyState();
    ~X11KeyState() override;
    X11KeyState(const X11KeyState &) = delete;
    X11KeyState &operator=(const X11KeyState &) = delete;

    // One bit per virtual-key code that is down, the side-specific codes
    // and the generic Shift, Control and Menu (Alt) codes alike. Keypad keys
    // count under their Num Lock codes. False, with nothing set, when the
    // server cannot be asked.
    bool ReadKeyState(VirtualKeys &down) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
