// The four learning modes of the main window: switching, announcing,
// judging, counting and the thinking time.

#include "app/Haupt.h"

#include "app/LogView.h"
#include "data/KeyText.h"
#include "data/RandomSource.h"
#include "keyboard/CaptureControl.h"
#include "speech/ZkSpeech.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

const QString kEsc = QStringLiteral("_ESC_");

bool SameKey(const TKeyNameRec &a, const TKeyNameRec &b)
{
    return a.KeyName == b.KeyName && a.ScanCodem == b.ScanCodem && a.vkCode == b.vkCode && a.ExtendedS == b.ExtendedS;
}

bool IsModifierVk(std::uint32_t vk)
{
    return vk == 16 || vk == 17 || vk == 18 || vk == 91 || vk == 92 || (vk >= 160 && vk <= 165);
}

void StartIfStopped(QTimer &timer)
{
    if (!timer.isActive())
        timer.start();
}

// A timer armed with an interval it already has keeps its running count;
// a new interval restarts it.
void Arm(QTimer &timer, int interval)
{
    if (timer.interval() != interval)
        timer.setInterval(interval);
    StartIfStopped(timer);
}

} // namespace

// ---- mode switching and announcements ----

int TForm1::AktTimeout() const
{
    return FModus == mShortcutPruefung ? Einstellungen.ShortcutTimeout : Einstellungen.KeyTimeout;
}

int TForm1::AktFragen() const
{
    return FModus == mShortcutPruefung ? Einstellungen.ShortcutFragen : Einstellungen.KeyFragen;
}

bool TForm1::FragenErreicht() const
{
    return IsPruefungModus() && AktFragen() > 0 && FPruefungFragenGestellt >= AktFragen();
}

void TForm1::ResetPruefung()
{
    FPruefungFragenGestellt = 0;
    FPruefungRichtig = 0;
    FPruefungPunkte = 0;
    FPruefungEndPending = false;
    FStopWarPruefung = false;
    ResetPendingModifier();
}

bool TForm1::ZaehleAntwort(bool richtig)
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

void TForm1::SetModus(TModus value)
{
    if (value == FModus)
        return;
    if ((value == mShortcutErforschung || value == mShortcutPruefung) && (!FShortcuts || FShortcuts->Count() == 0))
        return;
    const bool stoppingTest = value == mStop && IsPruefungModus();

    for (QTimer *timer : {&Timer4Timeout, &Timer5VoicePlay, &Timer6TimeoutS, &Timer7TolkStop, &Timer8ShortcutStop})
        timer->stop();
    TimeoutS = false;
    ClearKeyRecs();
    FCapture->ClearModifierState();
    ResetPendingModifier();
    ResetShortcutState();

    FModus = value;
    FCapture->SetModus(value);

    MenuEinstPruefOpt->setEnabled(value == mStop);
    MenuEinstShortcutOpt->setEnabled(value == mStop);
    MenuEinstDateien->setEnabled(value == mStop && !MenuEinstDateien->actions().isEmpty());
    MenuEinstShortcutDateien->setEnabled(value == mStop && !MenuEinstShortcutDateien->actions().isEmpty());

    if (IsPruefungModus())
        ResetPruefung();
    UpdateStatustext();

    if (value != mStop) {
        RichEdit1->setContextMenuPolicy(Qt::NoContextMenu);
        for (QPushButton *button : {Btn1Erforschung, Btn2Pruefung, Btn5ShortcutErforschung, Btn6ShortcutPruefung})
            button->setEnabled(false);
        Btn3Stoppen->setEnabled(true);
        FCapture->ModeStarted();
        StopScreenReader();
        Speak(smStart);
    } else {
        FCapture->ModeStopped();
        EnableModeButtons();
        Btn3Stoppen->setEnabled(false);
        FStopWarPruefung = stoppingTest;
        Speak(smStop);
        FStopWarPruefung = false;
        FPruefungEndPending = false;
        RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    }

    if (isVisible())
        RichEdit1->setFocus();
    if (value != mStop)
        StopScreenReader();
}

