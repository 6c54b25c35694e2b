#include "keyboard/CaptureControl.h"

#include "data/VirtualKeys.h"
#include "keyboard/CaptureClient.h"
#include "keyboard/HookKeyEvent.h"
#include "keyboard/KeyStateSource.h"
#include "keyboard/KeyboardNoticeEvent.h"
#include "keyboard/KeyboardReleasedEvent.h"
#include "keyboard/TastavoxHookThread.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

namespace {

using namespace VirtualKey;

bool IsMenuWidget(const QObject *object)
{
    // The menu bar and its menus are the window's menu, not its client
    // area: a click there neither enters nor leaves the log view.
    for (const QObject *o = object; o; o = o->parent()) {
        if (qobject_cast<const QMenuBar *>(o) || qobject_cast<const QMenu *>(o))
            return true;
        if (o->isWidgetType() && static_cast<const QWidget *>(o)->isWindow())
            break;
    }
    return false;
}

} // namespace

TCaptureControl::TCaptureControl(QObject *parent, TKeyboardSources sources)
    : QObject(parent), FSources(std::move(sources))
{
    Timer1Hook.setSingleShot(true);
    Timer1Hook.setInterval(10);
    Timer1Hook.setTimerType(Qt::PreciseTimer);
    connect(&Timer1Hook, &QTimer::timeout, this, &TCaptureControl::Timer1HookTimer);
    FKeysUpTimer.setInterval(KeysUpPollMs);
    connect(&FKeysUpTimer, &QTimer::timeout, this, &TCaptureControl::KeysUpTimer);
}

TCaptureControl::~TCaptureControl()
{
    FreeKeyHook();
    if (FFilterInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
        QCoreApplication::instance()->removeEventFilter(&FMenuAltGuard);
    }
}

// ---- Wiring -------------------------------------------------------------------

void TCaptureControl::SetWindows(QWidget *mainWindow, QWidget *logView)
{
    FMainWindow = mainWindow;
    FLogView = logView;
}

void TCaptureControl::CreateKeyHook(QObject *target, quintptr nativeWindow)
{
    FreeKeyHook();
    FHookTarget = target ? target : this;
    auto hook = FSources.KeyHook ? FSources.KeyHook(FHookTarget, nativeWindow)
                                 : std::make_unique<TTastavoxHookThread>(FHookTarget, nativeWindow);
    hook->WaitUntilReady(); // raises; the thread is freed with `hook`
    hook->SetExitKeys(FExitKeys);
    FKeyHook = std::move(hook);
}

void TCaptureControl::FreeKeyHook()
{
    if (!FKeyHook)
        return;
    FKeyHook->SetCapture(false);
    FKeyHook.reset();
}

void TCaptureControl::SetExitKeys(TExitKeys keys)
{
    FExitKeys = keys;
    if (FKeyHook)
        FKeyHook->SetExitKeys(keys);
}

void TCaptureControl::SetKeyStateSource(std::unique_ptr<TKeyStateSource> source)
{
    FKeyState = std::move(source);
}

