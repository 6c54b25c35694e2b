/*
 * Holds an X keyboard grab for the hook thread on a connection of its own. Open connects, makes
 * auto-repeat detectable, selects structure and focus events on the grab window, then takes and
 * releases one probe grab. After that, Update takes or drops the grab as wished and schedules
 * retries through retryPending and retryAt, which UpdateTimeoutMs and Wait use to bound the poll.
 * DispatchEvents turns key events into records through X11KeyRecorder and marks the grab as lost
 * on an unmap or a normal focus-out. Fail stores every error for ErrorCode and ErrorText, and Wake
 * writes an eventfd so another thread can end Wait early.
 */
#include "platform/x11/X11KeyboardGrab.h"

#include "platform/x11/X11KeyMap.h"

#include <xcb/xcb.h>
// xkb.h names a struct member 'explicit', which C++ reserves.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Bit keycode % 8 of byte keycode / 8, as in a QueryKeymap reply: CapsLock, keycode 66, is bit 2
// of byte 8.
bool KeymapBit(const std::uint8_t *keys, std::uint8_t keycode)
{
    return (keys[keycode / 8] & (1u << (keycode % 8))) != 0;
}

// Empty when DISPLAY is unset; ConnectionErrorText relies on that emptiness to tell the user
// DISPLAY is missing.
QString DisplayNameFromEnvironment()
{
    const char *name = std::getenv("DISPLAY");
    return name ? QString::fromLocal8Bit(name) : QString();
}

} // namespace

struct X11KeyboardGrab::Impl {
    xcb_connection_t *connection = nullptr;
    int wakeEvent = -1; // eventfd; written by Wake, drained by Wait
    xcb_window_t root = XCB_NONE;
    xcb_window_t grabWindow = XCB_NONE;
    // Mod2 until ReadNumLockMask finds the Num Lock key under another modifier; Translate masks
    // each event's state with it.
    std::uint16_t numLockMask = XCB_MOD_MASK_2;

    // The last wish passed to Update; a lost grab is asked for again only while this is true.
    bool wanted = false;
    // Whether this connection believes it holds the grab. TryGrab sets it, and Update(false) or
    // GrabMayBeLost clears it.
    bool grabbed = false;
    // Set only while a wanted grab is missing. Update does not ask again before retryAt.
    bool retryPending = false;
    Clock::time_point retryAt{};
    // Written only by TryGrab, so it is 0 (Success) after a granted grab. Its encoding is the same
    // as Grab's return value.
    std::uint32_t lastGrabStatus = 0;
    // Since when a wanted grab has been refused without a break; whether the
    // user was told of this refusal.
    std::optional<Clock::time_point> refusedSince;
    bool refusalTold = false;
    X11KeyRecorder recorder;

    // Stays 0 until Fail records an error.
    std::uint32_t errorCode = 0;
    QString errorText;

    // Always returns false, so a caller can end with return Fail(...).
    bool Fail(std::uint32_t code, const QString &text)
    {
        errorCode = code;
        errorText = text;
        return false;
    }

    // True, with the xcb connection error and a German text naming $DISPLAY recorded, once the
    // connection has failed.
    bool ConnectionBroken()
    {
        const int error = xcb_connection_has_error(connection);
        if (error == 0)
            return false;
        Fail(static_cast<std::uint32_t>(error), ConnectionErrorText(error, DisplayNameFromEnvironment()));
        return true;
    }

    // True when the request failed, with its error recorded and freed here. A null error means the
    // request succeeded unless the connection broke, which is checked instead.
    bool RequestFailed(xcb_generic_error_t *error)
    {
        if (!error)
            return ConnectionBroken();
        const std::uint8_t code = error->error_code;
        std::free(error);
        return !Fail(code, ProtocolErrorText(code));
    }

