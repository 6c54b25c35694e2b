// Built where espeak-ng or libpulse was missing at configure time.

#include "platform/espeak/InProcessVoiceFactory.h"

namespace {

// No voices, so engine 2 never selects one; a text it is still given ends
// at once (its completion event stays set).
class NoInProcessVoice final : public CompletionVoice {
public:
    bool VoicesPending() override { return false; }
    void SetOnVoicesListed(std::function<void()>) override {}
    std::optional<LocalVoiceInfo> GetVoice() override { return std::nullopt; }
    bool SetVoice(const LocalVoiceInfo &) override { return false; }
    std::optional<QList<LocalVoiceInfo>> CategoryVoices(const LocalVoiceInfo &) override { return std::nullopt; }
    std::optional<int> GetRate() override { return std::nullopt; }
    bool SetRate(int) override { return false; }
    std::optional<int> GetVolume() override { return std::nullopt; }
    bool SetVolume(int) override { return false; }
    std::optional<int> Speak(const QString &, int) override { return ++FLastRequest; }
    WaitEvent *SpeakCompleteEvent() override { return FComplete.get(); }
    bool Pause() override { return false; }
    bool Resume() override { return false; }

private:
    std::unique_ptr<WaitEvent> FComplete = CreateWaitEvent(true);
    int FLastRequest = 0;
};

} // namespace

std::unique_ptr<CompletionVoice> CreateInProcessVoice()
{
    return std::make_unique<NoInProcessVoice>();
}
