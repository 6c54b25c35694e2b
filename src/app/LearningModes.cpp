#include "app/LearningModes.h"

#include "app/LearningModesHost.h"
#include "data/KeyText.h"
#include "data/RandomSource.h"
#include "data/VirtualKeys.h"

namespace {

// Escape is known by its codes, not by its name in the key catalogue: a
// catalogue without "_ESC_", or one that gives its codes another name, must
// not leave the shortcut modes without their way out.
bool IsEscape(const TKeyStruct &keyStruct)
{
    return keyStruct.vkCode == VirtualKey::Escape ||
           (keyStruct.scanCode == 1 && (keyStruct.flags & LLKHF_EXTENDED) == 0);
}

bool SameKey(const TKeyNameRec &a, const TKeyNameRec &b)
{
    return a.KeyName == b.KeyName && a.ScanCodem == b.ScanCodem && a.vkCode == b.vkCode && a.ExtendedS == b.ExtendedS;
}

void InitTimer(QTimer &timer, int interval, TLearningModes *modes, void (TLearningModes::*handler)())
{
    timer.setSingleShot(true);
    timer.setInterval(interval);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, modes, handler);
}

// Arming a timer that already runs leaves its count alone: in Qt, a new
// interval or a start would restart it, and every click or window switch
// during a question would hand out fresh thinking time.
void Arm(QTimer &timer, int interval)
{
    if (timer.isActive())
        return;
    timer.setInterval(interval);
    timer.start();
}

// The interval for the next start; a running count is not touched.
void SetNextInterval(QTimer &timer, int interval)
{
    if (!timer.isActive())
        timer.setInterval(interval);
}

} // namespace

TLearningModes::TLearningModes(TLearningModesHost &host, TKeyNames &keyNames, TKeyText &keyText, TShortcuts &shortcuts,
                               QObject *parent)
    : QObject(parent), FHost(host), FKeyNames(keyNames), FShortcuts(shortcuts), FSpokenTexts(keyText, shortcuts)
{
    InitTimer(Timer4Timeout, 1000, this, &TLearningModes::Timer4TimeoutTimer);
    InitTimer(Timer5VoicePlay, 1, this, &TLearningModes::Timer5VoicePlayTimer);
    InitTimer(Timer6TimeoutS, 500, this, &TLearningModes::Timer6TimeoutSTimer);
    InitTimer(Timer7TolkStop, 100, this, &TLearningModes::Timer7TolkStopTimer);
    InitTimer(Timer8ShortcutStop, 1500, this, &TLearningModes::Timer8ShortcutStopTimer);
    ResetShortcutState();
    ResetPruefung();
}

TLearningModes::~TLearningModes()
{
    StopAllTimers();
}

bool TLearningModes::IsClosing() const
{
    return FHost.IsClosing();
}

bool TLearningModes::VoiceInUse() const
{
    return FHost.VoiceInUse();
}

void TLearningModes::ClearKeyRecs()
{
    AktKey = {};
    MerkAktKey = {};
    FindKey = {};
}

void TLearningModes::StopAllTimers()
{
    for (QTimer *timer : {&Timer4Timeout, &Timer5VoicePlay, &Timer6TimeoutS, &Timer7TolkStop, &Timer8ShortcutStop})
        timer->stop();
    FShortcutStopPending = false;
}

void TLearningModes::StartedFromControl()
{
    Timer7TolkStop.start();
}

void TLearningModes::SetThinkingTime(int milliseconds)
{
    SetNextInterval(Timer4Timeout, milliseconds);
}

// ---- mode switching and announcements ----

int TLearningModes::AktTimeout() const
{
    return FModus == mShortcutPruefung ? Einstellungen.ShortcutTimeout : Einstellungen.KeyTimeout;
}

int TLearningModes::AktFragen() const
{
    return FModus == mShortcutPruefung ? Einstellungen.ShortcutFragen : Einstellungen.KeyFragen;
}

bool TLearningModes::FragenErreicht() const
{
    return IsPruefungModus() && AktFragen() > 0 && FPruefungFragenGestellt >= AktFragen();
}

void TLearningModes::ResetPruefung()
{
    FPruefungFragenGestellt = 0;
    FPruefungRichtig = 0;
    FPruefungPunkte = 0;
    FPruefungEndPending = false;
    FStopWarPruefung = false;
    ResetPendingModifier();
}

