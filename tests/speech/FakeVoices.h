#pragma once

// Voice objects that record what they are asked and let the test decide when
// speech ends, for the engines' and the facade's own rules.

#include "platform/espeak/CompletionVoice.h"
#include "platform/speechd/StreamEventVoice.h"

#include <cstdint>
#include <memory>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace SpeechTest {

struct SpeakCall {
    QString Text;
    int Flags;
};

// Outlives the fake, so that a test can see what the engine did while it
// was being destroyed.
using SpeakJournal = std::shared_ptr<std::vector<SpeakCall>>;

class FakeCompletionVoice : public CompletionVoice {
public:
    explicit FakeCompletionVoice(QList<SpVoiceToken> voices,
                                 SpeakJournal journal = std::make_shared<std::vector<SpeakCall>>())
        : Voices(std::move(voices)), Journal(std::move(journal)), FFd(::eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        if (!Voices.isEmpty())
            Current = Voices.first();
    }
    ~FakeCompletionVoice() override { ::close(FFd); }

    // The voice falls silent: everything queued has been heard.
    void FinishSpeaking() { SetIdle(); }

    std::optional<SpVoiceToken> GetVoice() override { return Current; }
    bool SetVoice(const SpVoiceToken &token) override
    {
        Current = token;
        return true;
    }
    std::optional<QList<SpVoiceToken>> CategoryVoices(const SpVoiceToken &) override { return Voices; }
    std::optional<int> GetRate() override { return Rate; }
    bool SetRate(int rate) override
    {
        if (rate < -10 || rate > 10)
            return false;
        Rate = rate;
        return true;
    }
    std::optional<int> GetVolume() override { return Volume; }
    bool SetVolume(int volume) override
    {
        if (volume < 0 || volume > 100)
            return false;
        Volume = volume;
        return true;
    }
    std::optional<int> Speak(const QString &text, int flags) override
    {
        Journal->push_back(SpeakCall{text, flags});
        if (flags & FlagPurge)
            SetIdle();
        // A synchronous request has been heard by the time it returns.
        if (!text.isEmpty() && (flags & FlagAsync))
            SetBusy();
        return ++NextStream;
    }
    int SpeakCompleteEvent() override { return HasCompletionEvent ? FFd : -1; }
    bool Pause() override { return true; }
    bool Resume() override { return true; }

    QList<SpVoiceToken> Voices;
    std::optional<SpVoiceToken> Current;
    int Rate = 0;
    int Volume = 100;
    int NextStream = 0;
    bool HasCompletionEvent = true;
    SpeakJournal Journal;

private:
    void SetIdle() { ::eventfd_write(FFd, 1); }
    void SetBusy()
    {
        std::uint64_t value;
        ::eventfd_read(FFd, &value);
    }

    int FFd;
};

class FakeStreamEventVoice : public StreamEventVoice {
public:
    explicit FakeStreamEventVoice(QList<SpeechVoiceToken> voices) : Voices(std::move(voices)) {}

    // What the server would report, on the main thread.
    void Raise(Event event, int streamNumber)
    {
        if (Handler)
            Handler(this, event, streamNumber);
    }

    std::optional<QList<SpeechVoiceToken>> GetVoices() override
    {
        if (Unreachable)
            return std::nullopt;
        return Voices;
    }
    std::optional<SpeechVoiceToken> Voice() override
    {
        if (Unreachable)
            return std::nullopt;
        if (Current)
            return Current;
        if (!Voices.isEmpty())
            return Voices.first();
        return std::nullopt;
    }
    bool SetVoice(const SpeechVoiceToken &token) override
    {
        Current = token;
        return true;
    }
    std::optional<int> Rate() override { return RateValue; }
    bool SetRate(int rate) override
    {
        if (rate < -10 || rate > 10)
            return false;
        RateValue = rate;
        return true;
    }
    std::optional<int> Volume() override { return VolumeValue; }
    bool SetVolume(int volume) override
    {
        if (volume < 0 || volume > 100)
            return false;
        VolumeValue = volume;
        return true;
    }
    std::optional<int> Speak(const QString &text, int flags) override
    {
        Calls.push_back(SpeakCall{text, flags});
        return text.isEmpty() ? 0 : ++NextStream;
    }
    bool Pause() override { return true; }
    bool Resume() override { return true; }
    void SetEventHandler(EventHandler handler) override { Handler = std::move(handler); }

    QList<SpeechVoiceToken> Voices;
    std::optional<SpeechVoiceToken> Current;
    bool Unreachable = false;
    int RateValue = 0;
    int VolumeValue = 100;
    int NextStream = 100;
    std::vector<SpeakCall> Calls;
    EventHandler Handler;
};

inline SpVoiceToken LocalVoice(const QString &id, const QString &description)
{
    return SpVoiceToken{id, description};
}

inline SpeechVoiceToken ServerVoice(const QString &name, const QString &description)
{
    return SpeechVoiceToken{QStringLiteral("fake"), name, QStringLiteral("de"), description};
}

} // namespace SpeechTest
