// The hook thread's word that it let the keyboard go on its own.
#pragma once

#include "keyboard/ExitGestureDetector.h"

#include <QEvent>
#include <cstdint>

// Posted to the key events' target right after the keys it concerns, so it
// arrives when the main thread runs again.
constexpr int WM_KEYBOARD_RELEASED = 0x800D;
constexpr QEvent::Type KeyboardReleasedEventType = static_cast<QEvent::Type>(WM_KEYBOARD_RELEASED);

// Why the hook thread switched capture off itself.
enum class TKeyboardReleaseReason : std::uint8_t {
    // A key waited undelivered longer than the watchdog allows: the main
    // thread does not answer.
    MainThreadStalled,
    // A key could not be posted at all: the queue of key events is full.
    KeyQueueFull,
    // An exit gesture let the keyboard go, and capture was not switched off
    // within the watchdog's time after it.
    ExitNotTaken,
};

struct TKeyboardRelease {
    TKeyboardReleaseReason Reason = TKeyboardReleaseReason::MainThreadStalled;
    // The exit gesture the user made in the capture period that ended, if
    // any; its keys were dropped with the rest of that period.
    TExitGesture Gesture = TExitGesture::None;

    bool operator==(const TKeyboardRelease &) const = default;
};

class TKeyboardReleasedEvent final : public QEvent {
public:
    explicit TKeyboardReleasedEvent(const TKeyboardRelease &release)
        : QEvent(KeyboardReleasedEventType), Release(release)
    {
    }

    TKeyboardReleasedEvent *clone() const override { return new TKeyboardReleasedEvent(*this); }

    TKeyboardRelease Release;
};
