// TolkSRD.h: the screen reader dispatcher TTolkSRD over the Orca driver and
// the speech-dispatcher driver.
#pragma once

#include "speech/ScreenReaderDriver.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>

// The screen reader dispatcher: one per program. Slot 0 holds the Orca
// driver, slot 1 the driver for screen readers that speak through
// speech-dispatcher; the first active slot wins. Every operation but Load,
// Unload and the destructor first finds out which screen reader runs.
//
// Main window: create and Load in FormCreate, Stop in PrepareShutdown,
// destroy in FormDestroy.
class TTolkSRD {
public:
    // Builds the driver for a slot (0 or 1); may return null for a slot that
    // this build has no driver for. Tests hand in their own.
    using TDriverFactory = std::function<std::unique_ptr<TScreenReaderDriver>(int Slot)>;

    TTolkSRD();
    explicit TTolkSRD(TDriverFactory Factory);
    ~TTolkSRD();

    TTolkSRD(const TTolkSRD &) = delete;
    TTolkSRD &operator=(const TTolkSRD &) = delete;

    // Creates both drivers. An error while creating them is passed on after
    // the drivers made so far are freed.
    void Load();
    void Unload();
    bool IsLoaded() const { return FIsLoaded; }

    // Name of the running screen reader, empty when none or not loaded.
    QString DetectScreenReader();

    bool Output(const QString &S, bool Interrupt);
    bool Speak(const QString &S, bool Interrupt);
    bool Silence();
    bool Stop();

    TScreenReaderDriver *Driver(int Slot) const;
    TScreenReaderDriver *CurrentSRD() const { return FCurrentSRD; }

    // The default drivers of this build.
    static std::unique_ptr<TScreenReaderDriver> DefaultDriver(int Slot);

private:
    TDriverFactory FFactory;
    bool FIsLoaded = false;
    std::array<std::unique_ptr<TScreenReaderDriver>, 2> List;
    TScreenReaderDriver *FCurrentSRD = nullptr;
};
