#include "speech/ScreenReaderDriverOrca.h"

TScreenReaderDriverOrca::TScreenReaderDriverOrca(const QString &AScreenReaderName, bool ASpeech, bool ABraille)
    : TScreenReaderDriverOrca(AScreenReaderName, ASpeech, ABraille, CreateScreenReaderRemote())
{
}

TScreenReaderDriverOrca::TScreenReaderDriverOrca(const QString &AScreenReaderName, bool ASpeech, bool ABraille,
                                                 std::unique_ptr<ScreenReaderRemote> Controller)
    : TScreenReaderDriver(AScreenReaderName, ASpeech, ABraille), FController(std::move(Controller))
{
}

TScreenReaderDriverOrca::~TScreenReaderDriverOrca()
{
    FController->Release();
}

bool TScreenReaderDriverOrca::Speak(const QString &S, bool Interrupt)
{
    if (S.isEmpty() || !FController->IsConnected())
        return false;
    // A failed interrupt still lets the text through: Orca's next words
    // would cut what it was saying anyway.
    if (Interrupt)
        FController->InterruptSpeech();
    return FController->PresentMessage(S);
}

bool TScreenReaderDriverOrca::Braille(const QString &S)
{
    Q_UNUSED(S);
    return false;
}

bool TScreenReaderDriverOrca::IsSpeaking()
{
    return false;
}

bool TScreenReaderDriverOrca::Silence()
{
    if (!FController->IsConnected())
        return false;
    return FController->InterruptSpeech();
}

bool TScreenReaderDriverOrca::IsActive()
{
    return FController->Connect();
}

bool TScreenReaderDriverOrca::Output(const QString &S, bool Interrupt)
{
    return Speak(S, Interrupt);
}
