#pragma once

#include "platform/sound/SoundPlayer.h"

#include <memory>

// The sound cues' player: PulseAudio where this build has libpulse, else a
// player that plays nothing.
std::unique_ptr<SoundPlayer> CreateSoundPlayer();
