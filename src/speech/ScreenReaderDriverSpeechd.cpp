#include "speech/ScreenReaderDriverSpeechd.h"

#include "platform/orca/ScreenReaderRemote.h"

TScreenReaderDriverSpeechd::TScreenReaderDriverSpeechd(const QString &AScreenReaderName, bool ASpeech, bool ABraille,
                                                       qint64 PresenceCacheMs)
    : TScreenReaderDriver(AScreenReaderName, ASpeech, ABraille), FSpeech(CreateScreenReaderSpeech()),
      FDisplay(CreateBrailleDisplay()),
      FScreenReaderRunning(&ScreenReaderRunningInSession, std::chrono::milliseconds(PresenceCacheMs))
{
    FBrailleHold.setSingleShot(true);
    FBrailleHold.setInterval(BrailleHoldMs);
    FBrailleHold.callOnTimeout([this] { FDisplay->Release(); });
}

TScreenReaderDriverSpeechd::~TScreenReaderDriverSpeechd()
{
    FBrailleHold.stop();
    FDisplay->Disconnect();
    FSpeech->Disconnect();
}

bool TScreenReaderDriverSpeechd::Speak(const QString &S, bool Interrupt)
{
    if (S.isEmpty())
        return false;
    if (Interrupt)
        Silence();
    return FSpeech->Speak(S);
}

bool TScreenReaderDriverSpeechd::Braille(const QString &S)
{
    if (S.isEmpty())
        return false;
    const bool shown = FDisplay->Show(S);
    // A text brltty did not answer for in time is still shown once it does;
    // the display goes back to the screen reader after it all the same.
    FBrailleHold.start();
    return shown;
}

bool TScreenReaderDriverSpeechd::IsSpeaking()
{
    return false;
}

bool TScreenReaderDriverSpeechd::Silence()
{
    return FSpeech->SilenceScreenReader();
}

bool TScreenReaderDriverSpeechd::IsActive()
{
    return FScreenReaderRunning.Answer() && FSpeech->Connect();
}

bool TScreenReaderDriverSpeechd::Output(const QString &S, bool Interrupt)
{
    const bool Spoken = Speak(S, Interrupt);
    const bool Brailled = Braille(S);
    return Spoken || Brailled;
}
