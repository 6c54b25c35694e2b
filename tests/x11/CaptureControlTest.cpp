// Capture control on a real main window under the X11 platform: when keys
// are captured, what reaches the learning modes, and that every interruption
// gives the keyboard back and discards half-finished key state.

#include "keyboard/CaptureControl.h"

#include "SecondClient.h"
#include "X11TestSupport.h"
#include "keyboard/CaptureClient.h"
#include "keyboard/KeyHookError.h"
#include "keyboard/KeyStateSource.h"
#include "keyboard/TastavoxHookThread.h"
#include "platform/x11/X11KeyInjector.h"

#include <QDialog>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr std::uint8_t kcA = Kc(KEY_A);
constexpr std::uint8_t kcTab = Kc(KEY_TAB);
constexpr std::uint8_t kcF4 = Kc(KEY_F4);
constexpr std::uint8_t kcLeftAlt = Kc(KEY_LEFTALT);
constexpr std::uint8_t kcLeftCtrl = Kc(KEY_LEFTCTRL);
constexpr std::uint8_t kcLeftMeta = Kc(KEY_LEFTMETA);
constexpr std::uint8_t kcLeftShift = Kc(KEY_LEFTSHIFT);
constexpr std::uint8_t kcSpace = Kc(KEY_SPACE);

struct TKeyCall {
    std::uint32_t vk;
    std::uint32_t scan;
    std::uint32_t flags;
    bool released;
    bool ctrlHeld;
    bool altHeld;

    bool operator==(const TKeyCall &) const = default;
};

void PrintTo(const TKeyCall &c, std::ostream *os)
{
    *os << "{vk " << c.vk << " scan " << c.scan << " flags " << c.flags << (c.released ? " up" : " down")
        << (c.ctrlHeld ? " ctrl" : "") << (c.altHeld ? " alt" : "") << "}";
}

// Records what reaches the capture control's client.
class TRecordingClient final : public TCaptureClient {
public:
    void CapturedKey(const TKeyStruct &k, bool released, bool ctrl, bool alt) override
    {
        keyCalls.push_back({k.vkCode, k.scanCode, k.flags, released, ctrl, alt});
    }
    void CaptureSwitchedOn() override { ++switchedOn; }
    void CaptureSwitchedOff() override { ++switchedOff; }
    void KeyboardReleased(const TKeyboardRelease &release) override
    {
        releases.push_back(release);
        offBeforeRelease = switchedOff;
    }

    std::vector<TKeyCall> keyCalls;
    int switchedOn = 0;
    int switchedOff = 0;
    std::vector<TKeyboardRelease> releases;
    int offBeforeRelease = 0;
};

// Counts the application's deactivations as Qt reports them.
class TDeactivationCounter : public QObject {
public:
    TDeactivationCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~TDeactivationCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ApplicationDeactivate && watched == QCoreApplication::instance())
            ++Count;
        return false;
    }
};

class CaptureControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(injector.Open()) << injector.ErrorText().toStdString();
        injector.ReleaseAllKeys();
        const QString error = client.Open();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_TRUE(client.WindowManagerRuns()) << "no window manager: run under scripts/test-services (openbox)";

        window = std::make_unique<TTestMainWindow>();
        ASSERT_TRUE(window->ShowActive()) << "the main window did not become active";

        capture = std::make_unique<TCaptureControl>();
        capture->SetWindows(window.get(), window->LogView);
        try {
            capture->CreateKeyHook(nullptr, window->winId());
        } catch (const TKeyHookError &e) {
            FAIL() << e.what();
        }
        capture->InstallApplicationEventFilter();
        capture->FormShow();
        capture->SetClient(&recorder);
    }

    void TearDown() override
    {
        capture.reset();
        window.reset();
        injector.ReleaseAllKeys();
        client.Sync();
        EXPECT_EQ(client.ProbeKeyboardGrab(), XCB_GRAB_STATUS_SUCCESS)
            << "the keyboard is still grabbed after the test";
    }

    bool Grabbed() const { return capture->KeyHook() && capture->KeyHook()->Grabbed(); }
    // The hook thread has acted on the current capture state, and the grab is held or not.
    bool GrabIs(bool on) const
    {
        const TTastavoxHookThread *hook = capture->KeyHook();
        return hook && hook->CaptureApplied() && hook->Grabbed() == on;
    }

    // A mode starts and capture begins when Timer1Hook fires.
    void StartMode()
    {
        capture->ModeStarted();
        ASSERT_TRUE(WaitUntil([this] { return capture->HookS() && GrabIs(true); })) << "capture did not begin";
    }

    bool WaitCaptured(bool on, int timeoutMs = 5000)
    {
        return WaitUntil([&] { return capture->HookS() == on && GrabIs(on); }, timeoutMs);
    }

    // Whether another program can take the keyboard, asked without running
    // this thread's events: it stands for a stalled main thread.
    bool KeyboardFreeWithoutEvents(int timeoutMs)
    {
        return WaitWithoutEvents(
            [this] {
                client.Sync();
                return client.ProbeKeyboardGrab() == XCB_GRAB_STATUS_SUCCESS;
            },
            timeoutMs);
    }

    void Type(std::initializer_list<std::pair<std::uint8_t, bool>> strokes)
    {
        for (const auto &[keycode, press] : strokes) {
            if (press)
                injector.Press(keycode);
            else
                injector.Release(keycode);
        }
        injector.Sync();
    }

    std::string KeysDownText()
    {
        std::string text;
        const std::bitset<256> down = injector.KeysDown();
        for (int k = 0; k < 256; ++k) {
            if (down.test(static_cast<std::size_t>(k)))
                text += std::to_string(k) + " ";
        }
        return text;
    }

    // The generation the receiving end accepts now.
    std::uint32_t Generation() const { return capture->KeyHook()->CaptureGeneration(); }

    void Deliver(std::uint32_t vk, std::uint32_t scan, std::uint32_t flags, std::uint32_t generation)
    {
        capture->HookKeyMessage(PackHookWParam(vk, generation), PackHookLParam(scan, flags));
    }

    X11KeyInjector injector;
    TSecondClient client;
    std::unique_ptr<TTestMainWindow> window;
    std::unique_ptr<TCaptureControl> capture;
    TRecordingClient recorder;
    std::vector<TKeyCall> &keyCalls = recorder.keyCalls;
    int &switchedOn = recorder.switchedOn;
    int &switchedOff = recorder.switchedOff;
};

