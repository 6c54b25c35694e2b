// The low-level keyboard hook: an active X11 keyboard grab (platform/x11), or the main window's own keys with the
// Wayland compositor's shortcuts inhibited (platform/wayland).
#pragma once

#include "data/KeyStruct.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <memory>

// The desktop's keyboard as the hook thread sees it: a source of every key
// event of the desktop that, while asked to, holds the keyboard so that no
// other program and none of the system's shortcuts sees a key.
//
// The hook thread opens and drives it; only Wake may be called from any
// other thread, and from the moment the object exists.
class TKeyboardGrab {
public:
    // Receives one key event with the codes and flags a low-level keyboard
    // hook reports (vkCode, scanCode, LLKHF_* flags). Runs on the driving
    // thread, inside DispatchEvents.
    using KeySink = void (*)(void *context, const TKeyStruct &record);

    virtual ~TKeyboardGrab() = default;

    // Connects to the desktop's keyboard for the main window grabWindow and
    // makes sure the keyboard can be held at all. On failure ErrorCode and
    // ErrorMessage say why.
    virtual bool Open(quintptr grabWindow) = 0;
    // The system's code of the failure; 0 when the system reported none.
    virtual std::uint32_t ErrorCode() const = 0;
    // The failure with its code as the error box shows it after the sentence
    // that the hook could not be installed (German).
    virtual QString ErrorMessage() const = 0;

    // Takes the keyboard when wanted and not held, lets it go when held and
    // not wanted. A hold the desktop refuses or takes away is asked for
    // again by later calls; Wait returns in time for that.
    virtual void Update(bool wanted) = 0;
    virtual bool Grabbed() const = 0;

    // Hands every key event that has arrived to sink, in order. False once
    // the connection to the keyboard is lost for good.
    virtual bool DispatchEvents(KeySink sink, void *context) = 0;

    // Blocks until an event of the desktop arrives, Wake is called, Update
    // wants to run again or timeoutMs milliseconds have passed (-1: no
    // limit). A Wake that came before the call ends it at once. False when
    // waiting itself failed: the driving thread then gives up as on a lost
    // connection.
    virtual bool Wait(int timeoutMs) = 0;
    virtual void Wake() = 0;

    // Something the user is to hear once about what this keyboard cannot
    // do on this desktop (German), handed out once; empty when there is
    // nothing (more) to tell. Asked by the driving thread after
    // DispatchEvents; a keyboard that comes to know such a thing Wakes it.
    virtual QString TakeNotice() { return {}; }
};

// The desktop's own keyboard, X11 or Wayland as the application runs
// (platform/desktop). Called on the main thread. Raises std::system_error when what Wake needs
// cannot be created.
std::unique_ptr<TKeyboardGrab> CreateKeyboardGrab();
