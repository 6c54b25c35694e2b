#pragma once

#include "speech/StreamEventVoice.h"

#include <memory>

// A voice object on speech-dispatcher, speaking SSIP itself. Each Speak is
// one message; its message id is the stream number, and the server's begin
// and end notifications become the StartStream and EndStream events. Purging
// cancels this client's own messages only: other clients, such as a screen
// reader that speaks through the same server, are never silenced.
//
// The connection is opened on first use (never starting a server of its
// own) and opened again after it broke. Without a server there are no voices,
// no current voice, and every call fails quietly.
//
// The trainer holds the keyboard while it speaks, so no call may hang on the
// daemon: each call waits at most ExchangeTimeoutMs for it in all. The voice
// list, which takes the daemon a while to put together, is fetched behind
// the calls: GetVoices gives the list known so far, and VoicesListed says
// when a new one came. A daemon
// that let a call run out of time is left alone for RestMs: meanwhile every
// call fails at once.
class SpeechdVoice final : public StreamEventVoice {
public:
    static constexpr int ExchangeTimeoutMs = 200;
    static constexpr int RestMs = 5000;

    SpeechdVoice();
    ~SpeechdVoice() override;
    SpeechdVoice(const SpeechdVoice &) = delete;
    SpeechdVoice &operator=(const SpeechdVoice &) = delete;

    std::optional<QList<ServerVoiceInfo>> GetVoices() override;
    std::optional<QList<ServerVoiceInfo>> KnownVoices() override;
    std::optional<ServerVoiceInfo> Voice() override;
    bool SetVoice(const ServerVoiceInfo &token) override;
    std::optional<int> Rate() override;
    bool SetRate(int rate) override;
    std::optional<int> Volume() override;
    bool SetVolume(int volume) override;
    std::optional<int> Speak(const QString &text, int flags) override;
    bool Pause() override;
    bool Resume() override;
    void SetEventHandler(EventHandler handler) override;

    // speech-dispatcher's scales (-100 .. +100) for a SAPI rate and volume.
    static int ServerRate(int rate);
    static int ServerVolume(int volume);

    static QString DescriptionFor(const QString &name, const QString &language, const QString &module);

    // Asks the daemon for every voice of every module over a connection of
    // its own, waiting for it as long as the daemon needs to put a long list
    // together (bounded). Any thread; the voices' shared list calls it on a
    // thread of its own (SpeechdVoiceList).
    static std::optional<QList<ServerVoiceInfo>> FetchVoices();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