bool TLearningModes::ZaehleAntwort(bool richtig)
{
    ++FPruefungFragenGestellt;
    if (richtig) {
        ++FPruefungRichtig;
        ++FPruefungPunkte;
    }
    if (FragenErreicht())
        FPruefungEndPending = true;
    return FragenErreicht();
}

void TLearningModes::SetModus(TModus value)
{
    if (value == FModus)
        return;
    if ((value == mShortcutErforschung || value == mShortcutPruefung) && FShortcuts.Count() == 0)
        return;
    const bool stoppingTest = value == mStop && IsPruefungModus();

    for (QTimer *timer : {&Timer4Timeout, &Timer5VoicePlay, &Timer6TimeoutS, &Timer7TolkStop, &Timer8ShortcutStop})
        timer->stop();
    TimeoutS = false;
    FThinkingTimeOwed = false;
    FVoiceAwaitsTolkStop = false;
    ClearKeyRecs();
    ResetPendingModifier();
    ResetShortcutState();

    FModus = value;
    if (IsPruefungModus())
        ResetPruefung();
    UpdateStatustext();

    // Controls, menus and the capture conditions (modifier state, input
    // area, capture start or end) are the window's part of the switch.
    FHost.ModeChanged(value);
    if (value != mStop) {
        FHost.StopScreenReader();
        Speak(smStart);
    } else {
        FStopWarPruefung = stoppingTest;
        Speak(smStop);
        FStopWarPruefung = false;
        FPruefungEndPending = false;
    }

    FHost.FocusLogView();
    if (value != mStop)
        FHost.StopScreenReader();
}

QString TLearningModes::StatusText() const
{
    switch (FModus) {
    case mErforschung:
        return QStringLiteral("Tasten erforschen; Strg+Leertaste=Stoppen");
    case mPruefung:
        return QStringLiteral("Tasten prüfen; Strg+Leertaste=Stoppen");
    case mShortcutErforschung:
        return QStringLiteral("Shortcuts erforschen; Escape ca. 1,5 Sekunden halten=Stoppen");
    case mShortcutPruefung:
        return QStringLiteral("Shortcuts prüfen; Escape ca. 1,5 Sekunden halten=Stoppen");
    case mStop:
        break;
    }
    // The shortcut texts of the four start items, as German keyboards label them.
    return QStringLiteral("%1=Tasten erforschen; %2=Tasten prüfen; %3=Shortcuts erforschen; %4=Shortcuts prüfen")
        .arg(QStringLiteral("Strg+E"), QStringLiteral("Strg+P"), QStringLiteral("Strg+R"), QStringLiteral("Strg+U"));
}

void TLearningModes::UpdateStatustext()
{
    FHost.SetStatusText(StatusText());
}

void TLearningModes::SetReText(const QString &value, bool announce)
{
    FReText = value;
    // With a voice of ours speaking, the screen reader should not read the entry too.
    TAnnouncement how = TAnnouncement::Silent;
    if (announce && !VoiceInUse())
        how = FLogJustCleared ? TAnnouncement::AfterCurrentSpeech : TAnnouncement::ReplacingPrevious;
    FLogJustCleared = false;
    FHost.LogAppend(value, how);
}

QString TLearningModes::PruefungErgebnisText() const
{
    if (FPruefungFragenGestellt == 0)
        return QStringLiteral("Prüfung beendet.");
    QString text =
        QStringLiteral("Prüfung beendet. %1 von %2 richtig. ").arg(FPruefungRichtig).arg(FPruefungFragenGestellt);
    text += FPruefungPunkte == 1 ? QStringLiteral("1 Punkt.") : QStringLiteral("%1 Punkte.").arg(FPruefungPunkte);
    if (FPruefungEndPending && FPruefungRichtig == FPruefungFragenGestellt)
        text += QStringLiteral(" Perfekt!");
    return text;
}