// ---- Mode start and the keys of a mode ----------------------------------------------

TEST_F(CaptureControlTest, CaptureBeginsWhenTimer1HookFiresNotAtTheModeStart)
{
    const int onBefore = switchedOn;
    capture->ModeStarted();
    EXPECT_TRUE(capture->FInputAreaActive);
    EXPECT_FALSE(capture->HookS());
    EXPECT_TRUE(capture->Timer1Hook.isActive());
    EXPECT_TRUE(capture->Timer1Hook.isSingleShot());
    EXPECT_EQ(capture->Timer1Hook.interval(), 10);

    capture->Timer1HookTimer();
    EXPECT_FALSE(capture->Timer1Hook.isActive());
    EXPECT_TRUE(capture->HookS());
    EXPECT_EQ(switchedOn, onBefore + 1);
    EXPECT_TRUE(WaitCaptured(true));
}

TEST_F(CaptureControlTest, Timer1HookFiresByItself)
{
    capture->ModeStarted();
    EXPECT_TRUE(WaitUntil([this] { return capture->HookS(); }, 1000));
}

TEST_F(CaptureControlTest, ModeStoppedBeforeTheTimerNeverCaptures)
{
    // Window events before the test may have switched the (already off)
    // capture off; only what this test does counts.
    const int offBefore = switchedOff;
    capture->ModeStarted();
    capture->ModeStopped();
    EXPECT_FALSE(capture->Timer1Hook.isActive());
    EXPECT_FALSE(capture->FInputAreaActive);
    RunEventsFor(50);
    EXPECT_FALSE(capture->HookS());
    EXPECT_GE(switchedOff, offBefore + 1);
}

TEST_F(CaptureControlTest, TypedKeysReachTheKeyHandlingWithCodesFlagsAndHeldModifiers)
{
    ASSERT_TRUE(client.GrabKeyOnRoot(kcTab, XCB_MOD_MASK_4));
    StartMode();
    Type({{kcLeftCtrl, true}, {kcA, true}, {kcA, false}, {kcLeftCtrl, false}});
    Type({{kcLeftAlt, true}, {kcF4, true}, {kcF4, false}, {kcLeftAlt, false}});
    Type({{kcLeftMeta, true}, {kcTab, true}, {kcTab, false}, {kcLeftMeta, false}});
    const std::vector<TKeyCall> expected = {
        {0xA2, 0x1D, 0x00, false, true, false},  {0x41, 0x1E, 0x00, false, true, false},
        {0x41, 0x1E, 0x80, true, true, false},   {0xA2, 0x1D, 0x80, true, false, false},
        {0xA4, 0x38, 0x20, false, false, true},  {0x73, 0x3E, 0x20, false, false, true},
        {0x73, 0x3E, 0xA0, true, false, true},   {0xA4, 0x38, 0x80, true, false, false},
        {0x5B, 0x5B, 0x01, false, false, false}, {0x09, 0x0F, 0x00, false, false, false},
        {0x09, 0x0F, 0x80, true, false, false},  {0x5B, 0x5B, 0x81, true, false, false},
    };
    ASSERT_TRUE(WaitUntil([&] { return keyCalls.size() >= expected.size(); }));
    EXPECT_EQ(keyCalls, expected);

    RunEventsFor(300);
    EXPECT_TRUE(client.TakeKeys().empty()) << "another client saw a key";
    EXPECT_TRUE(window->isVisible()) << "the window manager closed the window on Alt+F4";
    EXPECT_EQ(client.ActiveWindow(), window->winId());
    EXPECT_TRUE(capture->HookS());
}

TEST_F(CaptureControlTest, CapturingWithTheMainWindowAsGrabWindowDoesNotFlap)
{
    TDeactivationCounter deactivations;
    StartMode();
    const std::uint32_t generation = Generation();
    for (int i = 0; i < 5; ++i) {
        Type({{kcA, true}, {kcA, false}});
        RunEventsFor(100);
    }
    RunEventsFor(300);
    EXPECT_EQ(deactivations.Count, 0);
    EXPECT_TRUE(capture->HookS());
    EXPECT_EQ(Generation(), generation) << "capture went off and on again";
    EXPECT_EQ(keyCalls.size(), 10u);
}

