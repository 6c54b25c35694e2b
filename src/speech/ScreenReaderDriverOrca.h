// ScreenReaderDriverOrca.h: the driver for Orca, through its D-Bus remote
// controller (49 and later) or what an older Orca reads.
#pragma once

#include "platform/orca/ScreenReaderRemote.h"
#include "speech/ScreenReaderDriver.h"

#include <memory>

// Orca, through its remote control. PresentMessage speaks the text and
// flashes it on the braille display in one go, so Output is one
// PresentMessage and Braille alone has no way to Orca (see Braille).
class TScreenReaderDriverOrca : public TScreenReaderDriver {
public:
    TScreenReaderDriverOrca(const QString &AScreenReaderName, bool ASpeech, bool ABraille);
    TScreenReaderDriverOrca(const QString &AScreenReaderName, bool ASpeech, bool ABraille,
                            std::unique_ptr<ScreenReaderRemote> Controller);
    ~TScreenReaderDriverOrca() override;

    bool Speak(const QString &S, bool Interrupt) override;
    // Always False: Orca offers no braille-only message, and PresentMessage
    // would speak the text a second time.
    bool Braille(const QString &S) override;
    bool IsSpeaking() override;
    bool Silence() override;
    // Connects to a newly started Orca and lets a vanished one go.
    bool IsActive() override;
    // Speak alone: its PresentMessage brailles as well.
    bool Output(const QString &S, bool Interrupt) override;

    ScreenReaderRemote &Controller() { return *FController; }

private:
    std::unique_ptr<ScreenReaderRemote> FController;
};
