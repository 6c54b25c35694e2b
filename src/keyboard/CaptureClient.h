#pragma once

#include "data/KeyStruct.h"
#include "keyboard/KeyboardReleasedEvent.h"

#include <QString>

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
    // The hook thread let the keyboard go on its own while a mode ran: the
    // main thread did not answer in time, the key queue was full, or an exit
    // gesture was not taken. CaptureSwitchedOff has come just before, and
    // every key of the ended capture period has been dropped. Capture stays
    // off until the mode stops or another starts; the client is to end the
    // mode as the user would (with its stop announcement), or close the
    // program when release.Gesture is Close.
    virtual void KeyboardReleased(const TKeyboardRelease &release) { static_cast<void>(release); }
    // The desktop's keyboard says, once, what it cannot do here (German):
    // the user is to hear it. May come at any time, with or without a mode.
    virtual void KeyboardNotice(const QString &text) { static_cast<void>(text); }
};