QString TForm1::StatusText() const
{
    switch (FModus) {
    case mErforschung: return QStringLiteral("Tasten erforschen; Strg+Leertaste=Stoppen");
    case mPruefung: return QStringLiteral("Tasten prüfen; Strg+Leertaste=Stoppen");
    case mShortcutErforschung: return QStringLiteral("Shortcuts erforschen; Escape ca. 1,5 Sekunden halten=Stoppen");
    case mShortcutPruefung: return QStringLiteral("Shortcuts prüfen; Escape ca. 1,5 Sekunden halten=Stoppen");
    case mStop: break;
    }
    // The shortcut texts of the four start items, as German keyboards label them.
    return QStringLiteral("%1=Tasten erforschen; %2=Tasten prüfen; %3=Shortcuts erforschen; %4=Shortcuts prüfen")
        .arg(QStringLiteral("Strg+E"), QStringLiteral("Strg+P"), QStringLiteral("Strg+R"), QStringLiteral("Strg+U"));
}

void TForm1::UpdateStatustext()
{
    StatusPanel->setText(StatusText());
}

void TForm1::SetReText(const QString &value)
{
    FReText = value;
    // With a voice of ours speaking, the screen reader should not read the entry too.
    RichEdit1->SetAnnounceEntries(!VoiceInUse());
    RichEdit1->AppendEntry(value);
}

QString TForm1::PruefungErgebnisText() const
{
    if (FPruefungFragenGestellt == 0)
        return QStringLiteral("Prüfung beendet.");
    QString text = QStringLiteral("Prüfung beendet. %1 von %2 richtig. ").arg(FPruefungRichtig).arg(FPruefungFragenGestellt);
    text += FPruefungPunkte == 1 ? QStringLiteral("1 Punkt.") : QStringLiteral("%1 Punkte.").arg(FPruefungPunkte);
    if (FPruefungEndPending && FPruefungRichtig == FPruefungFragenGestellt)
        text += QStringLiteral(" Perfekt!");
    return text;
}

QString TForm1::StartText()
{
    switch (FModus) {
    case mErforschung:
        return QStringLiteral("Starte Tastenerforschung - Steuerung+Leertaste stoppt; ALT+F4 beendet das Programm ...");
    case mShortcutErforschung:
        return QStringLiteral("Starte Shortcut-Erforschung - Escape lange gedrückt halten stoppt ...");
    case mPruefung:
    case mShortcutPruefung: {
        QString question;
        if (FModus == mPruefung) {
            FindKey = FKeyNames->GetRandomKey();
            question = FSpokenTexts->KeyFrageText(FindKey);
        } else {
            NextShortcutFrage();
            question = FSpokenTexts->ShortcutFrageText(FShortcutExpected, FShortcutFragePruefart);
        }
        QStringList lines;
        lines << (FModus == mPruefung
                      ? QStringLiteral("Starte Tastenprüfung - Steuerung+Leertaste stoppt; ALT+F4 beendet das Programm ...")
                      : QStringLiteral("Starte Shortcut-Prüfung - Escape lange gedrückt halten stoppt ..."));
        const int fragen = AktFragen();
        if (fragen > 0)
            lines << (fragen == 1 ? QStringLiteral("Es kommt 1 Frage.") : QStringLiteral("Es kommen %1 Fragen.").arg(fragen));
        const int timeout = AktTimeout();
        if (timeout > 0)
            lines << (timeout == 1000 ? QStringLiteral("Bedenkzeit 1 Sekunde pro Frage.")
                                      : QStringLiteral("Bedenkzeit %1 Sekunden pro Frage.").arg(timeout / 1000));
        lines << question;
        return lines.join(u'\r');
    }
    case mStop: break;
    }
    return QString();
}

