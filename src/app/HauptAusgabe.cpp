// Where the main window meets sound, voice, screen reader and key capture.

#include "app/Haupt.h"

bool TForm1::VoiceInUse() const
{
    return false;
}

void TForm1::PlayCue(int cue)
{
    Q_UNUSED(cue);
}

void TForm1::SpeakWithVoice(const QString &text)
{
    Q_UNUSED(text);
}

void TForm1::StopScreenReader() {}

void TForm1::ScreenReaderSpeakAll() {}

void TForm1::SetCapture(bool on)
{
    FCaptureOn = on;
}

bool TForm1::CaptureOn() const
{
    return FCaptureOn;
}

void TForm1::ClearModifierState() {}