void TCaptureControl::InstallApplicationEventFilter()
{
    if (FFilterInstalled || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    QCoreApplication::instance()->installEventFilter(&FMenuAltGuard);
    FFilterInstalled = true;
}

// ---- Capture --------------------------------------------------------------------

bool TCaptureControl::HookS() const
{
    return FKeyHook && FKeyHook->Capture();
}

void TCaptureControl::SetHookS(bool value)
{
    if (!FKeyHook)
        return;
    if (value) {
        if (!FKeyHook->Capture()) {
            // Modifiers already held when capture starts count as held.
            ReadModifierState();
            FKeyHook->SetCapture(true);
        }
        if (FClient)
            FClient->CaptureSwitchedOn();
        return;
    }
    if (FKeyHook->Capture())
        FKeyHook->SetCapture(false);
    PurgeKeyMessages();
    ClearModifierState();
    if (FClient)
        FClient->CaptureSwitchedOff();
}

bool TCaptureControl::CaptureWanted() const
{
    // Holding on after a stop only while the window would have kept the
    // keyboard anyway.
    if (FHoldingUntilKeysUp)
        return !IsClosing && !IsMinimized() && FApplicationActive && FModalCount == 0 && !FMenuOpen && IsActiveForm() &&
               !(FKeyHook && FKeyHook->KeyboardReleased());
    // Keys reach a mode only from the log view: with the focus elsewhere
    // (assistive technology may move it without a click) the keyboard is
    // the desktop's.
    return !IsClosing && FModeRunning && !IsMinimized() && FApplicationActive && FModalCount == 0 && !FMenuOpen &&
           FInputAreaActive && IsActiveForm() && LogViewIsActiveControl() && !FKeyboardReleased &&
           !(FKeyHook && FKeyHook->KeyboardReleased());
}

void TCaptureControl::UpdateCapture()
{
    SetHookS(CaptureWanted());
}

bool TCaptureControl::ReadKeys(std::bitset<256> &down)
{
    if (!FKeyState)
        FKeyState = FSources.KeyState ? FSources.KeyState() : CreateSystemKeyStateSource();
    return FKeyState->ReadKeyState(down);
}

void TCaptureControl::ReadModifierState()
{
    std::bitset<256> down;
    ReadKeys(down);
    FCtrlDown = down.test(Control);
    FAltDown = down.test(Menu);
    FWinDown = down.test(LWin) || down.test(RWin);
    FShiftDown = down.test(Shift);
}

void TCaptureControl::ClearModifierState()
{
    FCtrlDown = false;
    FAltDown = false;
    FWinDown = false;
    FShiftDown = false;
}

void TCaptureControl::PurgeKeyMessages()
{
    if (FHookTarget)
        QCoreApplication::removePostedEvents(FHookTarget, HookKeyEventType);
}

bool TCaptureControl::AnyModifierDown()
{
    std::bitset<256> down;
    ReadKeys(down);
    return down.test(Control) || down.test(Menu) || down.test(Shift) || down.test(LWin) || down.test(RWin);
}

bool TCaptureControl::AnyLockKeyDown()
{
    std::bitset<256> down;
    ReadKeys(down);
    return down.test(NumLock) || down.test(Capital) || down.test(Scroll);
}

// ---- Receiving end ----------------------------------------------------------------

bool TCaptureControl::HandleHookKeyEvent(QEvent *event)
{
    if (event->type() == KeyboardReleasedEventType) {
        KeyboardReleasedByHook(static_cast<const TKeyboardReleasedEvent *>(event)->Release);
        return true;
    }
    if (event->type() == KeyboardNoticeEventType) {
        if (!IsClosing && FClient)
            FClient->KeyboardNotice(static_cast<const TKeyboardNoticeEvent *>(event)->Text);
        return true;
    }
    if (event->type() != HookKeyEventType)
        return false;
    const auto *key = static_cast<const THookKeyEvent *>(event);
    HookKeyMessage(key->WParam, key->LParam);
    return true;
}

void TCaptureControl::KeyboardReleasedByHook(const TKeyboardRelease &release)
{
    if (!FKeyHook)
        return;
    const bool tellClient = !IsClosing && FModeRunning;
    // Set before anything re-evaluates capture: the keyboard must not be
    // taken again for the mode the user could not leave.
    if (tellClient)
        FKeyboardReleased = true;
    // Capture is off already (or was switched on again before this event
    // came); this discards the half-finished key state all the same.
    SetHookS(false);
    FKeyHook->AcknowledgeRelease();
    if (tellClient && FClient)
        FClient->KeyboardReleased(release);
}

void TCaptureControl::HookKeyMessage(std::uint32_t wParam, std::uint32_t lParam)
{
    if (IsClosing || !FKeyHook || !FKeyHook->Capture())
        return;
    if ((wParam >> 8) != FKeyHook->CaptureGeneration())
        return;

    TKeyStruct keyStruct;
    keyStruct.vkCode = wParam & 0xFFu;
    keyStruct.scanCode = lParam & 0xFFFFu;
    keyStruct.flags = (lParam >> 16) & 0xFFFFu;
    const bool released = (keyStruct.flags & LLKHF_UP) != 0;
    const bool pressed = !released;

    switch (keyStruct.vkCode) {
    case Shift:
    case LShift:
    case RShift:
        FShiftDown = pressed;
        break;
    case Control:
    case LControl:
    case RControl:
        FCtrlDown = pressed;
        break;
    case Menu:
    case LMenu:
    case RMenu:
        FAltDown = pressed;
        break;
    case LWin:
    case RWin:
        FWinDown = pressed;
        break;
    default:
        break;
    }

    const bool ctrlHeld = FCtrlDown;
    const bool altHeld = FAltDown || (keyStruct.flags & LLKHF_ALTDOWN) != 0;

    if (!FModeRunning || !FLogView || !FMainWindow || FMainWindow->focusWidget() != FLogView || !IsActiveForm())
        return;
    if (FClient)
        FClient->CapturedKey(keyStruct, released, ctrlHeld, altHeld);
}

// ---- Events -----------------------------------------------------------------------

void TCaptureControl::Timer1HookTimer()
{
    Timer1Hook.stop();
    if (IsClosing)
        return;
    UpdateCapture();
}

void TCaptureControl::FormShow()
{
    FApplicationActive = true;
}

void TCaptureControl::ApplicationActivate()
{
    if (IsClosing)
        return;
    FApplicationActive = true;
    UpdateCapture();
}

void TCaptureControl::ApplicationDeactivate()
{
    if (IsClosing)
        return;
    FApplicationActive = false;
    FMenuOpen = false;
    FOpenMenus.clear();
    UpdateCapture();
}

void TCaptureControl::ModalBegin()
{
    if (IsClosing)
        return;
    ++FModalCount;
    UpdateCapture();
}

void TCaptureControl::ModalEnd()
{
    if (IsClosing)
        return;
    if (FModalCount > 0)
        --FModalCount;
    UpdateCapture();
}

void TCaptureControl::MouseButtonDown(QObject *target)
{
    if (IsClosing || !FModeRunning)
        return;
    FInputAreaActive = IsLogView(target);
    UpdateCapture();
}

void TCaptureControl::MenuShown(QObject *menu)
{
    if (IsClosing)
        return;
    FOpenMenus.insert(menu);
    FMenuOpen = true;
    UpdateCapture();
}

void TCaptureControl::MenuHidden(QObject *menu)
{
    if (IsClosing)
        return;
    FOpenMenus.remove(menu);
    FMenuOpen = !FOpenMenus.isEmpty();
    UpdateCapture();
}

void TCaptureControl::WindowStateChanged()
{
    // Switching off is safe at any time, also while closing.
    if (IsMinimized())
        SetHookS(false);
    else if (!IsClosing)
        UpdateCapture();
}

void TCaptureControl::WindowActivationChanged()
{
    if (IsClosing)
        return;
    UpdateCapture();
}

void TCaptureControl::ModeStarted()
{
    EndHoldUntilKeysUp();
    FModeRunning = true;
    FInputAreaActive = true;
    FKeyboardReleased = false;
    Timer1Hook.start();
}

void TCaptureControl::ModeStopped()
{
    FModeRunning = false;
    FInputAreaActive = false;
    FKeyboardReleased = false;
    Timer1Hook.stop();
    SetExitKeys(TExitKeys::None);
    // The keys that stopped the mode (Strg+Leertaste, the last answer) are
    // mostly still down. Let go now and their releases reach the desktop:
    // a screen reader takes the release for a command of its own and reads
    // the new log entry a second time. So the keyboard stays held, every key
    // dropped, until they are up.
    std::bitset<256> down;
    if (HookS() && ReadKeys(down) && down.any()) {
        FHoldingUntilKeysUp = true;
        FKeysUpDeadline.setRemainingTime(KeysUpLimitMs);
        FKeysUpTimer.start();
        UpdateCapture();
        return;
    }
    SetHookS(false);
}

void TCaptureControl::KeysUpTimer()
{
    std::bitset<256> down;
    const bool keysDown = ReadKeys(down) && down.any();
    if (keysDown && !FKeysUpDeadline.hasExpired() && HookS())
        return;
    EndHoldUntilKeysUp();
    UpdateCapture();
}

void TCaptureControl::EndHoldUntilKeysUp()
{
    FHoldingUntilKeysUp = false;
    FKeysUpTimer.stop();
}

void TCaptureControl::CloseRequest()
{
    if (IsClosing)
        return;
    IsClosing = true;
    Timer1Hook.stop();
    EndHoldUntilKeysUp();
    SetHookS(false);
}

void TCaptureControl::FontDialogOpening()
{
    if (IsClosing)
        return;
    SetHookS(false);
}

void TCaptureControl::FontDialogClosed()
{
    if (IsClosing)
        return;
    UpdateCapture();
}

void TCaptureControl::PrepareShutdown()
{
    IsClosing = true;
    FApplicationActive = false;
    FMenuOpen = false;
    FOpenMenus.clear();
    FInputAreaActive = false;
    FModalCount = 0;
    FModalWindows.clear();
    Timer1Hook.stop();
    EndHoldUntilKeysUp();
    FreeKeyHook();
    PurgeKeyMessages();
    ClearModifierState();
}

// ---- Qt events ------------------------------------------------------------------------

bool TCaptureControl::event(QEvent *event)
{
    if (HandleHookKeyEvent(event))
        return true;
    return QObject::event(event);
}

bool TCaptureControl::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ApplicationActivate:
        if (watched == QCoreApplication::instance())
            ApplicationActivate();
        break;
    case QEvent::ApplicationDeactivate:
        if (watched == QCoreApplication::instance())
            ApplicationDeactivate();
        break;
    case QEvent::MouseButtonPress: {
        // Qt delivers to the window object first, then to the widget.
        if (!watched->isWidgetType() || IsMenuWidget(watched))
            break;
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        const bool propagated =
            mouse->timestamp() == FLastPressTimestamp && FLastPressTarget && FLastPressTarget->isWidgetType() &&
            static_cast<QWidget *>(watched)->isAncestorOf(static_cast<QWidget *>(FLastPressTarget.data()));
        FLastPressTimestamp = mouse->timestamp();
        FLastPressTarget = watched;
        if (!propagated)
            MouseButtonDown(watched);
        break;
    }
    case QEvent::Show:
    case QEvent::Hide: {
        // Spontaneous show and hide events come with minimising and
        // restoring; they open and close nothing.
        if (event->spontaneous() || !watched->isWidgetType())
            break;
        auto *widget = static_cast<QWidget *>(watched);
        const bool shown = event->type() == QEvent::Show;
        if (qobject_cast<QMenu *>(widget)) {
            if (BelongsToMainWindow(widget)) {
                if (shown)
                    MenuShown(widget);
                else
                    MenuHidden(widget);
            }
        } else if (widget->isWindow() && widget->isModal()) {
            WatchModalWindow(widget, shown);
        }
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Focus moved within the main window, by the keyboard, the mouse or
        // assistive technology (an AT-SPI grabFocus, braille routing).
        if (!IsClosing && watched->isWidgetType() && BelongsToMainWindow(watched))
            UpdateCaptureIfChanged();
        break;
    case QEvent::WindowStateChange:
        if (watched == FMainWindow)
            WindowStateChanged();
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // Activation moves asynchronously on X: a dialog's end comes before
        // the main window is active again.
        if (watched == FMainWindow)
            WindowActivationChanged();
        break;
    default:
        break;
    }
    return false;
}

