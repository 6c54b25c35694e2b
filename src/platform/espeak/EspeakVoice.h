#pragma once

#include "speech/CompletionVoice.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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
// That thread loads espeak-ng and reads its voices when the first voice is
// made, before it synthesises anything; until then every voice is pending.
// Made on a thread with a Qt event loop.
//
// espeak-ng starts every text with silence (digital zeros: about 12 ms before
// a fricative, 25 ms before a vowel, 49 ms before a plosive's burst). A key
// echo is heard that much later, and differently late for every letter, so
// each text's leading silence is dropped up to a short lead-in before its
// first sound. Silence later in a text stays as it is.
class EspeakVoice final : public CompletionVoice {
public:
    EspeakVoice();
    ~EspeakVoice() override;
    EspeakVoice(const EspeakVoice &) = delete;
    EspeakVoice &operator=(const EspeakVoice &) = delete;

    bool VoicesPending() override;
    void SetOnVoicesListed(std::function<void()> handler) override;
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

    // Samples of a text's leading silence no louder than this are dropped;
    // LeadInMs of them are kept right before the first louder one, so that
    // its onset starts from silence as synthesised.
    static constexpr int LeadingSilenceLevel = 8;
    static constexpr int LeadInMs = 2;
    // espeak-ng's sample rate; 0 when it could not be loaded or is not
    // loaded yet.
    static int SampleRate();

    // For tests: runs on the synthesis thread before espeak-ng is loaded, so
    // that a test can hold the loading back. Set before the process's first
    // voice is made.
    static void SetBeforeLoading(std::function<void()> gate);

    // For tests: sees the samples of this voice's texts as espeak-ng
    // synthesised them (synthesised true, on the synthesis thread) and as
    // they are written to the playback stream (false, under the sound
    // server connection's lock, so it must not call the voice). Applies to
    // texts spoken after the call.
    using SampleObserver = std::function<void(bool synthesised, const std::int16_t *samples, std::size_t count)>;
    void ObserveSamples(SampleObserver observer);

    struct State;

private:
    std::shared_ptr<State> d;
};
