#pragma once

#include "keyboard/KeyStateSource.h"

// The physical keyboard as a test scripts it: the keys set in Down are held.
// Reads counts how often the window looked, so that a test can wait until a
// polling timer has seen the state it set.
struct KeyboardScript {
    TKeyStateSource::VirtualKeys Down;
    int Reads = 0;
};

class ScriptedKeyState final : public TKeyStateSource {
public:
    explicit ScriptedKeyState(KeyboardScript &script) : FScript(script) {}

    bool ReadKeyState(VirtualKeys &down) override
    {
        ++FScript.Reads;
        down = FScript.Down;
        return true;
    }

private:
    KeyboardScript &FScript;
};
