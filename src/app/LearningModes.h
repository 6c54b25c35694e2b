#pragma once

#include "app/SpokenTexts.h"
#include "data/KeyNames.h"
#include "data/Shortcuts.h"
#include "keyboard/CaptureClient.h"
#include "settings/DatenC.h"

#include <QObject>
#include <QTimer>

class TKeyText;
class TLearningModesHost;

// The four learning modes and the resting state: switching the mode, the
// announcement pipeline (Speak, the log entry, the cue, the voice), the key
// and combination tracking, judging, counting, the thinking time and the
// summary. It owns the mode's timers and talks to the window only through
// its host; captured keys arrive as the capture control's client.
//
// Main thread only.
class TLearningModes : public QObject, public TCaptureClient {
    Q_OBJECT
public:
    // The catalogues belong to the caller and must outlive this object; an
    // empty shortcut list keeps the shortcut modes from starting.
    TLearningModes(TLearningModesHost &host, TKeyNames &keyNames, TKeyText &keyText, TShortcuts &shortcuts,
                   QObject *parent = nullptr);
    ~TLearningModes() override;

    // ---- Mode and announcements -------------------------------------------

    TModus Modus() const { return FModus; }
    // The only way the mode changes.
    void SetModus(TModus value);
    void Speak(TSpeakModus speakModus);
    QString ReText() const { return FReText; }
    // announce false: the entry is logged, but not handed to assistive
    // technology. The first entry after a mode start is said after what the
    // screen reader is saying; every later one cuts off the one before.
    void SetReText(const QString &value, bool announce = true);
    void UpdateStatustext();
    QString StatusText() const;
    QString PruefungErgebnisText() const;

    bool IsPruefungModus() const { return FModus == mPruefung || FModus == mShortcutPruefung; }
    bool IsShortcutModus() const { return FModus == mShortcutErforschung || FModus == mShortcutPruefung; }
    int AktTimeout() const;
    int AktFragen() const;
    bool FragenErreicht() const;
    void ResetPruefung();
    bool ZaehleAntwort(bool richtig);
    bool PruefungEndPending() const { return FPruefungEndPending; }

    // A mode was started from a button, a menu item or its shortcut key:
    // the screen reader is dealt with shortly after (Timer7TolkStop).
    void StartedFromControl();
    // The settings changed the thinking time while no question runs.
    void SetThinkingTime(int milliseconds);
    // Close request or shutdown: every timer of the modes stops, and a
    // pending shortcut stop is forgotten.
    void StopAllTimers();

    // ---- Voice events ---------------------------------------------------------

    void SpeechStartStream();
    void SpeechEndStream();
    // The voice was changed (or chosen, or given up) while the program runs.
    void VoiceApplied();

    // ---- Captured keys --------------------------------------------------------

    void CapturedKey(const TKeyStruct &keyStruct, bool released, bool ctrlHeld, bool altHeld) override;
    void CaptureSwitchedOn() override;
    void CaptureSwitchedOff() override;
    // The hook thread gave the keyboard back on its own: the mode ends as if
    // the user had stopped it (or the program closes after Alt+F4).
    void KeyboardReleased(const TKeyboardRelease &release) override;
    // What the desktop's keyboard cannot do here: logged and handed to the
    // screen reader, whatever runs.
    void KeyboardNotice(const QString &text) override;

    // ---- Key modes --------------------------------------------------------------

    void HandleKeyModeEvent(const TKeyStruct &keyStruct, bool released, bool ctrlHeld, bool altHeld);
    void ResetPendingModifier();
    // The key held now, the key last announced, the key the test asks for,
    // and the blocking time after a timeout.
    TKeyNameRec AktKey;
    TKeyNameRec MerkAktKey;
    TKeyNameRec FindKey;
    bool TimeoutS = false;

    // ---- Shortcut modes -----------------------------------------------------------

    void TrackShortcutKey(const TKeyStruct &keyStruct);
    void JudgeShortcutCombo();
    void NextShortcutFrage();
    QString PressedComboText() const;
    void ResetShortcutState();
    const TShortcutRec &ShortcutExpected() const { return FShortcutExpected; }
    int ShortcutFragePruefart() const { return FShortcutFragePruefart; }
    bool ShortcutStopPending() const { return FShortcutStopPending; }

    // ---- Timers and their handlers ----------------------------------------------

    QTimer Timer4Timeout;
    QTimer Timer5VoicePlay;
    QTimer Timer6TimeoutS;
    QTimer Timer7TolkStop;
    QTimer Timer8ShortcutStop;
    void Timer4TimeoutTimer();
    void Timer5VoicePlayTimer();
    void Timer6TimeoutSTimer();
    void Timer7TolkStopTimer();
    void Timer8ShortcutStopTimer();
    int PendingCue() const { return FPendingCue; }

private:
    bool IsClosing() const;
    bool VoiceInUse() const;
    QString StartText();
    QString NextKeyFrage();
    QString NextShortcutFrageText();
    void AnnounceJudged(TSpeakModus speakModus);
    void ArmThinkingTime();
    void ClearKeyRecs();
    // FReText with the voice; false when the voice could not take it and the
    // screen reader was handed it instead.
    bool SayWithVoice();

    TLearningModesHost &FHost;
    TKeyNames &FKeyNames;
    TShortcuts &FShortcuts;
    TSpokenTexts FSpokenTexts;

    TModus FModus = mStop;
    QString FReText;
    // The log was just cleared by a mode start: its first entry waits for the
    // screen reader rather than cutting it off.
    bool FLogJustCleared = false;
    int FPendingCue = 0;
    bool FStopWarPruefung = false;
    bool FPruefungEndPending = false;
    int FPruefungFragenGestellt = 0;
    int FPruefungRichtig = 0;
    int FPruefungPunkte = 0;
    // Capture is on (HookS), as the capture control last said.
    bool FCaptureOn = false;
    // The question waiting for its answer was said before the voice changed:
    // no end of speech will come for it, so capture coming on starts its
    // time even with a voice in use.
    bool FThinkingTimeOwed = false;
    // The voice came while a mode ran: the screen reader may still be saying
    // an entry, which the voice's next one cuts off.
    bool FScreenReaderMaySpeak = false;
    // The voice's text waits for the screen reader to be silenced after a
    // start from a control (Timer7TolkStop), which cancels the voice too.
    bool FVoiceAwaitsTolkStop = false;

    bool FPendingModifierActive = false;
    bool FPendingModifierUsed = false;
    TKeyNameRec FPendingModifierKey;

    QList<TKeyNameRec> FShortcutPressed;
    QStringList FShortcutComboKeys;
    QString FShortcutLastCombo;
    TShortcutRec FShortcutExpected;
    int FShortcutFragePruefart = 0;
    bool FShortcutStopPending = false;
    bool FShortcutIgnoreCombo = false;
    // Escape is held, alone, as the first key of the combination.
    bool FShortcutEscapeAlone = false;
};
