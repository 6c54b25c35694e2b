#include "speech/TolkSRD.h"

#include "speech/ScreenReaderDriverOrca.h"
#include "speech/ScreenReaderDriverSpeechd.h"

TTolkSRD::TTolkSRD() : TTolkSRD(&TTolkSRD::DefaultDriver) {}

TTolkSRD::TTolkSRD(TDriverFactory Factory) : FFactory(std::move(Factory)) {}

TTolkSRD::~TTolkSRD()
{
    Unload();
}

std::unique_ptr<TScreenReaderDriver> TTolkSRD::DefaultDriver(int Slot)
{
    if (Slot == 0)
        return std::make_unique<TScreenReaderDriverOrca>(QStringLiteral("Orca"), true, true);
    if (Slot == 1)
        return std::make_unique<TScreenReaderDriverSpeechd>(QStringLiteral("Speech Dispatcher"), true, true);
    return nullptr;
}

void TTolkSRD::Load()
{
    if (FIsLoaded)
        return;
    try {
        List[0] = FFactory(0);
        List[1] = FFactory(1);
    } catch (...) {
        List[1].reset();
        List[0].reset();
        throw;
    }
    FCurrentSRD = nullptr;
    FIsLoaded = true;
}

void TTolkSRD::Unload()
{
    if (!FIsLoaded)
        return;
    FIsLoaded = false;
    FCurrentSRD = nullptr;
    auto First = std::move(List[0]);
    auto Second = std::move(List[1]);
    First.reset();
    Second.reset();
}

TScreenReaderDriver *TTolkSRD::Driver(int Slot) const
{
    return (Slot == 0 || Slot == 1) ? List[Slot].get() : nullptr;
}

QString TTolkSRD::DetectScreenReader()
{
    if (!FIsLoaded)
        return {};
    try {
        FCurrentSRD = nullptr;
        for (auto &Candidate : List) {
            if (Candidate && Candidate->IsActive()) {
                FCurrentSRD = Candidate.get();
                break;
            }
        }
        if (FCurrentSRD && FCurrentSRD->IsActive())
            return FCurrentSRD->Name();
    } catch (...) {
    }
    FCurrentSRD = nullptr;
    return {};
}

bool TTolkSRD::Output(const QString &S, bool Interrupt)
{
    if (S.isEmpty())
        return false;
    DetectScreenReader();
    if (!FCurrentSRD)
        return false;
    try {
        return FCurrentSRD->Output(S, Interrupt);
    } catch (...) {
        return false;
    }
}

bool TTolkSRD::Speak(const QString &S, bool Interrupt)
{
    if (S.isEmpty())
        return false;
    DetectScreenReader();
    if (!FCurrentSRD)
        return false;
    try {
        return FCurrentSRD->Speak(S, Interrupt);
    } catch (...) {
        return false;
    }
}

bool TTolkSRD::Silence()
{
    DetectScreenReader();
    if (!FCurrentSRD)
        return false;
    try {
        return FCurrentSRD->Silence();
    } catch (...) {
        return false;
    }
}

bool TTolkSRD::Stop()
{
    return Silence();
}
