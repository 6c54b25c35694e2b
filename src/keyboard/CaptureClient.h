#pragma once

#include "data/KeyStruct.h"

// Whoever works with the captured keys: the capture control hands every
// captured key event here, and says when capture goes on and off. All calls
// come on the main thread.
class TCaptureClient {
public:
    virtual ~TCaptureClient() = default;

    // One captured key event, with whether it is a release and whether Ctrl
    // and Alt count as held at that moment.
    virtual void CapturedKey(const TKeyStruct &keyStruct, bool released, bool ctrlHeld, bool altHeld) = 0;
    // Capture was switched on, or confirmed while already on.
    virtual void CaptureSwitchedOn() = 0;
    // Capture went off: every half-finished key state is to be forgotten.
    virtual void CaptureSwitchedOff() = 0;
};
