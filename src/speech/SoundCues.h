#pragma once

#include <QString>
#include <memory>

class SoundPlayer;

// The main window's sound cues: WAV files in "Sounds/" of the program's files
// (SoundFilePath), played in the background while the settings allow sounds
// (SoundS). At most one cue sounds at a time; every call first cuts off the
// one still playing.
// Nothing here shows a message: a cue that cannot be played is not heard.
//
// Main thread only.
class TSoundCues {
public:
    TSoundCues(); // plays through the platform's player (CreateSoundPlayer)
    explicit TSoundCues(std::unique_ptr<SoundPlayer> player);
    ~TSoundCues();
    TSoundCues(const TSoundCues &) = delete;
    TSoundCues &operator=(const TSoundCues &) = delete;

    // Stops the cue still playing (also with sounds off); then, with sounds
    // on and the file present, starts Sounds/<soundFilename> and returns at
    // once. An empty name only stops.
    void PlaySound(const QString &soundFilename);

    // Cue 1 "Starten.wav", 2 "Stoppen.wav", 3 "Falsch.wav", 4 "Richtig.wav",
    // 5 "Timeout.wav"; any other number only stops.
    void PlayCue(int number);

    void Stop() { PlaySound(QString()); }

    // The file name of a cue number, empty for a number without a cue.
    static QString CueFileName(int number);

private:
    std::unique_ptr<SoundPlayer> FPlayer;
};
