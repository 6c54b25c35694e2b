// SapiBasics.h: the voice engine interface both engines implement, and the
// voice list and description rules they share.
#pragma once

#include "speech/SpeakFlags.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// Start and end of what a voice engine speaks. ASender is the object that
// raised the event and may be null; StreamPosition is an integer 0 where the
// engine knows no position.
using TSpVoiceStartStream = std::function<void(void *ASender, int StreamNumber, const QVariant &StreamPosition)>;
using TSpVoiceEndStream = std::function<void(void *ASender, int StreamNumber, const QVariant &StreamPosition)>;

// The abstract voice engine. Every member is called on the main thread and
// both events are delivered there. Rate -10 .. +10 (0 normal), volume
// 0 .. 100; Speak takes SpeakAsync and SpeakPurgeBeforeSpeak.
class TSapiBase {
public:
    virtual ~TSapiBase();

    virtual int GetRate() = 0;
    virtual void SetRate(int Value) = 0;
    virtual int GetVolume() = 0;
    virtual void SetVolume(int Value) = 0;
    // The stream number given by the engine, 0 when nothing was spoken.
    virtual int Speak(const QString &Text, int Flags) = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // First position in the engine's sorted voice list whose description
    // equals ADescription (DescriptionsEqual); -1 for an empty description or
    // when there is none.
    virtual int FindDescriptionInTokensIndex(const QString &ADescription) = 0;
};

// Voice descriptions are compared without regard to case everywhere in the
// speech subsystem: A-Z are lowered by adding 32, every other character by
// its own lower-case mapping; equal means same length and all lowered
// characters alike.
bool DescriptionsEqual(const QString &A, const QString &B);

// An engine's voice list: descriptions, each with the position of its voice
// in the engine's token list, kept sorted by description case-insensitively.
class TTokenList {
public:
    struct TEntry {
        QString Description;
        int TokenPos = -1;
    };

    void Clear();
    void Add(const QString &Description, int TokenPos);
    // Stable, so voices whose descriptions differ only in case keep the
    // order in which the platform listed them.
    void Sort();
    int Count() const { return static_cast<int>(FEntries.size()); }
    const TEntry &At(int Index) const { return FEntries.at(Index); }
    int IndexOfDescription(const QString &ADescription) const;
    const QStringList &Strings() const { return FStrings; }

private:
    QList<TEntry> FEntries;
    QStringList FStrings;
};
