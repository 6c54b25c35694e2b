#pragma once

#include <QString>

// Plays one WAV file at a time in the background. Implementations never
// show messages and never let a failure of the sound server escape: a sound
// that cannot be played is simply not heard.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // Cuts off the sound still playing, then starts the file and returns at
    // once. False when the file cannot be read as a playable WAV (nothing
    // plays then); true does not promise that a sound server heard it.
    virtual bool PlayFile(const QString &path) = 0;

    // Cuts off the sound still playing: when this returns, nothing more of
    // it goes to the sound server and the server is told to drop the rest.
    virtual void Stop() = 0;
};
