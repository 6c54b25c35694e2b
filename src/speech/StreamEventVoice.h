#pragma once

#include "speech/SpeakFlags.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// One voice of a speech server: the output module that speaks it, its name
// there and its language. Description is what users see and what settings
// store.
struct ServerVoiceInfo {
    QString Module;
    QString Name;
    QString Language;
    QString Description;

    bool operator==(const ServerVoiceInfo &) const = default;
};

// A voice object that numbers every text it is given (the stream number) and
// reports the start and the end of each as events. Texts that are cancelled
// before they end get no end event. Engine 1 (TSapi5_1) drives it; the
// platform provides it (SpeechServerVoiceFactory.h).
//
// All members are called from one thread, the one that created the object;
// events are delivered on that thread while it processes Qt events, never
// from inside a member call. None throws.
class StreamEventVoice {
public:
    // VoicesListed: the server's voice list was fetched anew (its stream
    // number is 0); GetVoices may now list voices it could not before.
    enum class Event { StartStream = 1, EndStream = 2, VoicesListed = 3 };
    using EventHandler = std::function<void(StreamEventVoice *sender, Event event, int streamNumber)>;

    virtual ~StreamEventVoice() = default;

    // Every voice of every output module; empty optional when the server
    // cannot be asked (not running, not answering) or its list has not come
    // yet (VoicesListed follows), which is not the same as a server that has
    // no voices.
    virtual std::optional<QList<ServerVoiceInfo>> GetVoices() = 0;
    // As GetVoices, but at once: it neither asks the server nor waits for a
    // list on its way (fetching one when none is known; VoicesListed
    // follows). For the start, which must not wait for the server, nor keep
    // it from putting the list together.
    virtual std::optional<QList<ServerVoiceInfo>> KnownVoices() = 0;
    // The voice in use; empty when there is none (no server, no voices).
    virtual std::optional<ServerVoiceInfo> Voice() = 0;
    virtual bool SetVoice(const ServerVoiceInfo &voice) = 0;

    // Rate -10 .. +10 (0 normal), volume 0 .. 100; values outside fail.
    virtual std::optional<int> Rate() = 0;
    virtual bool SetRate(int rate) = 0;
    virtual std::optional<int> Volume() = 0;
    virtual bool SetVolume(int volume) = 0;

    // Flags: SpeakAsync, SpeakPurgeBeforeSpeak. Returns the stream number (0
    // when nothing was given to speak), empty on failure. Without SpeakAsync
    // it returns once the text has ended or was cancelled.
    virtual std::optional<int> Speak(const QString &text, int flags) = 0;

    virtual bool Pause() = 0;
    virtual bool Resume() = 0;

    virtual void SetEventHandler(EventHandler handler) = 0;
};
