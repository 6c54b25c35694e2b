#pragma once

#include "settings/DatenC.h"

#include <QString>

// How a new log entry reaches the screen reader (when no voice of ours speaks).
enum class TAnnouncement {
    // Logged only.
    Silent,
    // Said after what the screen reader is saying, which may be its echo of
    // the key that started the mode: nothing is broken off mid-word.
    AfterCurrentSpeech,
    // Cuts off the previous entry if it is still being said, as a voice of
    // ours does, so that speech never falls behind the keys.
    ReplacingPrevious,
};

// What the learning modes need from the window they run in: the log view,
// the status bar, the controls that follow the mode, the sound cues, the
// voice and the screen reader, and the window's own stop and close requests.
// The main window is the one host; tests record the calls.
class TLearningModesHost {
public:
    virtual ~TLearningModesHost() = default;

    // The program is closing; nothing is started or said any more.
    virtual bool IsClosing() const = 0;

    // The log view. An entry may hold several lines separated by CR; how
    // says whether and how the screen reader is handed it as it is written.
    virtual void LogClear() = 0;
    virtual void LogAppend(const QString &entry, TAnnouncement how) = 0;
    virtual void LogCaretToLastLineStart() = 0;
    virtual QString LogText() const = 0;

    virtual void SetStatusText(const QString &text) = 0;

    // The mode has just changed: controls, menus, the log view's context
    // menu and the capture conditions follow it.
    virtual void ModeChanged(TModus modus) = 0;
    // The log view takes the focus (when the window is visible).
    virtual void FocusLogView() = 0;

    // Cue 1 to 5; any other number only stops the cue still playing.
    virtual void PlayCue(int cue) = 0;

    // A voice of our own is chosen and available.
    virtual bool VoiceInUse() const = 0;
    // Says text with that voice, cutting off what it still says. False when
    // the voice could not take it (its speech server stopped answering):
    // nothing of it will be heard, and no end of speech will come.
    virtual bool SpeakWithVoice(const QString &text) = 0;
    // Hands text to the screen reader as a log entry is handed to it,
    // cutting off what it says.
    virtual void TellScreenReader(const QString &text) = 0;
    virtual void StopScreenReader() = 0;

    // Posted, so they act after the current event: WM_STOP_REQUEST and
    // WM_CLOSE_REQUEST of the window.
    virtual void RequestStop() = 0;
    virtual void RequestClose() = 0;

    // The desktop's default beep.
    virtual void Beep() = 0;
};
