/*
 * Plays a second X client for the tests, on its own xcb connection, so they can check what other
 * programs still receive while the keyboard is captured. Open must run first: it connects, interns
 * the two WM atoms, and creates and maps a window that selects key, focus and structure events.
 * Server events wait in the connection until Drain moves them into FKeys and the flags. Sync,
 * TakeKeys and TakeDeleteRequest do a round trip first, so each call sees everything the server
 * produced before it. The grab calls and queries go straight to the server on the same connection,
 * and the destructor's disconnect makes the server drop this client's grabs and window.
 */
#include "SecondClient.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// The field initialisers leave FConnection null, so nothing talks to the server until Open.
TSecondClient::TSecondClient() = default;

TSecondClient::~TSecondClient()
{
    // After a failed Open the connection object still exists and is released here too.
    if (FConnection)
        xcb_disconnect(FConnection);
}

xcb_atom_t TSecondClient::Atom(const char *name)
{
    // Only-if-exists is 0, so the server creates the atom when it is missing; the call blocks
    // until the reply arrives.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        FConnection, xcb_intern_atom(FConnection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    // A failed request gives no reply, so the atom is XCB_NONE; freeing the null reply does
    // nothing.
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

QString TSecondClient::Open(const char *title)
{
    const char *display = std::getenv("DISPLAY");
    // xcb_connect(nullptr) reads DISPLAY itself, so an unset or empty value is caught here with a
    // clearer message.
    if (!display || !*display)
        return QStringLiteral("DISPLAY is not set");
    FConnection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(FConnection))
        return QStringLiteral("cannot connect to DISPLAY=%1").arg(QString::fromLocal8Bit(display));
    // Always takes the first screen of the setup, not the screen number the connection was opened
    // for.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    FRoot = screen->root;
    FWmProtocols = Atom("WM_PROTOCOLS");
    FWmDeleteWindow = Atom("WM_DELETE_WINDOW");

    FWindow = xcb_generate_id(FConnection);
    // The values follow the mask's bit order, back pixel before event mask. Structure-notify
    // brings the MapNotify and UnmapNotify events that set FMapped.
    const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                                             XCB_EVENT_MASK_FOCUS_CHANGE |
                                                             XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, FRoot, 600, 100, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(std::strlen(title)), title);
    // Lists WM_DELETE_WINDOW as the only protocol, so a window manager asks to close by client
    // message, which Drain records.
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FWindow, FWmProtocols, XCB_ATOM_ATOM, 32, 1,
                        &FWmDeleteWindow);
    xcb_map_window(FConnection, FWindow);
    // The requests must reach the server before waiting, or the map never happens.
    xcb_flush(FConnection);
    // Under a window manager the map request is redirected, so MapNotify arrives only once the
    // manager has actually shown the window.
    if (!WaitForEvent(XCB_MAP_NOTIFY, 5000))
        return QStringLiteral("the second client's window was not mapped within 5 s");
    return QString();
}

