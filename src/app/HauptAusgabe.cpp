// Where the main window meets sound, voice, screen reader and key capture.

#include "app/Haupt.h"

#include "app/LogView.h"
#include "keyboard/CaptureControl.h"
#include "speech/TolkSRD.h"
#include "speech/ZkSpeech.h"

bool TForm1::VoiceInUse() const
{
    return !Einstellungen.Stimme.isEmpty() && FSpeech && FSpeech->TokenNrIndex().Nr >= 0;
}

void TForm1::PlayCue(int cue)
{
    // Any number but 1 to 5 only stops the cue still playing (shutdown uses 0).
    FSoundCues.PlayCue(cue);
}

void TForm1::SpeakWithVoice(const QString &text)
{
    FSpeech->SpeakReplace(text);
}

void TForm1::StopScreenReader()
{
    if (IsClosing || !FTolkSRD || !FSpeech || !VoiceInUse())
        return;
    try {
        FTolkSRD->Stop();
    } catch (...) {
        // Silencing the screen reader is a courtesy; its failure changes nothing here.
    }
}

void TForm1::ScreenReaderSpeakAll()
{
    if (FTolkSRD)
        FTolkSRD->Speak(RichEdit1->AllText(), true);
}

