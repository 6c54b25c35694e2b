// ScreenReaderDriverSpeechd.h: the driver for screen readers that speak
// through speech-dispatcher, with braille through brltty.
#pragma once

#include "platform/brlapi/BrailleDisplay.h"
#include "platform/orca/PresenceCache.h"
#include "platform/speechd/ScreenReaderSpeech.h"
#include "speech/ScreenReaderDriver.h"

#include <QTimer>
#include <memory>

// Screen readers that speak through speech-dispatcher and read nothing of
// the window (Fenrir, Speakup, or one the desktop's switch names): active
// while a screen reader runs in the session and speech-dispatcher answers. Speech goes out on a connection of its own,
// braille through BrlAPI.
class TScreenReaderDriverSpeechd : public TScreenReaderDriver {
public:
    // How long a brailled text stays before the display goes back to the
    // screen reader, like a screen reader's own flash messages.
    static constexpr int BrailleHoldMs = 5000;
    // Looking for a screen reader reads /proc and asks the session bus; a log
    // entry per key does not wait for that: the answer is kept fresh beside
    // it, no older than this (0: asked afresh on every call).
    static constexpr qint64 DefaultPresenceCacheMs = 1000;

    TScreenReaderDriverSpeechd(const QString &AScreenReaderName, bool ASpeech, bool ABraille,
                               qint64 PresenceCacheMs = DefaultPresenceCacheMs);
    ~TScreenReaderDriverSpeechd() override;

    // With Interrupt, Silence first; the text is spoken even when that
    // fails, since the screen reader's next message cuts it off anyway.
    bool Speak(const QString &S, bool Interrupt) override;
    // False when no braille display is connected through brltty.
    bool Braille(const QString &S) override;
    bool IsSpeaking() override;
    // Cancels the speech of every speech-dispatcher client, which is how the
    // screen reader is silenced; Tastavox's own voice too, so it is called
    // before the voice's next text.
    bool Silence() override;
    bool IsActive() override;
    bool Output(const QString &S, bool Interrupt) override;

    ScreenReaderSpeech &SpeechClient() { return *FSpeech; }
    BrailleDisplay &Display() { return *FDisplay; }

private:
    std::unique_ptr<ScreenReaderSpeech> FSpeech;
    std::unique_ptr<BrailleDisplay> FDisplay;
    QTimer FBrailleHold;
    PresenceCache FScreenReaderRunning;
};