void TForm1::Speak(TSpeakModus speakModus)
{
    if (IsClosing || !FSpeech)
        return;
    Timer4Timeout.stop();

    switch (speakModus) {
    case smStart:
        RichEdit1->Clear();
        SetReText(StartText());
        if (IsPruefungModus())
            RichEdit1->CaretToLastLineStart();
        FPendingCue = 1;
        break;
    case smStop:
        SetReText(FStopWarPruefung ? PruefungErgebnisText() : QStringLiteral("Erforschung beendet."));
        FPendingCue = 2;
        break;
    case smNone:
        SetReText(FSpokenTexts->NoneKeyEntry(MerkAktKey));
        break;
    case smErforschung:
        SetReText(FSpokenTexts->ErforschungEntry(MerkAktKey));
        break;
    case smShortcutErforschung:
        SetReText(FSpokenTexts->ShortcutErforschungEntry(FShortcutLastCombo));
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

    StartIfStopped(Timer5VoicePlay);
    if ((!VoiceInUse() || FReText.isEmpty()) && IsPruefungModus() && !FPruefungEndPending && AktTimeout() > 0)
        Arm(Timer4Timeout, AktTimeout());
}

void TForm1::AnnounceJudged(TSpeakModus speakModus)
{
    const bool keyTest = speakModus == smPruefungFalsch || speakModus == smPruefungRichtig || speakModus == smPruefungTimeout;
    auto nextQuestion = [&]() -> QString {
        if (keyTest) {
            FindKey = FKeyNames->GetRandomKey();
            return FSpokenTexts->KeyFrageText(FindKey);
        }
        NextShortcutFrage();
        return FSpokenTexts->ShortcutFrageText(FShortcutExpected, FShortcutFragePruefart);
    };
    const TJudgedEntries entries =
        FSpokenTexts->JudgedEntries(speakModus, FPruefungEndPending, nextQuestion, MerkAktKey, FShortcutLastCombo);
    SetReText(entries.Answer);
    if (entries.AnswerWithQuestion) {
        SetReText(*entries.AnswerWithQuestion);
        RichEdit1->CaretToLastLineStart();
    }
    switch (speakModus) {
    case smPruefungFalsch:
    case smShortcutPruefungFalsch: FPendingCue = 3; break;
    case smPruefungRichtig:
    case smShortcutPruefungRichtig: FPendingCue = 4; break;
    default: FPendingCue = 5; break;
    }
}

void TForm1::Timer5VoicePlayTimer()
{
    Timer5VoicePlay.stop();
    if (IsClosing)
        return;
    const int cue = FPendingCue;
    if (cue != 0)
        PlayCue(cue);
    FPendingCue = 0;
    if (VoiceInUse() && !FReText.isEmpty()) {
        if (cue == 1)
            StopScreenReader();
        SpeakWithVoice(FReText);
        return;
    }
    if (FPruefungEndPending && IsPruefungModus())
        PostToSelf(WM_STOP_REQUEST);
}

void TForm1::Timer7TolkStopTimer()
{
    Timer7TolkStop.stop();
    if (IsClosing)
        return;
    if (VoiceInUse())
        StopScreenReader();
    else
        ScreenReaderSpeakAll();
}

// ---- thinking time ----

void TForm1::ArmThinkingTime()
{
    if (AktTimeout() > 0)
        Arm(Timer4Timeout, AktTimeout());
}

void TForm1::Timer4TimeoutTimer()
{
    Timer4Timeout.stop();
    if (IsClosing || !IsPruefungModus() || FPruefungEndPending)
        return;
    TimeoutS = true;
    Timer6TimeoutS.setInterval(Einstellungen.SoundS || !Einstellungen.Stimme.isEmpty() ? 600 : 300);
    Timer6TimeoutS.start();
    ZaehleAntwort(false);
    Speak(FModus == mShortcutPruefung ? smShortcutPruefungTimeout : smPruefungTimeout);
}

void TForm1::Timer6TimeoutSTimer()
{
    Timer6TimeoutS.stop();
    if (!IsClosing)
        TimeoutS = false;
}

void TForm1::SpeechStartStream()
{
    if (IsClosing)
        return;
    Timer4Timeout.stop();
}

void TForm1::SpeechEndStream()
{
    if (IsClosing)
        return;
    if (FPruefungEndPending && IsPruefungModus()) {
        PostToSelf(WM_STOP_REQUEST);
        return;
    }
    if (AktTimeout() > 0)
        Timer4Timeout.setInterval(AktTimeout());
    if (FCapture->HookS() && IsPruefungModus() && AktTimeout() > 0)
        StartIfStopped(Timer4Timeout);
    else
        Timer4Timeout.stop();
}

void TForm1::CaptureSwitchedOn()
{
    if (AktTimeout() > 0)
        Timer4Timeout.setInterval(AktTimeout());
    const bool noVoice = Einstellungen.Stimme.isEmpty() || FSpeech->TokenNrIndex().Nr == -1;
    if (!IsClosing && IsPruefungModus() && AktTimeout() >= 1 && noVoice)
        StartIfStopped(Timer4Timeout);
    else
        Timer4Timeout.stop();
}

void TForm1::CaptureSwitchedOff()
{
    ResetPendingModifier();
    AktKey = {};
    Timer8ShortcutStop.stop();
    FShortcutPressed.clear();
    FShortcutComboKeys.clear();
    FShortcutStopPending = false;
    FShortcutIgnoreCombo = false;
    Timer4Timeout.stop();
}

// ---- key modes ----

void TForm1::ResetPendingModifier()
{
    FPendingModifierActive = false;
    FPendingModifierUsed = false;
    FPendingModifierKey = {};
}

void TForm1::HandleKeyModeEvent(const TKeyStruct &keyStruct, bool released, bool ctrlHeld, bool altHeld)
{
    const std::uint32_t vk = keyStruct.vkCode;
    if (!released) {
        if (vk == 32 && ctrlHeld) {
            ResetPendingModifier();
            PostToSelf(WM_STOP_REQUEST);
            return;
        }
        if (vk == 115 && altHeld) {
            ResetPendingModifier();
            PostToSelf(WM_CLOSE_REQUEST);
            return;
        }
    }
    if (FModus == mPruefung && FPruefungEndPending)
        return;

    const TKeyNameRec found = FKeyNames->FindKey(keyStruct);
    const bool known = !found.KeyName.isEmpty();

    if (released) {
        const TKeyNameRec key = known ? found : FKeyNames->GetNoneKey(keyStruct);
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
        BeepDefault();
        return;
    }
    if (FModus == mPruefung && FPendingModifierActive && !IsModifierVk(vk)) {
        FPendingModifierUsed = true;
        if (known)
            ResetPendingModifier();
    }
    if (!known) {
        if (FModus == mErforschung) {
            const TKeyNameRec none = FKeyNames->GetNoneKey(keyStruct);
            if (!SameKey(none, AktKey)) {
                AktKey = none;
                MerkAktKey = none;
                Speak(smNone);
            }
        }
        return;
    }
    if (FModus == mPruefung && IsModifierVk(vk)) {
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

void TForm1::ResetShortcutState()
{
    Timer8ShortcutStop.stop();
    FShortcutPressed.clear();
    FShortcutComboKeys.clear();
    FShortcutExpected = {};
    FShortcutLastCombo.clear();
    FShortcutStopPending = false;
    FShortcutIgnoreCombo = false;
}

QString TForm1::PressedComboText() const
{
    return NormalizeKeyCombo(FShortcutComboKeys.join(u'+'));
}

void TForm1::TrackShortcutKey(const TKeyStruct &keyStruct)
{
    const bool released = (keyStruct.flags & LLKHF_UP) != 0;
    TKeyNameRec key = FKeyNames->FindKey(keyStruct);
    if (key.KeyName.isEmpty())
        key = FKeyNames->GetNoneKey(keyStruct);

    if (TimeoutS) {
        if (key.KeyName != kEsc) {
            if (!released)
                BeepDefault();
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
        if (key.KeyName == kEsc)
            Timer8ShortcutStop.stop();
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
    if (key.KeyName == kEsc && FShortcutPressed.size() == 1 && FShortcutComboKeys.size() == 1) {
        Timer8ShortcutStop.setInterval(1500);
        Timer8ShortcutStop.start();
    } else {
        Timer8ShortcutStop.stop();
    }
}

void TForm1::Timer8ShortcutStopTimer()
{
    Timer8ShortcutStop.stop();
    if (IsClosing || !IsShortcutModus())
        return;
    if (FShortcutPressed.size() == 1 && FShortcutPressed.first().KeyName == kEsc)
        FShortcutStopPending = true;
}

void TForm1::JudgeShortcutCombo()
{
    FShortcutLastCombo = PressedComboText();
    FShortcutComboKeys.clear();
    if (FShortcutLastCombo.isEmpty())
        return;
    if (FModus == mShortcutErforschung) {
        Speak(smShortcutErforschung);
    } else if (FModus == mShortcutPruefung) {
        const bool right =
            FShortcuts && FShortcuts->MatchesExpected(FShortcutLastCombo, FShortcutExpected, FShortcutFragePruefart == 0);
        ZaehleAntwort(right);
        Speak(right ? smShortcutPruefungRichtig : smShortcutPruefungFalsch);
    }
}

void TForm1::NextShortcutFrage()
{
    if (!FShortcuts) {
        FShortcutExpected = {};
        return;
    }
    int kind = Einstellungen.ShortcutPruefart;
    if (kind == 2)
        kind = RandomBelow(2);
    FShortcutFragePruefart = kind == 0 ? 0 : 1;
    FShortcutExpected = FShortcuts->GetRandomShortcut(FShortcutFragePruefart == 0);
}
