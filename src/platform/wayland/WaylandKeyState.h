#pragma once

#include "keyboard/KeyStateSource.h"

// The keys held on a Wayland desktop, as Windows virtual-key codes: what
// the compositor has told the seat's keyboard of this layer (keys down when
// the focus came, and every change since). A Wayland client learns nothing
// of the keyboard while another client has the focus: then nothing counts
// as down. Main thread.
class WaylandKeyState final : public TKeyStateSource {
public:
    // False, with nothing set, when the application does not run on Wayland
    // or the seat has no keyboard.
    bool ReadKeyState(VirtualKeys &down) override;
};
