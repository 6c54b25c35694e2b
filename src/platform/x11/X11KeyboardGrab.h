#pragma once

#include "keyboard/KeyboardGrab.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

// The keyboard of the X desktop for the hook thread: a connection of its own
// that, while asked to, holds an active keyboard grab so that every key goes
// to this connection and to no other client, the window manager included.
//
// The grab window is the main window. A grab on any other window than the
// focused one makes X send the focused window FocusOut (mode Grab), which
// Qt turns into an application deactivation about 100 ms later; with the
// main window as grab window the focus does not move.
//
// Key events carry what a Windows low-level keyboard hook reports. The
// injected flag is never set: X delivers XTest events exactly like typed
// ones and does not say where an event came from.
//
// Not thread-safe: one thread opens it and drives it; Wake alone may come
// from any thread.
class X11KeyboardGrab final : public TKeyboardGrab {
public:
    // How long a refused grab waits before it is asked for again.
    static constexpr std::chrono::milliseconds RetryInterval{10};
    // How long Open waits for another client's grab to end.
    static constexpr std::chrono::milliseconds ProbeTimeout{1000};
    // How long a wanted grab may stay refused before the user is told: a
    // window manager's own grab lasts a moment; one that lasts longer sends
    // every key, the exit keys too, to the other program.
    static constexpr std::chrono::milliseconds RefusedNoticeAfter{1000};
    static constexpr const char *RefusedNotice = "Ein anderes Programm hält die Tastatur fest. Die Tasten gehen erst "
                                                 "wieder an Tastavox, wenn es sie freigibt.";

    // Raises std::system_error when the wake-up event cannot be created.
    X11KeyboardGrab();
    ~X11KeyboardGrab() override; // closing the connection ends any grab it holds
    X11KeyboardGrab(const X11KeyboardGrab &) = delete;
    X11KeyboardGrab &operator=(const X11KeyboardGrab &) = delete;

    // Connects to $DISPLAY, makes auto-repeat detectable (a held key repeats
    // presses without releases), checks that the grab window exists and that
    // the server grants this client a keyboard grab at all. On failure
    // ErrorCode and ErrorText say why (German).
    bool Open(quintptr grabWindow) override;
    std::uint32_t ErrorCode() const override;
    QString ErrorText() const;
    // "X-Fehler <code>: <text>"
    QString ErrorMessage() const override;

    // Takes the grab when wanted and not held, releases it when held and not
    // wanted. A refused grab (another client grabs, the window is not
    // viewable) is asked for again once RetryInterval has passed; a grab the
    // server dropped because the window was unmapped is asked for again at once.
    void Update(bool wanted) override;
    bool Grabbed() const override;
    // Milliseconds until Update wants to run again; -1 when only an event or
    // a change of the wish can change anything.
    int UpdateTimeoutMs() const;
    // Status of the last refused grab request (X GrabStatus, or the X error
    // code + 256 when the request failed); 0 when the last one succeeded.
    std::uint32_t LastGrabStatus() const;

    // RefusedNotice, once for each time a wanted grab stays refused for
    // RefusedNoticeAfter, the last time because another program grabs.
    QString TakeNotice() override;

    // Reads every event that has arrived and hands key events to sink.
    // Returns false once the connection to the server is lost.
    bool DispatchEvents(KeySink sink, void *context) override;

    // Waits for the server's next event or a Wake, at most UpdateTimeoutMs
    // and timeoutMs.
    bool Wait(int timeoutMs) override;
    void Wake() override;

    // German text for an X connection error, X error or grab status code as
    // this class reports them.
    static QString ConnectionErrorText(int code, const QString &displayName);
    static QString ProtocolErrorText(int code);
    static QString GrabStatusText(int status);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