QString TLearningModes::StartText()
{
    switch (FModus) {
    case mErforschung:
        return QStringLiteral("Starte Tastenerforschung - Steuerung+Leertaste stoppt; ALT+F4 beendet das Programm ...");
    case mShortcutErforschung:
        return QStringLiteral("Starte Shortcut-Erforschung - Escape lange gedrückt halten stoppt ...");
    case mPruefung:
    case mShortcutPruefung: {
        const QString question = FModus == mPruefung ? NextKeyFrage() : NextShortcutFrageText();
        QStringList lines;
        lines << (FModus == mPruefung
                      ? QStringLiteral(
                            "Starte Tastenprüfung - Steuerung+Leertaste stoppt; ALT+F4 beendet das Programm ...")
                      : QStringLiteral("Starte Shortcut-Prüfung - Escape lange gedrückt halten stoppt ..."));
        const int fragen = AktFragen();
        if (fragen > 0)
            lines << (fragen == 1 ? QStringLiteral("Es kommt 1 Frage.")
                                  : QStringLiteral("Es kommen %1 Fragen.").arg(fragen));
        const int timeout = AktTimeout();
        if (timeout > 0)
            lines << (timeout == 1000 ? QStringLiteral("Bedenkzeit 1 Sekunde pro Frage.")
                                      : QStringLiteral("Bedenkzeit %1 Sekunden pro Frage.").arg(timeout / 1000));
        lines << question;
        return lines.join(u'\r');
    }
    case mStop:
        break;
    }
    return QString();
}

void TLearningModes::Speak(TSpeakModus speakModus)
{
    if (IsClosing())
        return;
    Timer4Timeout.stop();
    // A new entry will be spoken (or read) and timed afresh.
    FThinkingTimeOwed = false;

    switch (speakModus) {
    case smStart:
        FHost.LogClear();
        FLogJustCleared = true;
        SetReText(StartText());
        if (IsPruefungModus())
            FHost.LogCaretToLastLineStart();
        FPendingCue = 1;
        break;
    case smStop:
        SetReText(FStopWarPruefung ? PruefungErgebnisText() : QStringLiteral("Erforschung beendet."));
        FPendingCue = 2;
        break;
    case smNone:
        SetReText(FSpokenTexts.NoneKeyEntry(MerkAktKey));
        break;
    case smErforschung:
        SetReText(FSpokenTexts.ErforschungEntry(MerkAktKey));
        break;
    case smShortcutErforschung:
        SetReText(FSpokenTexts.ShortcutErforschungEntry(FShortcutLastCombo));
        break;
    case smPruefungFalsch:
    case smPruefungRichtig:
    case smPruefungTimeout:
    case smShortcutPruefungFalsch:
    case smShortcutPruefungRichtig:
    case smShortcutPruefungTimeout:
        AnnounceJudged(speakModus);
        break;
    }

    if (!Timer5VoicePlay.isActive())
        Timer5VoicePlay.start();
    if ((!VoiceInUse() || FReText.isEmpty()) && IsPruefungModus() && !FPruefungEndPending && AktTimeout() > 0)
        Arm(Timer4Timeout, AktTimeout());
}

void TLearningModes::AnnounceJudged(TSpeakModus speakModus)
{
    const bool keyTest =
        speakModus == smPruefungFalsch || speakModus == smPruefungRichtig || speakModus == smPruefungTimeout;
    auto nextQuestion = [&]() -> QString { return keyTest ? NextKeyFrage() : NextShortcutFrageText(); };
    const TJudgedEntries entries =
        FSpokenTexts.JudgedEntries(speakModus, FPruefungEndPending, nextQuestion, MerkAktKey, FShortcutLastCombo);
    // When a question follows, the screen reader gets only the entry of answer
    // and question, the one a voice speaks: it says every entry it is handed,
    // so it would say the answer twice.
    SetReText(entries.Answer, !entries.AnswerWithQuestion);
    if (entries.AnswerWithQuestion) {
        SetReText(*entries.AnswerWithQuestion);
        FHost.LogCaretToLastLineStart();
    }
    switch (speakModus) {
    case smPruefungFalsch:
    case smShortcutPruefungFalsch:
        FPendingCue = 3;
        break;
    case smPruefungRichtig:
    case smShortcutPruefungRichtig:
        FPendingCue = 4;
        break;
    default:
        FPendingCue = 5;
        break;
    }
}

