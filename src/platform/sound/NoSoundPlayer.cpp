// Built where libpulse was missing at configure time.

#include "platform/sound/SoundPlayerFactory.h"

namespace {

class NoSoundPlayer final : public SoundPlayer {
public:
    bool PlayFile(const QString &) override { return false; }
    void Stop() override {}
};

} // namespace

std::unique_ptr<SoundPlayer> CreateSoundPlayer()
{
    return std::make_unique<NoSoundPlayer>();
}
