#pragma once

#include <QList>
#include <QString>
#include <optional>

// One voice of a voice object's catalogue. Id is what the voice object needs
// to select it again; Description is what users see and what settings store.
struct SpVoiceToken {
    QString Id;
    QString Description;

    bool operator==(const SpVoiceToken &) const = default;
};

// A voice object that reports the end of speech through one completion event
// for everything it was given, not one notification per request. The engine
// above it turns that single signal into per-request notifications.
//
// All members are called from one thread (the main thread); none throws.
class CompletionVoice {
public:
    static constexpr int FlagAsync = 1; // return at once, speak in the background
    static constexpr int FlagPurge = 2; // discard everything queued or sounding first

    virtual ~CompletionVoice() = default;

    // The voice in use; empty when the voice object has none.
    virtual std::optional<SpVoiceToken> GetVoice() = 0;
    virtual bool SetVoice(const SpVoiceToken &token) = 0;
    // All voices of the catalogue the given voice comes from, in the voice
    // object's own order; empty optional when that voice has no catalogue.
    virtual std::optional<QList<SpVoiceToken>> CategoryVoices(const SpVoiceToken &token) = 0;

    // Rate -10 .. +10 (0 normal), volume 0 .. 100; values outside fail.
    virtual std::optional<int> GetRate() = 0;
    virtual bool SetRate(int rate) = 0;
    virtual std::optional<int> GetVolume() = 0;
    virtual bool SetVolume(int volume) = 0;

    // Returns the request number, empty on failure. Without FlagAsync it
    // returns only when everything queued has been heard.
    virtual std::optional<int> Speak(const QString &text, int flags) = 0;

    // A file descriptor that polls readable while nothing queued is left to
    // be heard and unreadable while speech is pending (a manual-reset event).
    // Owned by the voice object; -1 when there is none.
    virtual int SpeakCompleteEvent() = 0;

    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
};
