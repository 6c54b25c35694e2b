#pragma once

#include <QString>
#include <memory>

// A screen reader's own remote control: present a message (speech and a
// braille flash in one) and interrupt its speech. Every call is bounded by
// a short timeout.
class ScreenReaderRemote {
public:
    virtual ~ScreenReaderRemote() = default;

    // Follows the screen reader's service: a new one is greeted before it
    // counts, a vanished one is let go.
    virtual bool Connect() = 0;
    virtual void Release() = 0;
    virtual bool IsConnected() const = 0;
    virtual QString Version() const = 0;

    virtual bool PresentMessage(const QString &Message) = 0;
    virtual bool InterruptSpeech() = 0;
};

// Orca's D-Bus remote controller on the session bus.
std::unique_ptr<ScreenReaderRemote> CreateScreenReaderRemote();

// Signs that a screen reader with no remote control of its own (Orca before
// 49, Fenrir, Speakup) runs in this session.
bool ScreenReaderRunningInSession();