bool TSecondClient::Activate()
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = FWindow;
    message.type = Atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // from a pager: the window manager obeys without focus-stealing rules
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the root with the substructure masks so that the client holding SubstructureRedirect
    // on the root, the window manager, receives it.
    xcb_send_event(FConnection, 0, FRoot, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(FConnection);
    // Polls every 5 ms for up to 5 s, and succeeds only when both the server's input focus and the
    // manager's active-window property name this window.
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < giveUp) {
        xcb_get_input_focus_reply_t *focus =
            xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr);
        const bool mine = focus && focus->focus == FWindow;
        std::free(focus);
        if (mine && ActiveWindow() == FWindow)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool TSecondClient::GrabKeyOnRoot(std::uint8_t keycode, std::uint16_t modifiers)
{
    // The checked request plus xcb_request_check is a round trip, so a server error for a grab
    // another client already holds comes back here rather than through the event queue.
    xcb_generic_error_t *error =
        xcb_request_check(FConnection, xcb_grab_key_checked(FConnection, 1, FRoot, modifiers, keycode,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

void TSecondClient::UngrabKeyOnRoot(std::uint8_t keycode, std::uint16_t modifiers)
{
    xcb_ungrab_key(FConnection, keycode, FRoot, modifiers);
    // The unchecked ungrab has taken effect once Sync's round trip returns.
    Sync();
}

std::uint8_t TSecondClient::GrabKeyboard()
{
    xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
        FConnection,
        xcb_grab_keyboard(FConnection, 0, FWindow, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    // 0xFF stands for "no reply", for instance on a broken connection, and lies outside the grab
    // status values.
    const std::uint8_t status = reply ? reply->status : 0xFF;
    std::free(reply);
    return status;
}

void TSecondClient::UngrabKeyboard()
{
    xcb_ungrab_keyboard(FConnection, XCB_CURRENT_TIME);
    Sync();
}

std::uint8_t TSecondClient::ProbeKeyboardGrab()
{
    // Any status other than success, such as ALREADY_GRABBED, is returned unchanged. A successful
    // probe grab is released at once so the probe itself does not keep the keyboard from the
    // process under test.
    const std::uint8_t status = GrabKeyboard();
    if (status == XCB_GRAB_STATUS_SUCCESS)
        UngrabKeyboard();
    return status;
}

void TSecondClient::Sync()
{
    // The focus request's reply comes only after every event the server produced before it, so
    // Drain then finds all of them queued.
    std::free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
    Drain();
}

void TSecondClient::Drain()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(FConnection)) {
        // Masking off 0x80 drops the sent-event bit, so events delivered by xcb_send_event, such
        // as the manager's close request, match the same cases.
        switch (event->response_type & 0x7F) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
            // Release events share the press layout, so detail is the keycode and event is the
            // window the event was reported on.
            FKeys.push_back({(event->response_type & 0x7F) == XCB_KEY_RELEASE, key->detail, key->event});
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            // Other client messages are ignored.
            if (message->type == FWmProtocols && message->data.data32[0] == FWmDeleteWindow)
                FDeleteRequested = true;
            break;
        }
        case XCB_FOCUS_IN:
            FFocused = true;
            break;
        case XCB_FOCUS_OUT:
            FFocused = false;
            break;
        case XCB_MAP_NOTIFY:
            FMapped = true;
            break;
        case XCB_UNMAP_NOTIFY:
            FMapped = false;
            break;
        default:
            break;
        }
        std::free(event);
    }
}

bool TSecondClient::WaitForEvent(std::uint8_t type, int timeoutMs)
{
    // FMapped stays set from earlier events, so a window that was already mapped succeeds at once.
    // Any type other than XCB_MAP_NOTIFY always runs until the timeout and gives false.
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < giveUp) {
        Drain();
        if (type == XCB_MAP_NOTIFY && FMapped)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::vector<TReceivedKey> TSecondClient::TakeKeys()
{
    // Syncs first so keys the server sent before the call are included; the swap leaves FKeys
    // empty for the next call.
    Sync();
    std::vector<TReceivedKey> keys;
    keys.swap(FKeys);
    return keys;
}

bool TSecondClient::TakeDeleteRequest()
{
    Sync();
    const bool requested = FDeleteRequested;
    // Cleared so each close request is reported once.
    FDeleteRequested = false;
    return requested;
}

xcb_window_t TSecondClient::ActiveWindow()
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 0, FRoot, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t window = XCB_NONE;
    // The length is in bytes, so 4 means one window id; without a window manager the property is
    // missing and XCB_NONE is returned.
    if (reply && xcb_get_property_value_length(reply) >= 4)
        window = *static_cast<xcb_window_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return window;
}

bool TSecondClient::WindowManagerRuns()
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 0, FRoot, Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    // Only checks that the root names a check window; that window itself is not read.
    const bool runs = reply && xcb_get_property_value_length(reply) >= 4;
    std::free(reply);
    return runs;
}

bool TSecondClient::Broken() const
{
    // True before Open as well as after any connection error.
    return !FConnection || xcb_connection_has_error(FConnection) != 0;
}

bool TSecondClient::ScreenPoint(int &x, int &y)
{
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        FConnection, xcb_translate_coordinates(FConnection, FWindow, FRoot, 20, 20), nullptr);
    // On failure x and y are left untouched.
    if (!reply)
        return false;
    x = reply->dst_x;
    y = reply->dst_y;
    std::free(reply);
    return true;
}
