// Built where libspeechd was missing at configure time.

#include "platform/speechd/ScreenReaderSpeech.h"
#include "platform/speechd/SpeechServerVoiceFactory.h"

#include <QMetaObject>
#include <QObject>

namespace {

// No server and no voices. A text it is still given is ended at once (start
// and end on the event loop), so nothing waits for an end that never comes.
class NoSpeechServerVoice final : public StreamEventVoice {
public:
    std::optional<QList<ServerVoiceInfo>> GetVoices() override { return QList<ServerVoiceInfo>(); }
    std::optional<QList<ServerVoiceInfo>> KnownVoices() override { return QList<ServerVoiceInfo>(); }
    std::optional<ServerVoiceInfo> Voice() override { return std::nullopt; }
    bool SetVoice(const ServerVoiceInfo &) override { return false; }
    std::optional<int> Rate() override { return std::nullopt; }
    bool SetRate(int) override { return false; }
    std::optional<int> Volume() override { return std::nullopt; }
    bool SetVolume(int) override { return false; }
    std::optional<int> Speak(const QString &text, int) override
    {
        if (text.isEmpty())
            return 0;
        const int streamNumber = ++FLastStream;
        QMetaObject::invokeMethod(
            &FContext,
            [this, streamNumber] {
                if (FHandler)
                    FHandler(this, Event::StartStream, streamNumber);
                if (FHandler)
                    FHandler(this, Event::EndStream, streamNumber);
            },
            Qt::QueuedConnection);
        return streamNumber;
    }
    bool Pause() override { return false; }
    bool Resume() override { return false; }
    void SetEventHandler(EventHandler handler) override { FHandler = std::move(handler); }

private:
    // Queued events die with it.
    QObject FContext;
    EventHandler FHandler;
    int FLastStream = 0;
};

class NoScreenReaderSpeech final : public ScreenReaderSpeech {
public:
    bool Connect() override { return false; }
    void Disconnect() override {}
    bool IsConnected() const override { return false; }
    int ClientId() const override { return 0; }
    bool Speak(const QString &) override { return false; }
    bool SilenceScreenReader() override { return false; }
};

} // namespace

std::unique_ptr<ScreenReaderSpeech> CreateScreenReaderSpeech()
{
    return std::make_unique<NoScreenReaderSpeech>();
}

std::unique_ptr<StreamEventVoice> CreateSpeechServerVoice()
{
    return std::make_unique<NoSpeechServerVoice>();
}
