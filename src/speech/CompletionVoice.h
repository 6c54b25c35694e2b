#pragma once

#include "speech/SpeakFlags.h"
#include "speech/WaitEvent.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// One voice of a voice object's catalogue. Id is what the voice object needs
// to select it again; Description is what users see and what settings store.
struct LocalVoiceInfo {
    QString Id;
    QString Description;

    bool operator==(const LocalVoiceInfo &) const = default;
};

// A voice object that reports the end of speech through one completion event
// for everything it was given, not one notification per request. Engine 2
// (TSapi5_4) turns that single signal into per-request notifications; the
// platform provides the voice (InProcessVoiceFactory.h).
//
// All members are called from one thread (the main thread); none throws.
class CompletionVoice {
public:
    virtual ~CompletionVoice() = default;

    // True while the voice object is still reading its catalogue, which it
    // does in the background: meanwhile it has no voice and lists none. The
    // handler runs once it is read (on this thread, from the event loop,
    // never from inside a member call); a voice object that is never
    // pending never calls it.
    virtual bool VoicesPending() = 0;
    virtual void SetOnVoicesListed(std::function<void()> handler) = 0;

    // The voice in use; empty when the voice object has none.
    virtual std::optional<LocalVoiceInfo> GetVoice() = 0;
    virtual bool SetVoice(const LocalVoiceInfo &voice) = 0;
    // All voices of the catalogue the given voice comes from, in the voice
    // object's own order; empty optional when that voice has no catalogue.
    virtual std::optional<QList<LocalVoiceInfo>> CategoryVoices(const LocalVoiceInfo &voice) = 0;

    // Rate -10 .. +10 (0 normal), volume 0 .. 100; values outside fail.
    virtual std::optional<int> GetRate() = 0;
    virtual bool SetRate(int rate) = 0;
    virtual std::optional<int> GetVolume() = 0;
    virtual bool SetVolume(int volume) = 0;

    // Flags: SpeakAsync, SpeakPurgeBeforeSpeak. Returns the request number,
    // empty on failure. Without SpeakAsync it returns only when everything
    // queued has been heard.
    virtual std::optional<int> Speak(const QString &text, int flags) = 0;

    // Set while nothing queued is left to be heard, reset while speech is
    // pending. Owned by the voice object; null when there is none. It is
    // one of the platform's own WaitEvents, so that WaitForFirstSet can wait
    // on it together with an event from CreateWaitEvent.
    virtual WaitEvent *SpeakCompleteEvent() = 0;

    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
};