void TLearningModes::Timer5VoicePlayTimer()
{
    Timer5VoicePlay.stop();
    if (IsClosing())
        return;
    const int cue = FPendingCue;
    if (cue != 0)
        FHost.PlayCue(cue);
    FPendingCue = 0;
    if (VoiceInUse() && !FReText.isEmpty()) {
        // Silencing the screen reader cancels the voice as well: what the
        // control that started the mode makes the screen reader say is cut
        // first, and then the voice speaks.
        if (Timer7TolkStop.isActive()) {
            FVoiceAwaitsTolkStop = true;
            return;
        }
        if (cue == 1 || FScreenReaderMaySpeak)
            FHost.StopScreenReader();
        FScreenReaderMaySpeak = false;
        if (SayWithVoice())
            return;
    }
    if (FPruefungEndPending && IsPruefungModus())
        FHost.RequestStop();
}

void TLearningModes::Timer7TolkStopTimer()
{
    Timer7TolkStop.stop();
    if (IsClosing())
        return;
    // Without a voice the screen reader was handed the start entry as it was
    // written; saying the log again now would only cut that off and repeat it.
    if (!VoiceInUse())
        return;
    FHost.StopScreenReader();
    if (FVoiceAwaitsTolkStop && !FReText.isEmpty()) {
        FVoiceAwaitsTolkStop = false;
        FScreenReaderMaySpeak = false;
        if (!SayWithVoice() && FPruefungEndPending && IsPruefungModus())
            FHost.RequestStop();
    }
}

bool TLearningModes::SayWithVoice()
{
    if (FHost.SpeakWithVoice(FReText))
        return true;
    // The voice could not take the text (its server stopped answering): the
    // screen reader says it rather than nobody, and as no end of speech will
    // come, a question's thinking time starts now.
    FHost.TellScreenReader(FReText);
    if (IsPruefungModus() && !FPruefungEndPending) {
        FThinkingTimeOwed = true;
        if (FCaptureOn && AktTimeout() > 0)
            Arm(Timer4Timeout, AktTimeout());
    }
    return false;
}

// ---- thinking time ----

void TLearningModes::ArmThinkingTime()
{
    if (AktTimeout() > 0)
        Arm(Timer4Timeout, AktTimeout());
}

void TLearningModes::Timer4TimeoutTimer()
{
    Timer4Timeout.stop();
    if (IsClosing() || !IsPruefungModus() || FPruefungEndPending)
        return;
    TimeoutS = true;
    Timer6TimeoutS.setInterval(Einstellungen.SoundS || !Einstellungen.Stimme.isEmpty() ? 600 : 300);
    Timer6TimeoutS.start();
    ZaehleAntwort(false);
    Speak(FModus == mShortcutPruefung ? smShortcutPruefungTimeout : smPruefungTimeout);
}

void TLearningModes::Timer6TimeoutSTimer()
{
    Timer6TimeoutS.stop();
    if (!IsClosing())
        TimeoutS = false;
}

void TLearningModes::SpeechStartStream()
{
    if (IsClosing())
        return;
    FThinkingTimeOwed = false;
    Timer4Timeout.stop();
}

void TLearningModes::VoiceApplied()
{
    if (IsClosing())
        return;
    // The screen reader may still be saying an entry handed to it before the
    // voice came; the voice's next entry replaces it, as its own would be.
    FScreenReaderMaySpeak = FModus != mStop;
    if (!IsPruefungModus() || FPruefungEndPending)
        return;
    FThinkingTimeOwed = true;
    if (FCaptureOn && AktTimeout() > 0)
        Arm(Timer4Timeout, AktTimeout());
}

void TLearningModes::SpeechEndStream()
{
    if (IsClosing())
        return;
    if (FPruefungEndPending && IsPruefungModus()) {
        FHost.RequestStop();
        return;
    }
    if (FCaptureOn && IsPruefungModus() && AktTimeout() > 0)
        Arm(Timer4Timeout, AktTimeout());
    else
        Timer4Timeout.stop();
}

void TLearningModes::CaptureSwitchedOn()
{
    FCaptureOn = true;
    // With a voice in use the time starts at the end of what it says.
    if (!IsClosing() && IsPruefungModus() && AktTimeout() >= 1 && (!VoiceInUse() || FThinkingTimeOwed))
        Arm(Timer4Timeout, AktTimeout());
    else
        Timer4Timeout.stop();
}

void TLearningModes::CaptureSwitchedOff()
{
    FCaptureOn = false;
    ResetPendingModifier();
    AktKey = {};
    Timer8ShortcutStop.stop();
    FShortcutPressed.clear();
    FShortcutComboKeys.clear();
    FShortcutStopPending = false;
    FShortcutIgnoreCombo = false;
    FShortcutEscapeAlone = false;
    Timer4Timeout.stop();
}

