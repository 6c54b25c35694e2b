// ScreenReaderDriver.h: the abstract screen reader driver of TTolkSRD.
#pragma once

#include <QString>

// One screen reader behind the dispatcher TTolkSRD. The six operations keep
// their order; every driver answers False where it cannot do what is asked
// and never lets a platform error escape.
class TScreenReaderDriver {
public:
    TScreenReaderDriver(const QString &AScreenReaderName, bool ASpeech, bool ABraille);
    virtual ~TScreenReaderDriver();

    TScreenReaderDriver(const TScreenReaderDriver &) = delete;
    TScreenReaderDriver &operator=(const TScreenReaderDriver &) = delete;

    QString Name() const { return FName; }
    bool HasSpeech() const { return FHasSpeech; }
    bool HasBraille() const { return FHasBraille; }

    virtual bool Speak(const QString &S, bool Interrupt) = 0;
    virtual bool Braille(const QString &S) = 0;
    virtual bool IsSpeaking() = 0;
    virtual bool Silence() = 0;
    virtual bool IsActive() = 0;
    virtual bool Output(const QString &S, bool Interrupt) = 0;

protected:
    QString FName;
    bool FHasSpeech;
    bool FHasBraille;
};