    // Which real modifier Num Lock locks: the one whose keys include the
    // Num Lock key. Mod2 on every common keymap.
    void ReadNumLockMask()
    {
        // Without a reply the previous mask stays. The keycodes come in 8 rows of
        // keycodes_per_modifier, ordered Shift, Lock, Control, Mod1 to Mod5; the Num Lock key in
        // row 4 gives mask 1 << 4, Mod2. If it sits in several rows, the last one wins.
        xcb_get_modifier_mapping_reply_t *reply =
            xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
        if (!reply)
            return;
        const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                if (keycodes[modifier * perModifier + i] == X11Keycode::NumLock)
                    numLockMask = static_cast<std::uint16_t>(1u << modifier);
            }
        }
        std::free(reply);
    }

    // Keys held when the grab begins count as held: their presses went to
    // other clients, their releases will come here.
    void ReadHeldKeys()
    {
        // With no reply the lambda answers false for every key, so the recorder starts with
        // nothing held; std::free accepts the null pointer.
        xcb_query_keymap_reply_t *reply = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
        recorder.Restart([reply](std::uint8_t keycode) { return reply && KeymapBit(reply->keys, keycode); });
        std::free(reply);
    }

    // Returns the X GrabStatus, or 256 plus the X error code when the request failed, or plain 256
    // when there was no reply and no error. Asynchronous modes keep events flowing instead of
    // freezing the keyboard, and owner_events 0 reports every key relative to the grab window.
    std::uint32_t Grab(xcb_window_t window)
    {
        xcb_generic_error_t *error = nullptr;
        xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
            connection,
            xcb_grab_keyboard(connection, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            &error);
        if (!reply) {
            const std::uint32_t status = error ? 256u + error->error_code : 256u;
            std::free(error);
            return status;
        }
        const std::uint32_t status = reply->status;
        std::free(reply);
        return status;
    }

    // Waits for the server: once this returns, keys typed (or injected by
    // any client) go where they would go without the trainer.
    void Ungrab()
    {
        // Ungrab has no reply; the GetInputFocus round trip makes the server process it before
        // this returns.
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    void TryGrab()
    {
        // Cleared first; only a refusal sets it again.
        retryPending = false;
        const std::uint32_t status = Grab(grabWindow);
        lastGrabStatus = status;
        if (status == XCB_GRAB_STATUS_SUCCESS) {
            grabbed = true;
            EndRefusal();
            // Read again after each grant, so that a modifier mapping changed since Open is used.
            ReadNumLockMask();
            ReadHeldKeys();
        } else {
            grabbed = false;
            retryPending = true;
            retryAt = Clock::now() + RetryInterval;
            // The start of a refusal is kept across repeated refusals, so TakeNotice measures from
            // the first one.
            if (!refusedSince)
                refusedSince = Clock::now();
        }
    }

    void EndRefusal()
    {
        refusedSince.reset();
        refusalTold = false;
    }

    // Does nothing unless a grab was held. A wanted grab is asked for again at the next Update
    // rather than after RetryInterval.
    void GrabMayBeLost()
    {
        if (!grabbed)
            return;
        grabbed = false;
        if (wanted) {
            retryPending = true;
            retryAt = Clock::now();
        }
    }

    TKeyStruct Translate(const xcb_key_press_event_t *event, bool released)
    {
        // The detail field is the keycode; Num Lock counts as on when the event's modifier state
        // contains numLockMask.
        return recorder.Record(event->detail, released, (event->state & numLockMask) != 0);
    }
};

X11KeyboardGrab::X11KeyboardGrab() : d(std::make_unique<Impl>())
{
    // Non-blocking so that the drain read in Wait never blocks, even after a spurious wake-up.
    d->wakeEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->wakeEvent < 0)
        throw std::system_error(errno, std::system_category());
}

X11KeyboardGrab::~X11KeyboardGrab()
{
    // wakeEvent is always a valid descriptor here, because the constructor throws without one.
    if (d->connection)
        xcb_disconnect(d->connection);
    ::close(d->wakeEvent);
}

