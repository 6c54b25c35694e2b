#pragma once

// Voice objects that record what they are asked and let the test decide when
// speech ends, for the engines' and the facade's own rules.

#include "platform/espeak/InProcessVoiceFactory.h"
#include "speech/CompletionVoice.h"
#include "speech/StreamEventVoice.h"

#include <memory>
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
    explicit FakeCompletionVoice(QList<LocalVoiceInfo> voices,
                                 SpeakJournal journal = std::make_shared<std::vector<SpeakCall>>())
        : Voices(std::move(voices)), Journal(std::move(journal)), FComplete(CreateWaitEvent(true))
    {
        if (!Voices.isEmpty())
            Current = Voices.first();
    }

    // The voice falls silent: everything queued has been heard.
    void FinishSpeaking() { SetIdle(); }

    // Starts out still reading its voices: none until ListVoices.
    void HoldVoices()
    {
        Pending = true;
        Current.reset();
    }
    // The voices were read: the handler hears it, as from the event loop.
    void ListVoices()
    {
        Pending = false;
        if (!Voices.isEmpty())
            Current = Voices.first();
        if (OnVoicesListed)
            OnVoicesListed();
    }

    bool VoicesPending() override { return Pending; }
    void SetOnVoicesListed(std::function<void()> handler) override { OnVoicesListed = std::move(handler); }
    std::optional<LocalVoiceInfo> GetVoice() override { return Current; }
    bool SetVoice(const LocalVoiceInfo &token) override
    {
        Current = token;
        return true;
    }
    std::optional<QList<LocalVoiceInfo>> CategoryVoices(const LocalVoiceInfo &) override
    {
        if (Pending)
            return std::nullopt;
        return Voices;
    }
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
        if (flags & SpeakPurgeBeforeSpeak)
            SetIdle();
        // A synchronous request has been heard by the time it returns.
        if (!text.isEmpty() && (flags & SpeakAsync))
            SetBusy();
        return ++NextStream;
    }
    WaitEvent *SpeakCompleteEvent() override { return HasCompletionEvent ? FComplete.get() : nullptr; }
    bool Pause() override { return true; }
    bool Resume() override { return true; }

    QList<LocalVoiceInfo> Voices;
    std::optional<LocalVoiceInfo> Current;
    int Rate = 0;
    int Volume = 100;
    int NextStream = 0;
    bool HasCompletionEvent = true;
    bool Pending = false;
    std::function<void()> OnVoicesListed;
    SpeakJournal Journal;

private:
    void SetIdle() { FComplete->Set(); }
    void SetBusy() { FComplete->Reset(); }

    // The platform's own kind, so that the engine can wait on it together
    // with its shutdown event.
    std::unique_ptr<WaitEvent> FComplete;
};

class FakeStreamEventVoice : public StreamEventVoice {
public:
    explicit FakeStreamEventVoice(QList<ServerVoiceInfo> voices) : Voices(std::move(voices)) {}

    // What the server would report, on the main thread.
    void Raise(Event event, int streamNumber)
    {
        if (Handler)
            Handler(this, event, streamNumber);
    }

    std::optional<QList<ServerVoiceInfo>> GetVoices() override
    {
        if (Unreachable)
            return std::nullopt;
        return Voices;
    }
    std::optional<QList<ServerVoiceInfo>> KnownVoices() override
    {
        if ((Unreachable && !ListKept) || ListOnItsWay)
            return std::nullopt;
        return Voices;
    }
    std::optional<ServerVoiceInfo> Voice() override
    {
        if (Unreachable)
            return std::nullopt;
        if (Current)
            return Current;
        if (!Voices.isEmpty())
            return Voices.first();
        return std::nullopt;
    }
    bool SetVoice(const ServerVoiceInfo &token) override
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
        if (Unreachable)
            return std::nullopt;
        Calls.push_back(SpeakCall{text, flags});
        return text.isEmpty() ? 0 : ++NextStream;
    }
    bool Pause() override { return true; }
    bool Resume() override { return true; }
    void SetEventHandler(EventHandler handler) override { Handler = std::move(handler); }

    QList<ServerVoiceInfo> Voices;
    std::optional<ServerVoiceInfo> Current;
    bool Unreachable = false;
    // The list is being fetched: a call that may wait for it a little gets
    // it, one that must not wait does not.
    bool ListOnItsWay = false;
    // The process still has the list of a server that does not answer now.
    bool ListKept = false;
    int RateValue = 0;
    int VolumeValue = 100;
    int NextStream = 100;
    std::vector<SpeakCall> Calls;
    EventHandler Handler;
};

inline LocalVoiceInfo LocalVoice(const QString &id, const QString &description)
{
    return LocalVoiceInfo{id, description};
}

inline ServerVoiceInfo ServerVoice(const QString &name, const QString &description)
{
    return ServerVoiceInfo{QStringLiteral("fake"), name, QStringLiteral("de"), description};
}

} // namespace SpeechTest
