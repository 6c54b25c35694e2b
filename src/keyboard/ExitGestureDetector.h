// The keys that end a learning mode, recognised by the hook thread itself.
#pragma once

#include "data/KeyStruct.h"

#include <bitset>
#include <chrono>
#include <cstdint>

// Which exit keys the hook thread watches for: those of the key modes or
// that of the shortcut modes. The keyboard layer knows no modes; whoever
// starts one says which of these belong to it.
enum class TExitKeys : std::uint8_t {
    None,
    CtrlSpaceAltF4, // Ctrl+Space stops, Alt+F4 closes the program
    EscapeHeld,     // Escape held alone for 1.5 s, then released, stops
};

// What a key event completed.
enum class TExitGesture : std::uint8_t {
    None,
    Stop,  // Ctrl+Space, or Escape held alone
    Close, // Alt+F4
};

// Follows the key events of one capture period and says which of them
// completes an exit gesture, with the same rules as the learning modes use
// on the main thread, so that the hook thread can let the keyboard go the
// moment the user asks to leave, however busy the main thread is.
//
// Only the keys seen since Reset count as held: a key held when capture
// began is not part of a combination here either. Alt also counts as held
// when the event carries LLKHF_ALTDOWN. Allocates nothing.
class TExitGestureDetector {
public:
    using Clock = std::chrono::steady_clock;

    // How long Escape must be held alone. The margin keeps the hook thread
    // from acting on a hold the main thread, which sees each key a moment
    // later, may still take for an ordinary Escape.
    static constexpr std::chrono::milliseconds EscapeHold{1500};
    static constexpr std::chrono::milliseconds EscapeHoldMargin{100};

    void Reset();
    // One key event as the hook reports it, at time; armed: the exit keys of
    // the running mode. Every event is followed whatever is armed.
    TExitGesture Key(const TKeyStruct &record, TExitKeys armed, Clock::time_point time);
    // Whether a key seen going down since Reset is still down.
    bool AnyKeyHeld() const { return FHeld.any(); }

private:
    void NoteEscapeHold(Clock::time_point time);

    std::bitset<256> FHeld;
    bool FCtrlDown = false;
    bool FAltDown = false;
    bool FEscapeAlone = false;
    Clock::time_point FEscapeSince{};
    bool FStopPending = false;
};