// ---- captured keys ----

void TLearningModes::CapturedKey(const TKeyStruct &keyStruct, bool released, bool ctrlHeld, bool altHeld)
{
    if (FModus == mStop)
        return;
    if (IsShortcutModus()) {
        // The last answer of a test is being announced; nothing more counts.
        if (!FPruefungEndPending)
            TrackShortcutKey(keyStruct);
        return;
    }
    HandleKeyModeEvent(keyStruct, released, ctrlHeld, altHeld);
}

void TLearningModes::KeyboardReleased(const TKeyboardRelease &release)
{
    if (IsClosing() || FModus == mStop)
        return;
    // Posted, like the user's own stop: the announcement comes once the
    // main thread is free again.
    if (release.Gesture == TExitGesture::Close)
        FHost.RequestClose();
    else
        FHost.RequestStop();
}

void TLearningModes::KeyboardNotice(const QString &text)
{
    if (IsClosing())
        return;
    // Said by the screen reader even while a voice of ours is chosen: it is
    // about the desktop, not the lesson, and comes only once.
    FHost.LogAppend(text, TAnnouncement::AfterCurrentSpeech);
}

// ---- key modes ----

void TLearningModes::ResetPendingModifier()
{
    FPendingModifierActive = false;
    FPendingModifierUsed = false;
    FPendingModifierKey = {};
}

void TLearningModes::HandleKeyModeEvent(const TKeyStruct &keyStruct, bool released, bool ctrlHeld, bool altHeld)
{
    const std::uint32_t vk = keyStruct.vkCode;
    if (!released) {
        if (vk == VirtualKey::Space && ctrlHeld) {
            ResetPendingModifier();
            FHost.RequestStop();
            return;
        }
        if (vk == VirtualKey::F4 && altHeld) {
            ResetPendingModifier();
            FHost.RequestClose();
            return;
        }
    }
    if (FModus == mPruefung && FPruefungEndPending)
        return;

    const TKeyNameRec found = FKeyNames.FindKey(keyStruct);
    const bool known = !found.KeyName.isEmpty();

    if (released) {
        const TKeyNameRec key = known ? found : FKeyNames.GetNoneKey(keyStruct);
        if (FModus == mPruefung && FPendingModifierActive && SameKey(FPendingModifierKey, key)) {
            if (FPendingModifierUsed || TimeoutS) {
                ResetPendingModifier();
                ArmThinkingTime();
            } else {
                MerkAktKey = FPendingModifierKey;
                const bool right = MerkAktKey.KeyName == FindKey.KeyName;
                ResetPendingModifier();
                ZaehleAntwort(right);
                Speak(right ? smPruefungRichtig : smPruefungFalsch);
            }
        } else if (SameKey(key, AktKey)) {
            AktKey = {};
        }
        return;
    }

    if (TimeoutS) {
        FHost.Beep();
        return;
    }
    if (FModus == mPruefung && FPendingModifierActive && !VirtualKey::IsModifier(vk)) {
        FPendingModifierUsed = true;
        if (known)
            ResetPendingModifier();
    }
    if (!known) {
        if (FModus == mErforschung) {
            const TKeyNameRec none = FKeyNames.GetNoneKey(keyStruct);
            if (!SameKey(none, AktKey)) {
                AktKey = none;
                MerkAktKey = none;
                Speak(smNone);
            }
        }
        return;
    }
    if (FModus == mPruefung && VirtualKey::IsModifier(vk)) {
        if (!FPendingModifierActive) {
            FPendingModifierActive = true;
            FPendingModifierUsed = false;
            FPendingModifierKey = found;
            Timer4Timeout.stop();
        } else if (!SameKey(FPendingModifierKey, found)) {
            FPendingModifierUsed = true;
        }
        return;
    }
    if (SameKey(found, AktKey))
        return;
    AktKey = found;
    MerkAktKey = found;
    if (FModus == mErforschung) {
        Speak(smErforschung);
    } else if (FModus == mPruefung) {
        const bool right = found.KeyName == FindKey.KeyName;
        ZaehleAntwort(right);
        Speak(right ? smPruefungRichtig : smPruefungFalsch);
    }
}