bool X11KeyboardGrab::Open(quintptr grabWindow)
{
    d->grabWindow = static_cast<xcb_window_t>(grabWindow);
    int screenNumber = 0;
    // screenNumber receives the screen part of $DISPLAY, which selects the root window below.
    d->connection = xcb_connect(nullptr, &screenNumber);
    if (d->ConnectionBroken())
        return false;
    xcb_connection_t *c = d->connection;

    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // Steps to the screen $DISPLAY names in the setup's list of screens.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    d->root = screens.data->root;

    const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    // The XKB version must be negotiated with UseExtension before any other XKB request is sent;
    // it is skipped when the server does not list the extension.
    xcb_xkb_use_extension_reply_t *useXkb =
        xkb && xkb->present ? xcb_xkb_use_extension_reply(
                                  c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr)
                            : nullptr;
    const bool xkbUsable = useXkb && useXkb->supported;
    std::free(useXkb);
    if (!xkbUsable) {
        // A missing reply may come from a broken connection, which is reported as such before the
        // missing-extension text.
        if (d->ConnectionBroken())
            return false;
        return d->Fail(XCB_CONN_CLOSED_EXT_NOTSUPPORTED,
                       QStringLiteral("Der X-Server bietet die Tastaturerweiterung XKB nicht an."));
    }

    // Without it the server sends a release before every repeated press, and
    // a held key would look like many separate presses.
    std::free(xcb_xkb_per_client_flags_reply(
        c,
        xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));

    xcb_generic_error_t *error = nullptr;
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, d->grabWindow), &error);
    // If RequestFailed finds no recorded error and a sound connection, the window is reported as
    // BadWindow.
    if (!attributes) {
        if (!d->RequestFailed(error))
            d->Fail(XCB_WINDOW, ProtocolErrorText(XCB_WINDOW));
        return false;
    }
    // Decides whether the probe can grab on the grab window itself.
    const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);

    // Unmapping the grab window ends the grab without telling the grabbing
    // client; these events are how the loss shows.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
    // The checked request forces a round trip, so an unknown or wrong window fails here and not
    // later.
    if (d->RequestFailed(
            xcb_request_check(c, xcb_change_window_attributes_checked(c, d->grabWindow, XCB_CW_EVENT_MASK, &mask))))
        return false;

    d->ReadNumLockMask();

    // Proves that this server grants this client a keyboard grab. Another
    // client may hold one for a moment (a window manager while its shortcut
    // key is still down), so wait a little for it to end. The main window is
    // usually not mapped yet; the root window is always viewable.
    const xcb_window_t probeWindow = viewable ? d->grabWindow : d->root;
    // Only AlreadyGrabbed and Frozen are retried, every RetryInterval until ProbeTimeout has
    // passed. Other statuses fail at once. A failed request such as 256 + 3 is reported as X error
    // 3 (BadWindow).
    const Clock::time_point giveUp = Clock::now() + ProbeTimeout;
    for (;;) {
        const std::uint32_t status = d->Grab(probeWindow);
        if (status == XCB_GRAB_STATUS_SUCCESS)
            break;
        const bool transient = status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_FROZEN;
        if (!transient || Clock::now() >= giveUp) {
            if (status >= 256) {
                if (d->ConnectionBroken())
                    return false;
                return d->Fail(status - 256, ProtocolErrorText(static_cast<int>(status - 256)));
            }
            return d->Fail(status, GrabStatusText(static_cast<int>(status)));
        }
        std::this_thread::sleep_for(RetryInterval);
    }
    // The probe grab is released at once; the real grab is taken later by Update.
    d->Ungrab();
    return !d->ConnectionBroken();
}

std::uint32_t X11KeyboardGrab::ErrorCode() const
{
    return d->errorCode;
}

QString X11KeyboardGrab::ErrorText() const
{
    return d->errorText;
}

QString X11KeyboardGrab::ErrorMessage() const
{
    // For example "X-Fehler 3: Das Fenster gibt es nicht (BadWindow)."
    return QStringLiteral("X-Fehler %1: %2").arg(d->errorCode).arg(d->errorText);
}

