#include "platform/sound/PulseSoundPlayer.h"
#include "platform/sound/SoundPlayerFactory.h"

std::unique_ptr<SoundPlayer> CreateSoundPlayer()
{
    return std::make_unique<PulseSoundPlayer>();
}
