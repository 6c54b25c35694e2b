#pragma once

#include "platform/sound/SoundPlayer.h"
#include "platform/sound/WavFile.h"

#include <memory>

// SoundPlayer on a PulseAudio server (PipeWire serves the same protocol).
// Everything that waits for the server happens on a PulseAudio thread of
// its own, so no call waits for the server: without one, or with one that
// does not answer, sounds are silently lost. Each play after a failure
// tries to connect again, so sounds return when a server comes up.
//
// Use from one thread at a time.
class PulseSoundPlayer final : public SoundPlayer {
public:
    PulseSoundPlayer();
    ~PulseSoundPlayer() override;
    PulseSoundPlayer(const PulseSoundPlayer &) = delete;
    PulseSoundPlayer &operator=(const PulseSoundPlayer &) = delete;

    bool PlayFile(const QString &path) override;
    void Stop() override;

    // Like PlayFile with the sound already in memory.
    void Play(PcmSound sound);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