void X11KeyboardGrab::Update(bool wanted)
{
    d->wanted = wanted;
    // Dropping the wish also forgets any scheduled retry and any running refusal, so a later wish
    // starts a fresh notice period.
    if (!wanted) {
        d->retryPending = false;
        d->EndRefusal();
        if (d->grabbed) {
            d->grabbed = false;
            d->Ungrab();
        }
        return;
    }
    if (d->grabbed)
        return;
    // A wanted missing grab is asked for at once, unless a refusal scheduled the next try for
    // later.
    if (!d->retryPending || Clock::now() >= d->retryAt)
        d->TryGrab();
}

QString X11KeyboardGrab::TakeNotice()
{
    // A notice is given only when another program holds or freezes the keyboard; NotViewable and
    // other refusals never produce one. refusalTold limits it to once per refusal, until
    // EndRefusal.
    const bool anotherProgram =
        d->lastGrabStatus == XCB_GRAB_STATUS_ALREADY_GRABBED || d->lastGrabStatus == XCB_GRAB_STATUS_FROZEN;
    if (!d->wanted || d->grabbed || !anotherProgram || !d->refusedSince || d->refusalTold ||
        Clock::now() - *d->refusedSince < RefusedNoticeAfter)
        return {};
    d->refusalTold = true;
    return QString::fromUtf8(RefusedNotice);
}

bool X11KeyboardGrab::Grabbed() const
{
    return d->grabbed;
}

int X11KeyboardGrab::UpdateTimeoutMs() const
{
    if (!d->wanted || d->grabbed || !d->retryPending)
        return -1;
    // Rounded up so that a poll never ends before retryAt: 2.3 ms left gives 3. A past-due retry
    // gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(d->retryAt - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::uint32_t X11KeyboardGrab::LastGrabStatus() const
{
    return d->lastGrabStatus;
}

bool X11KeyboardGrab::DispatchEvents(KeySink sink, void *context)
{
    // Drains every queued event without blocking. The high bit of response_type marks SendEvent
    // events; masking it off handles them like others.
    while (xcb_generic_event_t *event = xcb_poll_for_event(d->connection)) {
        switch (event->response_type & 0x7F) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
            const TKeyStruct record = d->Translate(key, (event->response_type & 0x7F) == XCB_KEY_RELEASE);
            sink(context, record);
            break;
        }
        case XCB_UNMAP_NOTIFY:
            // Only the grab window's own unmap can end the grab.
            if (reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window == d->grabWindow)
                d->GrabMayBeLost();
            break;
        case XCB_FOCUS_OUT: {
            // Focus moving while the grab holds comes as WhileGrabbed and
            // leaves the grab alone; a focus that reverts because the window
            // stopped being viewable comes as Normal.
            const auto *focus = reinterpret_cast<const xcb_focus_out_event_t *>(event);
            if (focus->event == d->grabWindow && focus->mode == XCB_NOTIFY_MODE_NORMAL)
                d->GrabMayBeLost();
            break;
        }
        default:
            break;
        }
        std::free(event);
    }
    // Events are read until the queue is empty, then the connection state decides the result.
    return xcb_connection_has_error(d->connection) == 0;
}

bool X11KeyboardGrab::Wait(int timeoutMs)
{
    // Before Open the X descriptor is -1, which poll ignores, so only Wake can end the wait.
    pollfd fds[2] = {{d->connection ? xcb_get_file_descriptor(d->connection) : -1, POLLIN, 0},
                     {d->wakeEvent, POLLIN, 0}};
    const int retryMs = UpdateTimeoutMs();
    // -1 means no limit for poll. retryMs 4 and timeoutMs 50 wait 4 ms; with no retry pending,
    // timeoutMs alone applies.
    const int waitMs = retryMs < 0 ? timeoutMs : timeoutMs < 0 ? retryMs : std::min(retryMs, timeoutMs);
    if (::poll(fds, 2, waitMs) < 0)
        return errno == EINTR; // a signal only ends the wait early
    // Reading resets the eventfd counter to zero, so any number of Wakes since the last Wait count
    // as one and the next Wait blocks again.
    if (fds[1].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] const ssize_t read = ::read(d->wakeEvent, &count, sizeof count);
    }
    return true;
}