// ---- Helpers ----------------------------------------------------------------------------

bool TCaptureControl::IsLogView(const QObject *object) const
{
    if (!FLogView || !object)
        return false;
    // A Qt text view takes clicks on its viewport and scroll bars, which
    // are its child widgets; Windows counts them as the view itself.
    for (const QObject *o = object; o; o = o->parent()) {
        if (o == FLogView)
            return true;
    }
    return false;
}

bool TCaptureControl::BelongsToMainWindow(const QObject *object) const
{
    if (!FMainWindow)
        return true;
    for (const QObject *o = object; o; o = o->parent()) {
        if (o == FMainWindow)
            return true;
    }
    return false;
}

bool TCaptureControl::IsMinimized() const
{
    return FMainWindow && FMainWindow->isMinimized();
}

bool TCaptureControl::IsActiveForm() const
{
    return FMainWindow && QApplication::activeWindow() == FMainWindow;
}

bool TCaptureControl::LogViewIsActiveControl() const
{
    return FMainWindow && FLogView && FMainWindow->focusWidget() == FLogView;
}

void TCaptureControl::UpdateCaptureIfChanged()
{
    if (CaptureWanted() != HookS())
        UpdateCapture();
}

void TCaptureControl::WatchModalWindow(QObject *window, bool shown)
{
    if (shown) {
        if (FModalWindows.contains(window))
            return;
        FModalWindows.insert(window);
        // A modal window destroyed while shown ends its modal state too.
        connect(window, &QObject::destroyed, this, &TCaptureControl::ForgetModalWindow, Qt::UniqueConnection);
        ModalBegin();
    } else {
        ForgetModalWindow(window);
    }
}

void TCaptureControl::ForgetModalWindow(QObject *window)
{
    if (!FModalWindows.remove(window))
        return;
    ModalEnd();
}