// ---- shortcut modes ----

void TLearningModes::ResetShortcutState()
{
    Timer8ShortcutStop.stop();
    FShortcutPressed.clear();
    FShortcutComboKeys.clear();
    FShortcutExpected = {};
    FShortcutLastCombo.clear();
    FShortcutStopPending = false;
    FShortcutIgnoreCombo = false;
    FShortcutEscapeAlone = false;
}

QString TLearningModes::PressedComboText() const
{
    return NormalizeKeyCombo(FShortcutComboKeys.join(u'+'));
}

void TLearningModes::TrackShortcutKey(const TKeyStruct &keyStruct)
{
    const bool released = (keyStruct.flags & LLKHF_UP) != 0;
    TKeyNameRec key = FKeyNames.FindKey(keyStruct);
    if (key.KeyName.isEmpty())
        key = FKeyNames.GetNoneKey(keyStruct);
    const bool escape = IsEscape(keyStruct);

    if (TimeoutS) {
        if (!escape) {
            if (!released)
                FHost.Beep();
            return;
        }
        if (!released)
            FShortcutIgnoreCombo = true;
    }

    auto findPressed = [&]() -> qsizetype {
        for (qsizetype i = 0; i < FShortcutPressed.size(); ++i)
            if (SameKey(FShortcutPressed[i], key))
                return i;
        return -1;
    };

    if (released) {
        const qsizetype index = findPressed();
        if (index >= 0)
            FShortcutPressed.removeAt(index);
        if (escape) {
            Timer8ShortcutStop.stop();
            FShortcutEscapeAlone = false;
        }
        if (FShortcutStopPending) {
            if (FShortcutPressed.isEmpty())
                SetModus(mStop);
            return;
        }
        if (FShortcutPressed.isEmpty()) {
            if (FShortcutIgnoreCombo) {
                FShortcutComboKeys.clear();
                FShortcutIgnoreCombo = false;
            } else {
                JudgeShortcutCombo();
            }
        }
        return;
    }

    if (findPressed() >= 0)
        return;
    if (FShortcutPressed.isEmpty())
        Timer4Timeout.stop();
    FShortcutPressed.append(key);
    if (!FShortcutComboKeys.contains(key.KeyName))
        FShortcutComboKeys.append(key.KeyName);
    FShortcutEscapeAlone = escape && FShortcutPressed.size() == 1 && FShortcutComboKeys.size() == 1;
    if (FShortcutEscapeAlone) {
        Timer8ShortcutStop.setInterval(1500);
        Timer8ShortcutStop.start();
    } else {
        Timer8ShortcutStop.stop();
    }
}

void TLearningModes::Timer8ShortcutStopTimer()
{
    Timer8ShortcutStop.stop();
    if (IsClosing() || !IsShortcutModus())
        return;
    if (FShortcutEscapeAlone && FShortcutPressed.size() == 1)
        FShortcutStopPending = true;
}

void TLearningModes::JudgeShortcutCombo()
{
    FShortcutLastCombo = PressedComboText();
    FShortcutComboKeys.clear();
    if (FShortcutLastCombo.isEmpty())
        return;
    if (FModus == mShortcutErforschung) {
        Speak(smShortcutErforschung);
    } else if (FModus == mShortcutPruefung) {
        const bool right =
            FShortcuts.MatchesExpected(FShortcutLastCombo, FShortcutExpected, FShortcutFragePruefart == 0);
        ZaehleAntwort(right);
        Speak(right ? smShortcutPruefungRichtig : smShortcutPruefungFalsch);
    }
}

void TLearningModes::NextShortcutFrage()
{
    int kind = Einstellungen.ShortcutPruefart;
    if (kind == 2)
        kind = RandomBelow(2);
    FShortcutFragePruefart = kind == 0 ? 0 : 1;
    FShortcutExpected = FShortcuts.GetRandomShortcut(FShortcutFragePruefart == 0);
}

QString TLearningModes::NextKeyFrage()
{
    FindKey = FKeyNames.GetRandomKey();
    return FSpokenTexts.KeyFrageText(FindKey);
}

QString TLearningModes::NextShortcutFrageText()
{
    NextShortcutFrage();
    return FSpokenTexts.ShortcutFrageText(FShortcutExpected, FShortcutFragePruefart);
}
