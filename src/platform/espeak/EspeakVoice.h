#pragma once

#include "speech/CompletionVoice.h"

#include <memory>

// The in-process voice: espeak-ng synthesises, PulseAudio plays. It needs no
// daemon, only the espeak-ng data and a sound server; without a sound server
// it still "speaks" (synthesises and discards), so its completion event keeps
// working.
//
// The completion event is signalled only when the sound server has played
// everything queued to the end (a drain of our playback stream), not when
// synthesis finishes: the trainer starts the user's thinking time from it.
//
// espeak-ng keeps one global state per process, so every EspeakVoice shares
// one synthesis thread; each has its own playback stream and its own event.
class EspeakVoice final : public CompletionVoice {
public:
    EspeakVoice();
    ~EspeakVoice() override;
    EspeakVoice(const EspeakVoice &) = delete;
    EspeakVoice &operator=(const EspeakVoice &) = delete;

    std::optional<LocalVoiceInfo> GetVoice() override;
    bool SetVoice(const LocalVoiceInfo &token) override;
    std::optional<QList<LocalVoiceInfo>> CategoryVoices(const LocalVoiceInfo &token) override;
    std::optional<int> GetRate() override;
    bool SetRate(int rate) override;
    std::optional<int> GetVolume() override;
    bool SetVolume(int volume) override;
    std::optional<int> Speak(const QString &text, int flags) override;
    WaitEvent *SpeakCompleteEvent() override;
    bool Pause() override;
    bool Resume() override;

    // espeak-ng's own scales for a SAPI rate and volume.
    static int WordsPerMinute(int rate);
    static int Amplitude(int volume);

    struct State;

private:
    std::shared_ptr<State> d;
};
