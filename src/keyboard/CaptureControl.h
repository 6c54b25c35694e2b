#pragma once

#include "data/KeyStruct.h"
#include "keyboard/ExitGestureDetector.h"
#include "keyboard/KeyboardReleasedEvent.h"
#include "keyboard/MenuAltGuard.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class TCaptureClient;
class TKeyStateSource;
class TTastavoxHookThread;

// Where the capture control's keyboard comes from: the hook thread for a
// target and grab window, and the physical key state. An empty member means
// the desktop's own.
struct TKeyboardSources {
    std::function<std::unique_ptr<TTastavoxHookThread>(QObject *target, quintptr grabWindow)> KeyHook;
    std::function<std::unique_ptr<TKeyStateSource>()> KeyState;
};

// Capture control of the main window: owns the hook thread, decides when
// keys are captured, and receives the captured keys on the main thread.
//
// Capture is on only while a learning mode runs and the user works in the
// log view; every event that may change one of the conditions updates its
// field and re-evaluates CaptureWanted. Switching capture off discards every
// half-finished key state. Once the hook thread has let the keyboard go on
// its own, capture stays off until the mode stops or another starts.
//
// The main window owns one of these, calls SetWindows and CreateKeyHook in
// FormCreate, InstallApplicationEventFilter once it exists, FormShow from its
// show handler, forwards WM_HOOK_KEY events it receives (HandleHookKeyEvent),
// and names the client that works with the captured keys. It knows only
// whether a mode runs, not which. Everything runs on the main thread.
class TCaptureControl : public QObject {
    Q_OBJECT
public:
    explicit TCaptureControl(QObject *parent = nullptr, TKeyboardSources sources = {});
    ~TCaptureControl() override;

    // ---- Wiring ----------------------------------------------------------

    // The main window (the application's form) and its log view RichEdit1.
    void SetWindows(QWidget *mainWindow, QWidget *logView);
    // Creates the hook thread and waits until it is ready (in FormCreate).
    // target receives the WM_HOOK_KEY events (nullptr: this
    // object); nativeWindow is the main window's winId(). Raises
    // TKeyHookError with the hook's message; there is no hook thread then.
    void CreateKeyHook(QObject *target, quintptr nativeWindow);
    // Capture off, thread ended (PrepareShutdown).
    void FreeKeyHook();
    TTastavoxHookThread *KeyHook() const { return FKeyHook.get(); }
    // Physical key state for ReadModifierState, AnyModifierDown and
    // AnyLockKeyDown; by default from the sources.
    void SetKeyStateSource(std::unique_ptr<TKeyStateSource> source);
    // Watches the application's events that change a capture condition:
    // activation, mouse presses, menus of the main window, modal windows,
    // the main window's activation and minimising.
    void InstallApplicationEventFilter();

    // Receives the captured keys and hears of capture going on and off; not
    // owned, may be null.
    void SetClient(TCaptureClient *client) { FClient = client; }
    // The exit keys of the mode about to start, for the hook thread (set
    // before ModeStarted; ModeStopped disarms them).
    void SetExitKeys(TExitKeys keys);

    // ---- Conditions and state ---------------------------------------------

    bool IsClosing = false;
    bool FApplicationActive = false;
    bool FMenuOpen = false;
    int FModalCount = 0;
    bool FInputAreaActive = false;
    bool FCtrlDown = false;
    bool FAltDown = false;
    bool FWinDown = false;
    bool FShiftDown = false;
    // The hook thread let the keyboard go during this mode.
    bool FKeyboardReleased = false;

    // Whether a learning mode runs: set by ModeStarted and ModeStopped, the
    // capture part of a mode switch.
    bool ModeRunning() const { return FModeRunning; }

    // ---- Capture ------------------------------------------------------------

    bool HookS() const;
    void SetHookS(bool value);
    bool CaptureWanted() const;
    void UpdateCapture();
    void ReadModifierState();
    void ClearModifierState();
    void PurgeKeyMessages();
    // Physically held right now: Ctrl, Alt, Shift or a Windows key; Num
    // Lock, Caps Lock or Scroll Lock key (the key, not its toggle).
    bool AnyModifierDown();
    bool AnyLockKeyDown();

    // ---- Receiving end --------------------------------------------------------

    // True when event was a WM_HOOK_KEY, WM_KEYBOARD_RELEASED or
    // WM_KEYBOARD_NOTICE event; it has been handled then.
    bool HandleHookKeyEvent(QEvent *event);
    void HookKeyMessage(std::uint32_t wParam, std::uint32_t lParam);
    // The hook thread let the keyboard go on its own (WM_KEYBOARD_RELEASED).
    void KeyboardReleasedByHook(const TKeyboardRelease &release);

    // ---- Events -------------------------------------------------------------

    QTimer Timer1Hook; // 10 ms one-shot, started when a mode starts
    void Timer1HookTimer();
    // After a stop while keys were still down: the keyboard stays held
    // until they are up, at most KeysUpLimitMs, looked at every KeysUpPollMs.
    static constexpr int KeysUpPollMs = 20;
    static constexpr int KeysUpLimitMs = 2000;
    bool HoldingUntilKeysUp() const { return FHoldingUntilKeysUp; }
    void FormShow();
    void ApplicationActivate();
    void ApplicationDeactivate();
    void ModalBegin();
    void ModalEnd();
    // A mouse button went down on target (any widget of the application).
    void MouseButtonDown(QObject *target);
    // A menu of the main window opened or closed; several may be open at once.
    void MenuShown(QObject *menu);
    void MenuHidden(QObject *menu);
    // The main window was minimised, restored or otherwise changed its state.
    void WindowStateChanged();
    // The main window became or stopped being the active window.
    void WindowActivationChanged();
    void ModeStarted();
    void ModeStopped();
    void CloseRequest();
    void FontDialogOpening();
    // After the font dialog closed and the active control was restored.
    void FontDialogClosed();
    // Shutdown part of the main window's PrepareShutdown: conditions off,
    // capture off, hook thread ended, queued key events purged, modifiers
    // cleared.
    void PrepareShutdown();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool IsLogView(const QObject *object) const;
    bool BelongsToMainWindow(const QObject *object) const;
    bool IsMinimized() const;
    bool IsActiveForm() const;
    bool LogViewIsActiveControl() const;
    // Re-evaluates capture only when the rule's answer differs from the
    // state: a focus change says nothing new to a mode already capturing.
    void UpdateCaptureIfChanged();
    bool ReadKeys(std::bitset<256> &down);
    void WatchModalWindow(QObject *window, bool shown);
    void ForgetModalWindow(QObject *window);

    void KeysUpTimer();
    void EndHoldUntilKeysUp();

    bool FModeRunning = false;
    bool FHoldingUntilKeysUp = false;
    QTimer FKeysUpTimer;
    QDeadlineTimer FKeysUpDeadline;
    TExitKeys FExitKeys = TExitKeys::None;
    TCaptureClient *FClient = nullptr;
    QPointer<QWidget> FMainWindow;
    QPointer<QWidget> FLogView;
    QObject *FHookTarget = nullptr;
    std::unique_ptr<TTastavoxHookThread> FKeyHook;
    std::unique_ptr<TKeyStateSource> FKeyState;
    TKeyboardSources FSources;
    QSet<QObject *> FOpenMenus;
    QSet<QObject *> FModalWindows;
    bool FFilterInstalled = false;
    TMenuAltGuard FMenuAltGuard;
    // A press that a widget ignores travels on to its parents; it counts once.
    QPointer<QObject> FLastPressTarget;
    std::uint64_t FLastPressTimestamp = 0;
};
