#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

// One key event as a Windows low-level keyboard hook reports it.
// flags: bit 0 extended, bit 5 Alt held, bit 7 released. Bit 4 (injected)
// is never set: X delivers XTest events exactly like typed ones and does not
// say where an event came from.
struct X11KeyRecord {
    std::uint32_t vkCode = 0;
    std::uint32_t scanCode = 0;
    std::uint32_t flags = 0;
};

// The keyboard of the X desktop for the hook thread: a connection of its own
// that, while asked to, holds an active keyboard grab so that every key goes
// to this connection and to no other client, the window manager included.
//
// The grab window is the main window. A grab on any other window than the
// focused one makes X send the focused window FocusOut (mode Grab), which
// Qt turns into an application deactivation about 100 ms later; with the
// main window as grab window the focus does not move.
//
// Not thread-safe: one thread opens it and drives it.
class X11KeyboardGrab {
public:
    using KeySink = void (*)(void *context, const X11KeyRecord &record);

    // How long a refused grab waits before it is asked for again.
    static constexpr std::chrono::milliseconds RetryInterval{10};
    // How long Open waits for another client's grab to end.
    static constexpr std::chrono::milliseconds ProbeTimeout{1000};

    X11KeyboardGrab();
    ~X11KeyboardGrab(); // closing the connection ends any grab it holds
    X11KeyboardGrab(const X11KeyboardGrab &) = delete;
    X11KeyboardGrab &operator=(const X11KeyboardGrab &) = delete;

    // Connects to $DISPLAY, makes auto-repeat detectable (a held key repeats
    // presses without releases), checks that the grab window exists and that
    // the server grants this client a keyboard grab at all. On failure
    // ErrorCode and ErrorText say why (German).
    bool Open(std::uint32_t grabWindow);
    std::uint32_t ErrorCode() const;
    QString ErrorText() const;

    // Readable when events wait; poll it together with whatever wakes the
    // driving thread.
    int FileDescriptor() const;

    // Takes the grab when wanted and not held, releases it when held and not
    // wanted. A refused grab (another client grabs, the window is not
    // viewable) is asked for again once RetryInterval has passed; a grab the
    // server dropped because the window was unmapped is asked for again at once.
    void Update(bool wanted);
    bool Grabbed() const;
    // Milliseconds until Update wants to run again; -1 when only an event or
    // a change of the wish can change anything.
    int UpdateTimeoutMs() const;
    // Status of the last refused grab request (X GrabStatus, or the X error
    // code + 256 when the request failed); 0 when the last one succeeded.
    std::uint32_t LastGrabStatus() const;

    // Reads every event that has arrived and hands key events to sink.
    // Returns false once the connection to the server is lost.
    bool DispatchEvents(KeySink sink, void *context);

    // German text for an X connection error, X error or grab status code as
    // this class reports them.
    static QString ConnectionErrorText(int code, const QString &displayName);
    static QString ProtocolErrorText(int code);
    static QString GrabStatusText(int status);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