TEST_F(CaptureControlTest, AGrabOnAnotherWindowWouldMakeQtDeactivate)
{
    // Why the grab window matters: the same grab on the root window moves the
    // focus away in X's eyes, and Qt deactivates the application.
    TDeactivationCounter deactivations;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::free(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    EXPECT_TRUE(WaitUntil([&] { return deactivations.Count > 0; }, 2000));
    xcb_disconnect(c);
}

// ---- The receiving end --------------------------------------------------------------

TEST_F(CaptureControlTest, EventOfAnEarlierGenerationIsDropped)
{
    StartMode();
    const std::uint32_t g = Generation();
    Deliver(0x41, 0x1E, 0, g - 1);
    Deliver(0x41, 0x1E, 0, g + 1);
    EXPECT_TRUE(keyCalls.empty());
    Deliver(0x41, 0x1E, 0, g);
    EXPECT_EQ(keyCalls.size(), 1u);

    // Also as a posted event, the way the hook thread sends it.
    QCoreApplication::postEvent(capture.get(), new THookKeyEvent(PackHookWParam(0x42, g - 1), PackHookLParam(0x30, 0)));
    QCoreApplication::sendPostedEvents(capture.get(), HookKeyEventType);
    EXPECT_EQ(keyCalls.size(), 1u);
}

TEST_F(CaptureControlTest, EventIsDroppedWhileCaptureIsOffOrTheProgramCloses)
{
    capture->ModeStarted();
    Deliver(0x41, 0x1E, 0, Generation());
    EXPECT_TRUE(keyCalls.empty());

    capture->Timer1HookTimer();
    ASSERT_TRUE(capture->HookS());
    capture->IsClosing = true;
    Deliver(0x41, 0x1E, 0, Generation());
    EXPECT_TRUE(keyCalls.empty());
    capture->IsClosing = false;
}

TEST_F(CaptureControlTest, ModifiersFollowGenericAndSideCodes)
{
    struct Row {
        std::uint32_t vk;
        bool TCaptureControl::*field;
    };
    const Row rows[] = {
        {16, &TCaptureControl::FShiftDown}, {160, &TCaptureControl::FShiftDown}, {161, &TCaptureControl::FShiftDown},
        {17, &TCaptureControl::FCtrlDown},  {162, &TCaptureControl::FCtrlDown},  {163, &TCaptureControl::FCtrlDown},
        {18, &TCaptureControl::FAltDown},   {164, &TCaptureControl::FAltDown},   {165, &TCaptureControl::FAltDown},
        {91, &TCaptureControl::FWinDown},   {92, &TCaptureControl::FWinDown},
    };
    StartMode();
    const std::uint32_t g = Generation();
    for (const Row &row : rows) {
        capture->ClearModifierState();
        Deliver(row.vk, 0x10, 0, g);
        EXPECT_TRUE((*capture).*row.field) << "press of vk " << row.vk;
        Deliver(row.vk, 0x10, LLKHF_UP, g);
        EXPECT_FALSE((*capture).*row.field) << "release of vk " << row.vk;
    }
    // Either Shift's release clears the state, though the other is still held.
    Deliver(160, 0x2A, 0, g);
    Deliver(161, 0x36, 0, g);
    Deliver(161, 0x36, LLKHF_UP, g);
    EXPECT_FALSE(capture->FShiftDown);
    // A key that is no modifier changes none of them.
    capture->ClearModifierState();
    Deliver(0x41, 0x1E, 0, g);
    EXPECT_FALSE(capture->FShiftDown || capture->FCtrlDown || capture->FAltDown || capture->FWinDown);
}

TEST_F(CaptureControlTest, ModifierStateIsUpdatedBeforeTheKeyHandlingSeesTheEvent)
{
    StartMode();
    const std::uint32_t g = Generation();
    Deliver(162, 0x1D, 0, g);
    Deliver(162, 0x1D, LLKHF_UP, g);
    ASSERT_EQ(keyCalls.size(), 2u);
    EXPECT_TRUE(keyCalls[0].ctrlHeld);
    EXPECT_FALSE(keyCalls[1].ctrlHeld);
}

TEST_F(CaptureControlTest, AltFlagCountsAsAltHeldEvenWithoutACapturedAltPress)
{
    StartMode();
    const std::uint32_t g = Generation();
    Deliver(0x73, 0x3E, LLKHF_ALTDOWN, g);
    Deliver(0x73, 0x3E, 0, g);
    ASSERT_EQ(keyCalls.size(), 2u);
    EXPECT_TRUE(keyCalls[0].altHeld);
    EXPECT_FALSE(capture->FAltDown);
    EXPECT_FALSE(keyCalls[1].altHeld);
}

TEST_F(CaptureControlTest, FocusLeavingTheLogViewWithoutAClickGivesTheKeyboardBack)
{
    // Assistive technology moves the focus without a mouse click (AT-SPI
    // grabFocus, braille routing): the keys would be captured and dropped.
    StartMode();
    const std::uint32_t g = Generation();
    window->Button->setFocus();
    ASSERT_TRUE(WaitUntil([this] { return window->focusWidget() == window->Button; }));
    EXPECT_TRUE(capture->FInputAreaActive) << "no click: the input area is unchanged";
    EXPECT_TRUE(WaitCaptured(false)) << "the keyboard stayed captured while the log view had no focus";
    client.Sync();
    EXPECT_EQ(client.ProbeKeyboardGrab(), XCB_GRAB_STATUS_SUCCESS);
    Deliver(0x41, 0x1E, 0, g);
    EXPECT_TRUE(keyCalls.empty());

    window->LogView->setFocus();
    ASSERT_TRUE(WaitUntil([this] { return window->focusWidget() == window->LogView; }));
    EXPECT_TRUE(WaitCaptured(true)) << "capture did not resume with the focus back in the log view";
    EXPECT_NE(Generation(), g);
    Deliver(0x41, 0x1E, 0, Generation());
    EXPECT_EQ(keyCalls.size(), 1u);

    // A focus event that changes nothing does not confirm capture again:
    // that would stop a thinking time the voice has started.
    const int onBefore = switchedOn;
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(window->LogView, &focusIn);
    EXPECT_EQ(switchedOn, onBefore);
    EXPECT_TRUE(capture->HookS());

    capture->ModeStopped();
    Deliver(0x41, 0x1E, 0, Generation());
    EXPECT_EQ(keyCalls.size(), 1u);
}

TEST_F(CaptureControlTest, KeyPendingWhenCaptureGoesOffNeverArrivesAndHeldModifiersAreReadAgain)
{
    StartMode();
    const std::uint64_t posted = capture->KeyHook()->PostedCount();
    Type({{kcLeftCtrl, true}, {kcA, true}});
    // The two events wait in the queue; nothing runs the main thread's events here.
    for (int i = 0; i < 500 && capture->KeyHook()->PostedCount() < posted + 2; ++i)
        QThread::msleep(1);
    ASSERT_EQ(capture->KeyHook()->PostedCount(), posted + 2);

    const int offBefore = switchedOff;
    capture->ApplicationDeactivate();
    EXPECT_FALSE(capture->HookS());
    EXPECT_EQ(switchedOff, offBefore + 1) << "the modes' half-finished state was not discarded";
    EXPECT_FALSE(capture->FCtrlDown);
    QCoreApplication::sendPostedEvents(capture.get(), HookKeyEventType);
    EXPECT_TRUE(keyCalls.empty()) << "a key of the earlier capture period reached the mode";

    capture->ApplicationActivate();
    ASSERT_TRUE(WaitCaptured(true));
    EXPECT_TRUE(capture->FCtrlDown) << "Ctrl is still held: it counts as held again";
    Type({{kcA, false}, {kcLeftCtrl, false}});
    const std::vector<TKeyCall> expected = {{0x41, 0x1E, 0x80, true, true, false},
                                            {0xA2, 0x1D, 0x80, true, false, false}};
    ASSERT_TRUE(WaitUntil([&] { return keyCalls.size() >= expected.size(); }))
        << "state: HookS=" << capture->HookS() << " grabbed=" << Grabbed() << " active=" << capture->FApplicationActive
        << " off=" << switchedOff << " on=" << switchedOn << " calls=" << keyCalls.size()
        << " posted=" << capture->KeyHook()->PostedCount() - posted << " menu=" << capture->FMenuOpen
        << " modal=" << capture->FModalCount << " input=" << capture->FInputAreaActive
        << " first call vk=" << (keyCalls.empty() ? 0 : keyCalls[0].vk)
        << " flags=" << (keyCalls.empty() ? 0 : keyCalls[0].flags) << " keys down on the server: " << KeysDownText();
    EXPECT_EQ(keyCalls, expected);
}

TEST_F(CaptureControlTest, EventPostedBeforeCaptureWentOffAndOnIsDroppedByItsGeneration)
{
    StartMode();
    const std::uint64_t posted = capture->KeyHook()->PostedCount();
    Type({{kcA, true}});
    for (int i = 0; i < 500 && capture->KeyHook()->PostedCount() < posted + 1; ++i)
        QThread::msleep(1);
    // Off and on without the purge of HookS := false.
    capture->KeyHook()->SetCapture(false);
    capture->KeyHook()->SetCapture(true);
    QCoreApplication::sendPostedEvents(capture.get(), HookKeyEventType);
    EXPECT_TRUE(keyCalls.empty());
    Type({{kcA, false}});
}

// ---- Physical key state ---------------------------------------------------------------

TEST_F(CaptureControlTest, ModifierStateIsReadFromThePhysicalKeyboard)
{
    struct Row {
        int linuxKey;
        bool ctrl, alt, win, shift;
        bool anyModifier, anyLock;
    };
    const Row rows[] = {
        {KEY_LEFTCTRL, true, false, false, false, true, false},
        {KEY_RIGHTCTRL, true, false, false, false, true, false},
        {KEY_LEFTALT, false, true, false, false, true, false},
        {KEY_RIGHTALT, false, true, false, false, true, false},
        {KEY_LEFTMETA, false, false, true, false, true, false},
        {KEY_RIGHTMETA, false, false, true, false, true, false},
        {KEY_LEFTSHIFT, false, false, false, true, true, false},
        {KEY_RIGHTSHIFT, false, false, false, true, true, false},
        {KEY_NUMLOCK, false, false, false, false, false, true},
        {KEY_CAPSLOCK, false, false, false, false, false, true},
        {KEY_SCROLLLOCK, false, false, false, false, false, true},
        {KEY_A, false, false, false, false, false, false},
    };
    window->Button->setFocus(); // typed keys must not reach anything that acts on them
    for (const Row &row : rows) {
        injector.Press(Kc(row.linuxKey));
        injector.Sync();
        capture->ReadModifierState();
        EXPECT_EQ(capture->FCtrlDown, row.ctrl) << "KEY " << row.linuxKey;
        EXPECT_EQ(capture->FAltDown, row.alt) << "KEY " << row.linuxKey;
        EXPECT_EQ(capture->FWinDown, row.win) << "KEY " << row.linuxKey;
        EXPECT_EQ(capture->FShiftDown, row.shift) << "KEY " << row.linuxKey;
        EXPECT_EQ(capture->AnyModifierDown(), row.anyModifier) << "KEY " << row.linuxKey;
        EXPECT_EQ(capture->AnyLockKeyDown(), row.anyLock) << "KEY " << row.linuxKey;
        injector.Release(Kc(row.linuxKey));
        injector.Sync();
        capture->ReadModifierState();
        EXPECT_FALSE(capture->FCtrlDown || capture->FAltDown || capture->FWinDown || capture->FShiftDown);
    }
    // Lock keys toggled twice are back in their old state.
    for (int key : {KEY_NUMLOCK, KEY_CAPSLOCK, KEY_SCROLLLOCK})
        injector.Tap(Kc(key));
    injector.Sync();
}

TEST_F(CaptureControlTest, ModifierHeldWhenCaptureBeginsCountsAsHeld)
{
    injector.Press(kcLeftShift);
    injector.Sync();
    StartMode();
    EXPECT_TRUE(capture->FShiftDown);
    Type({{kcA, true}});
    ASSERT_TRUE(WaitUntil([&] { return !keyCalls.empty(); }));
    EXPECT_EQ(keyCalls[0].vk, 0x41u);
    Type({{kcA, false}, {kcLeftShift, false}});
    ASSERT_TRUE(WaitUntil([&] { return keyCalls.size() >= 3; }));
    EXPECT_FALSE(capture->FShiftDown);
}

// ---- Events that switch capture -----------------------------------------------------------

TEST_F(CaptureControlTest, CaptureWantedNeedsEveryCondition)
{
    StartMode();
    ASSERT_TRUE(capture->CaptureWanted());
    struct Condition {
        const char *name;
        std::function<void(TCaptureControl &, bool)> set; // true: the condition holds
    };
    const Condition conditions[] = {
        {"not closing", [](TCaptureControl &c, bool ok) { c.IsClosing = !ok; }},
        {"a mode runs", [](TCaptureControl &c, bool ok) { ok ? c.ModeStarted() : c.ModeStopped(); }},
        {"application active", [](TCaptureControl &c, bool ok) { c.FApplicationActive = ok; }},
        {"no modal window", [](TCaptureControl &c, bool ok) { c.FModalCount = ok ? 0 : 1; }},
        {"no menu open", [](TCaptureControl &c, bool ok) { c.FMenuOpen = !ok; }},
        {"input area active", [](TCaptureControl &c, bool ok) { c.FInputAreaActive = ok; }},
        {"keyboard not let go by the hook thread", [](TCaptureControl &c, bool ok) { c.FKeyboardReleased = !ok; }},
        {"log view has the focus",
         [this](TCaptureControl &, bool ok) {
             if (ok)
                 window->LogView->setFocus();
             else
                 window->Button->setFocus();
         }},
    };
    for (const Condition &condition : conditions) {
        condition.set(*capture, false);
        EXPECT_FALSE(capture->CaptureWanted()) << condition.name;
        condition.set(*capture, true);
        EXPECT_TRUE(capture->CaptureWanted()) << condition.name;
    }
}

TEST_F(CaptureControlTest, ClickOnAnotherProgramEndsCaptureAndReturningResumesIt)
{
    StartMode();
    int x = 0, y = 0;
    ASSERT_TRUE(client.ScreenPoint(x, y));
    injector.Click(x, y);
    injector.Sync();
    EXPECT_TRUE(WaitCaptured(false)) << "capture stayed on while another program was active";
    EXPECT_FALSE(capture->FApplicationActive);
    Type({{kcA, true}, {kcA, false}});
    EXPECT_EQ(client.TakeKeys().size(), 2u) << "the other program did not get the keyboard";

    ASSERT_TRUE(window->ShowActive());
    EXPECT_TRUE(WaitCaptured(true)) << "capture did not resume";
    EXPECT_TRUE(capture->FApplicationActive);
}

TEST_F(CaptureControlTest, DeactivationAlsoClosesTheMenuState)
{
    StartMode();
    capture->FMenuOpen = true;
    capture->ApplicationDeactivate();
    EXPECT_FALSE(capture->FMenuOpen);
    EXPECT_FALSE(capture->HookS());
    capture->ApplicationActivate();
    EXPECT_TRUE(capture->HookS());
}

TEST_F(CaptureControlTest, TwoNestedModalWindowsKeepCaptureOffUntilBothAreClosed)
{
    StartMode();
    QDialog first(window.get());
    first.setWindowTitle(QStringLiteral("Erster Dialog"));
    first.setModal(true);
    first.show();
    ASSERT_TRUE(WaitUntil([&] { return capture->FModalCount == 1 && !capture->HookS(); }));
    QDialog second(&first);
    second.setWindowTitle(QStringLiteral("Zweiter Dialog"));
    second.setModal(true);
    second.show();
    ASSERT_TRUE(WaitUntil([&] { return capture->FModalCount == 2; }));

    second.hide();
    EXPECT_EQ(capture->FModalCount, 1);
    RunEventsFor(200);
    EXPECT_FALSE(capture->HookS());

    first.hide();
    EXPECT_EQ(capture->FModalCount, 0);
    EXPECT_TRUE(WaitCaptured(true)) << "capture did not resume after the last modal window";

    // An end without a begin never drives the count below zero.
    capture->ModalEnd();
    EXPECT_EQ(capture->FModalCount, 0);
    EXPECT_TRUE(capture->HookS());
}

TEST_F(CaptureControlTest, ModalWindowDestroyedWhileShownEndsItsModalState)
{
    StartMode();
    auto dialog = std::make_unique<QDialog>(window.get());
    dialog->setModal(true);
    dialog->show();
    ASSERT_TRUE(WaitUntil([&] { return capture->FModalCount == 1; }));
    dialog.reset();
    EXPECT_EQ(capture->FModalCount, 0);
    EXPECT_TRUE(WaitCaptured(true));
}

TEST_F(CaptureControlTest, OpenMenuEndsCaptureAndClosingItResumes)
{
    StartMode();
    window->Menu->popup(window->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(WaitUntil([&] { return capture->FMenuOpen; }));
    EXPECT_TRUE(WaitCaptured(false));

    // A submenu opening and closing leaves the main menu open.
    window->SubMenu->popup(window->mapToGlobal(QPoint(120, 40)));
    ASSERT_TRUE(WaitUntil([&] { return window->SubMenu->isVisible(); }));
    window->SubMenu->hide();
    EXPECT_TRUE(capture->FMenuOpen);
    EXPECT_FALSE(capture->HookS());

    window->Menu->hide();
    EXPECT_FALSE(capture->FMenuOpen);
    EXPECT_TRUE(WaitCaptured(true)) << "capture did not resume after the menu closed";
}

TEST_F(CaptureControlTest, MouseClicksDecideWhetherTheLogViewIsTheInputArea)
{
    StartMode();
    struct Click {
        const char *what;
        std::function<QWidget *()> widget;
        bool inputArea;
    };
    const Click clicks[] = {
        {"button", [this] { return window->Button; }, false},
        {"log view", [this] { return window->LogView->viewport(); }, true},
        {"status bar", [this] { return static_cast<QWidget *>(window->statusBar()); }, false},
        {"log view again", [this] { return window->LogView->viewport(); }, true},
    };
    for (const Click &click : clicks) {
        QTest::mouseClick(click.widget(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(capture->FInputAreaActive, click.inputArea) << click.what;
        EXPECT_TRUE(WaitCaptured(click.inputArea)) << click.what;
    }
    // The menu bar is the window's menu, not its client area.
    QTest::mousePress(window->menuBar(), Qt::LeftButton, {}, QPoint(300, 5));
    EXPECT_TRUE(capture->FInputAreaActive);
    QTest::mouseRelease(window->menuBar(), Qt::LeftButton, {}, QPoint(300, 5));
    // Outside a mode a click changes nothing.
    capture->ModeStopped();
    QTest::mouseClick(window->LogView->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(capture->FInputAreaActive);
}

TEST_F(CaptureControlTest, MinimisingEndsCaptureAndRestoringResumesIt)
{
    StartMode();
    const int offBefore = switchedOff;
    window->showMinimized();
    EXPECT_TRUE(WaitCaptured(false)) << "capture stayed on while minimised";
    EXPECT_GE(switchedOff, offBefore + 1);
    window->showNormal();
    ASSERT_TRUE(window->ShowActive());
    EXPECT_TRUE(WaitCaptured(true)) << "capture did not resume after restoring";
}

TEST_F(CaptureControlTest, CloseRequestEndsCaptureForGood)
{
    StartMode();
    capture->CloseRequest();
    EXPECT_TRUE(capture->IsClosing);
    EXPECT_FALSE(capture->HookS());
    capture->ApplicationActivate();
    capture->Timer1HookTimer();
    capture->FontDialogClosed();
    capture->UpdateCapture();
    EXPECT_FALSE(capture->HookS());
    EXPECT_TRUE(WaitCaptured(false));
}

TEST_F(CaptureControlTest, FontDialogSwitchesCaptureOffAndAfterwardsBackOn)
{
    StartMode();
    const int offBefore = switchedOff;
    capture->FontDialogOpening();
    EXPECT_FALSE(capture->HookS());
    EXPECT_EQ(switchedOff, offBefore + 1);
    capture->FontDialogClosed();
    EXPECT_TRUE(capture->HookS());
}

TEST_F(CaptureControlTest, SwitchingOffAlwaysPurgesAndClearsEvenWhenAlreadyOff)
{
    capture->FCtrlDown = true;
    QCoreApplication::postEvent(capture.get(), new THookKeyEvent(PackHookWParam(0x41, 0), PackHookLParam(0x1E, 0)));
    const int offBefore = switchedOff;
    capture->SetHookS(false);
    EXPECT_FALSE(capture->FCtrlDown);
    EXPECT_EQ(switchedOff, offBefore + 1);
    EXPECT_EQ(THookKeyEvent::FreeSlots(), THookKeyEvent::PoolSize) << "the queued key event was not purged";
    const std::uint32_t generation = Generation();
    capture->SetHookS(false);
    EXPECT_EQ(Generation(), generation);
}

TEST_F(CaptureControlTest, ShutdownEndsTheHookThreadAndGivesTheKeyboardBack)
{
    StartMode();
    QCoreApplication::postEvent(capture.get(),
                                new THookKeyEvent(PackHookWParam(0x41, Generation()), PackHookLParam(0x1E, 0)));
    capture->PrepareShutdown();
    EXPECT_EQ(capture->KeyHook(), nullptr);
    EXPECT_TRUE(capture->IsClosing);
    EXPECT_FALSE(capture->HookS());
    EXPECT_EQ(THookKeyEvent::FreeSlots(), THookKeyEvent::PoolSize);
    client.Sync();
    EXPECT_EQ(client.ProbeKeyboardGrab(), XCB_GRAB_STATUS_SUCCESS);
    capture->PrepareShutdown(); // twice is harmless
}

// ---- A main thread that does not answer ----------------------------------------------------

TEST_F(CaptureControlTest, StalledMainThreadLosesTheKeyboardAndItsQueuedKeysAreNoAnswers)
{
    capture->SetExitKeys(TExitKeys::CtrlSpaceAltF4);
    StartMode();
    const int offBefore = switchedOff;
    // From here this thread runs no events: the press waits undelivered.
    Type({{kcA, true}});
    ASSERT_TRUE(KeyboardFreeWithoutEvents(3000)) << "the keyboard is still held for a main thread that does not answer";
    Type({{kcA, false}});

    RunEventsFor(100);
    EXPECT_TRUE(keyCalls.empty()) << "a key of the stalled period reached the mode";
    const std::vector<TKeyboardRelease> expected = {{TKeyboardReleaseReason::MainThreadStalled, TExitGesture::None}};
    EXPECT_EQ(recorder.releases, expected);
    EXPECT_EQ(recorder.offBeforeRelease, offBefore + 1) << "the half-finished key state was not discarded first";
    EXPECT_TRUE(capture->FKeyboardReleased);
    EXPECT_FALSE(capture->KeyHook()->KeyboardReleased()) << "the release was not acknowledged";

    // Capture stays off for this mode, whatever re-evaluates it.
    capture->UpdateCapture();
    capture->ApplicationActivate();
    EXPECT_FALSE(capture->HookS());
    EXPECT_TRUE(WaitCaptured(false));

    // Until the mode stops, as the client is to make it; the next one captures.
    capture->ModeStopped();
    EXPECT_FALSE(capture->FKeyboardReleased);
    StartMode();
    Type({{kcA, true}, {kcA, false}});
    EXPECT_TRUE(WaitUntil([&] { return keyCalls.size() == 2; }));
}

TEST_F(CaptureControlTest, ExitKeysDuringAStallGiveTheKeyboardBackAtOnce)
{
    struct Case {
        const char *name;
        std::uint8_t modifier;
        std::uint8_t key;
        TExitGesture gesture;
    };
    const Case cases[] = {
        {"Ctrl+Space", kcLeftCtrl, kcSpace, TExitGesture::Stop},
        {"Alt+F4", kcLeftAlt, kcF4, TExitGesture::Close},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        keyCalls.clear();
        recorder.releases.clear();
        capture->SetExitKeys(TExitKeys::CtrlSpaceAltF4);
        StartMode();
        // Only the gesture may let go here, not the watchdog.
        capture->KeyHook()->SetWatchdogTimeout(std::chrono::seconds(30));
        const std::uint32_t g = Generation();
        Type({{c.modifier, true}, {c.key, true}});
        // Their releases must not reach the desktop: held until they are up.
        EXPECT_FALSE(KeyboardFreeWithoutEvents(300)) << "the keyboard went while the exit keys were down";
        Type({{c.key, false}, {c.modifier, false}});
        ASSERT_TRUE(KeyboardFreeWithoutEvents(3000)) << "the exit keys did not give the keyboard back";
        EXPECT_TRUE(capture->KeyHook()->Capture()) << "capture went off: the watchdog, not the gesture";
        EXPECT_EQ(Generation(), g);

        // The stall outlasts the watchdog: capture goes off, the keys are stale.
        capture->KeyHook()->SetWatchdogTimeout(std::chrono::milliseconds(200));
        ASSERT_TRUE(WaitWithoutEvents([this] { return !capture->KeyHook()->Capture(); }, 3000));
        RunEventsFor(100);
        EXPECT_TRUE(keyCalls.empty()) << "the exit keys of the stalled period were handed on as answers";
        const std::vector<TKeyboardRelease> expected = {{TKeyboardReleaseReason::MainThreadStalled, c.gesture}};
        EXPECT_EQ(recorder.releases, expected);
        capture->KeyHook()->SetWatchdogTimeout(TTastavoxHookThread::WatchdogTimeout);
        capture->ModeStopped();
    }
}

TEST_F(CaptureControlTest, ExitKeysReachAnAnsweringModeAfterTheKeyboardWasLetGo)
{
    capture->SetExitKeys(TExitKeys::CtrlSpaceAltF4);
    StartMode();
    capture->KeyHook()->SetWatchdogTimeout(std::chrono::seconds(30));
    Type({{kcLeftCtrl, true}, {kcSpace, true}, {kcSpace, false}, {kcLeftCtrl, false}});
    ASSERT_TRUE(KeyboardFreeWithoutEvents(3000));
    const std::vector<TKeyCall> expected = {{0xA2, 0x1D, 0x00, false, true, false},
                                            {0x20, 0x39, 0x00, false, true, false},
                                            {0x20, 0x39, 0x80, true, true, false},
                                            {0xA2, 0x1D, 0x80, true, false, false}};
    ASSERT_TRUE(WaitUntil([&] { return keyCalls.size() >= expected.size(); }));
    EXPECT_EQ(keyCalls, expected) << "the keys of the gesture were dropped as stale";
    EXPECT_TRUE(recorder.releases.empty());
    // The mode stops on them, as the learning modes do: capture goes off.
    capture->ModeStopped();
    EXPECT_TRUE(WaitCaptured(false));
    EXPECT_EQ(capture->KeyHook()->ReleaseCount(), 0u);
}

// A mode mostly stops while its last keys are still down (Strg+Leertaste,
// the last answer of a test). Their releases must not reach the desktop,
// where a screen reader takes a release for a command of its own and reads
// the new log entry a second time: the keyboard stays held, and every key
// dropped, until they are up, or for a bounded time when a key seems stuck.
// Strg+Leertaste held longer than the hook thread's watchdog: the mode took
// the gesture, so the keyboard stays held until the keys are up, and the
// hook thread does not let it go as an exit nobody took.
TEST_F(CaptureControlTest, AStopByTheExitKeysHeldLongStillHoldsTheKeyboard)
{
    capture->SetExitKeys(TExitKeys::CtrlSpaceAltF4);
    StartMode();
    Type({{kcLeftCtrl, true}, {kcSpace, true}});
    ASSERT_TRUE(WaitUntil([&] { return keyCalls.size() == 2; }));
    capture->ModeStopped();
    const auto longerThanTheWatchdog = TTastavoxHookThread::WatchdogTimeout + std::chrono::milliseconds(500);
    ASSERT_LT(longerThanTheWatchdog.count(), TCaptureControl::KeysUpLimitMs);
    EXPECT_FALSE(WaitCaptured(false, int(longerThanTheWatchdog.count())))
        << "the keyboard went while the stop's keys were down";
    Type({{kcSpace, false}, {kcLeftCtrl, false}});
    EXPECT_TRUE(WaitCaptured(false, 2000));
    EXPECT_TRUE(recorder.releases.empty()) << "the hook thread let the keyboard go on its own";
}

TEST_F(CaptureControlTest, AStopWhileKeysAreDownHoldsTheKeyboardUntilTheyAreUp)
{
    StartMode();
    Type({{kcLeftCtrl, true}, {kcSpace, true}});
    ASSERT_TRUE(WaitUntil([&] { return keyCalls.size() == 2; }));
    capture->ModeStopped();
    EXPECT_TRUE(capture->HoldingUntilKeysUp());
    EXPECT_FALSE(WaitCaptured(false, 300)) << "the keyboard went while the stop's keys were down";
    Type({{kcSpace, false}, {kcLeftCtrl, false}});
    EXPECT_TRUE(WaitCaptured(false, 2000));
    EXPECT_FALSE(capture->HoldingUntilKeysUp());
    EXPECT_EQ(keyCalls.size(), 2u) << "a key after the stop reached the stopped mode";

    // A key that stays down does not keep the keyboard for good.
    StartMode();
    Type({{kcA, true}});
    ASSERT_TRUE(WaitUntil([&] { return keyCalls.size() == 3; }));
    capture->ModeStopped();
    EXPECT_FALSE(WaitCaptured(false, 300));
    EXPECT_TRUE(WaitCaptured(false, TCaptureControl::KeysUpLimitMs + 2000)) << "a stuck key kept the keyboard";
    Type({{kcA, false}});

    // With every key up the stop lets go at once.
    StartMode();
    capture->ModeStopped();
    EXPECT_FALSE(capture->HoldingUntilKeysUp());
    EXPECT_FALSE(capture->HookS());
}

} // namespace