void X11KeyboardGrab::Wake()
{
    const std::uint64_t one = 1;
    // Fails only when the counter would overflow, and then it is signalled anyway.
    [[maybe_unused]] const ssize_t written = ::write(d->wakeEvent, &one, sizeof one);
}

QString X11KeyboardGrab::ConnectionErrorText(int code, const QString &displayName)
{
    // Maps xcb connection error codes to German text, inserting the display name where it helps;
    // unknown codes get a generic broken-connection text.
    switch (code) {
    case XCB_CONN_ERROR:
        return QStringLiteral("Keine Verbindung zum X-Server der Anzeige „%1“.").arg(displayName);
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        return QStringLiteral("Dem X-Server fehlt eine benötigte Erweiterung.");
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return QStringLiteral("Nicht genügend Arbeitsspeicher für die Verbindung zum X-Server.");
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
        return QStringLiteral("Eine Anfrage an den X-Server war zu lang.");
    case XCB_CONN_CLOSED_PARSE_ERR:
        // An unparsable empty display name means DISPLAY is not set at all.
        if (displayName.isEmpty())
            return QStringLiteral("Keine X-Anzeige angegeben (DISPLAY ist nicht gesetzt).");
        return QStringLiteral("Die X-Anzeige „%1“ ist ungültig.").arg(displayName);
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return QStringLiteral("Die X-Anzeige „%1“ hat diesen Bildschirm nicht.").arg(displayName);
    case XCB_CONN_CLOSED_FDPASSING_FAILED:
        return QStringLiteral("Die Übergabe eines Dateideskriptors an den X-Server ist fehlgeschlagen.");
    default:
        return QStringLiteral("Die Verbindung zum X-Server ist unterbrochen.");
    }
}

QString X11KeyboardGrab::ProtocolErrorText(int code)
{
    // Core X error codes get their protocol name in the text; other codes are shown as a number.
    switch (code) {
    case XCB_REQUEST:
        return QStringLiteral("Der X-Server kennt die Anfrage nicht (BadRequest).");
    case XCB_VALUE:
        return QStringLiteral("Ein Wert liegt außerhalb des erlaubten Bereichs (BadValue).");
    case XCB_WINDOW:
        return QStringLiteral("Das Fenster gibt es nicht (BadWindow).");
    case XCB_MATCH:
        return QStringLiteral("Die Anfrage passt nicht zum Fenster (BadMatch).");
    case XCB_ACCESS:
        return QStringLiteral("Der Zugriff wurde verweigert (BadAccess).");
    case XCB_ALLOC:
        return QStringLiteral("Dem X-Server fehlt Speicher (BadAlloc).");
    case XCB_IMPLEMENTATION:
        return QStringLiteral("Der X-Server kann die Anfrage nicht ausführen (BadImplementation).");
    default:
        return QStringLiteral("Der X-Server hat die Anfrage abgelehnt (Fehler %1).").arg(code);
    }
}

QString X11KeyboardGrab::GrabStatusText(int status)
{
    // Takes only real GrabStatus values; the 256 offset is undone by the callers.
    switch (status) {
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
        return QStringLiteral("Ein anderes Programm hält die Tastatur fest (AlreadyGrabbed).");
    case XCB_GRAB_STATUS_INVALID_TIME:
        return QStringLiteral(
            "Der X-Server hat die Tastatur wegen einer veralteten Zeitangabe verweigert (GrabInvalidTime).");
    case XCB_GRAB_STATUS_NOT_VIEWABLE:
        return QStringLiteral("Das Fenster für die Tastaturerfassung ist nicht sichtbar (GrabNotViewable).");
    case XCB_GRAB_STATUS_FROZEN:
        return QStringLiteral("Ein anderes Programm hat die Tastatur eingefroren (GrabFrozen).");
    default:
        return QStringLiteral("Der X-Server hat die Tastatur verweigert (Status %1).").arg(status);
    }
}
