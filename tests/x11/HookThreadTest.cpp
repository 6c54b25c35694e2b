// The hook thread against the real X server: with capture on every key goes
// to the trainer and to no other client, the window manager included; with
// capture off the desktop behaves as if the trainer did not run.

#include "SecondClient.h"
#include "X11TestSupport.h"
#include "keyboard/KeyHookError.h"
#include "keyboard/TastavoxHookThread.h"
#include "platform/x11/X11KeyInjector.h"
#include "platform/x11/X11KeyboardGrab.h"

#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#ifdef TASTAVOX_COUNT_ALLOCATIONS
#include "AllocationCounter.h"
#endif

namespace {

constexpr std::uint8_t kcA = Kc(KEY_A);
constexpr std::uint8_t kcTab = Kc(KEY_TAB);
constexpr std::uint8_t kcF4 = Kc(KEY_F4);
constexpr std::uint8_t kcLeftAlt = Kc(KEY_LEFTALT);
constexpr std::uint8_t kcRightAlt = Kc(KEY_RIGHTALT);
constexpr std::uint8_t kcLeftMeta = Kc(KEY_LEFTMETA);
constexpr std::uint8_t kcLeftCtrl = Kc(KEY_LEFTCTRL);
constexpr std::uint8_t kcQ = Kc(KEY_Q);
constexpr std::uint8_t kcSpace = Kc(KEY_SPACE);
constexpr std::uint8_t kcEsc = Kc(KEY_ESC);

// Keys a test presses, in order: true = press, false = release.
struct TStroke {
    std::uint8_t keycode;
    bool press;
};

std::vector<TStroke> Tap(std::uint8_t keycode)
{
    return {{keycode, true}, {keycode, false}};
}

std::vector<TStroke> Chord(std::uint8_t modifier, std::uint8_t keycode)
{
    return {{modifier, true}, {keycode, true}, {keycode, false}, {modifier, false}};
}

std::vector<TStroke> Join(std::initializer_list<std::vector<TStroke>> parts)
{
    std::vector<TStroke> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Restores the environment variable a test changed.
class TScopedEnv {
public:
    TScopedEnv(const char *name, const char *value) : FName(name)
    {
        if (const char *old = std::getenv(name))
            FOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~TScopedEnv()
    {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char *FName;
    std::optional<std::string> FOld;
};

class HookThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(injector.Open()) << injector.ErrorText().toStdString();
        injector.ReleaseAllKeys();
        const QString error = client.Open();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_TRUE(client.WindowManagerRuns()) << "no window manager: run under scripts/test-services (openbox)";

        grabWindow = std::make_unique<QWidget>();
        grabWindow->setWindowTitle(QStringLiteral("Tastavox-Hauptfenster"));
        grabWindow->resize(300, 200);
        grabWindow->show();
        ASSERT_TRUE(
            WaitUntil([this] { return grabWindow->windowHandle() && grabWindow->windowHandle()->isExposed(); }));
        ASSERT_TRUE(client.Activate()) << "the window manager did not activate the second client";

        hook = std::make_unique<TTastavoxHookThread>(&recorder, grabWindow->winId());
        try {
            hook->WaitUntilReady();
        } catch (const TKeyHookError &e) {
            FAIL() << e.what();
        }
        client.TakeKeys();
        client.TakeDeleteRequest();
    }

    void TearDown() override
    {
        hook.reset();
        injector.ReleaseAllKeys();
        // Nothing may keep the keyboard after a test. If the window manager
        // was left cycling windows, Escape ends that for the next test.
        client.Sync();
        const std::uint8_t status = client.ProbeKeyboardGrab();
        EXPECT_EQ(status, XCB_GRAB_STATUS_SUCCESS) << "the keyboard is still grabbed after the test";
        if (status != XCB_GRAB_STATUS_SUCCESS) {
            injector.Tap(Kc(KEY_ESC));
            injector.Sync();
        }
    }

    void CaptureOn()
    {
        hook->SetCapture(true);
        ASSERT_TRUE(WaitUntil([this] { return hook->CaptureApplied() && hook->Grabbed(); }))
            << "the grab was not taken";
    }

    void CaptureOff()
    {
        hook->SetCapture(false);
        ASSERT_TRUE(WaitUntil([this] { return hook->CaptureApplied() && !hook->Grabbed(); }))
            << "the grab was not released";
    }

    void Type(const std::vector<TStroke> &strokes)
    {
        for (const TStroke &stroke : strokes) {
            if (stroke.press)
                injector.Press(stroke.keycode);
            else
                injector.Release(stroke.keycode);
        }
        injector.Sync();
    }

    X11KeyInjector injector;
    TSecondClient client;
    std::unique_ptr<QWidget> grabWindow;
    THookKeyRecorder recorder;
    std::unique_ptr<TTastavoxHookThread> hook;
};

TEST_F(HookThreadTest, CaptureOnPostsEveryKeyAndKeepsItFromEveryoneElse)
{
    // A window-manager-style shortcut of the second client: Super+Tab.
    ASSERT_TRUE(client.GrabKeyOnRoot(kcTab, XCB_MOD_MASK_4));
    CaptureOn();
    const std::uint32_t g = hook->CaptureGeneration();

    Type(Join({Tap(kcA), Chord(kcLeftAlt, kcTab), Chord(kcLeftAlt, kcF4), Tap(kcLeftMeta), Chord(kcLeftMeta, kcTab)}));

    const std::vector<THookMessage> expected = {
        {0x41, g, 0x1E, 0x00}, {0x41, g, 0x1E, 0x80},                        // A
        {0xA4, g, 0x38, 0x20}, {0x09, g, 0x0F, 0x20}, {0x09, g, 0x0F, 0xA0}, // Alt+Tab
        {0xA4, g, 0x38, 0x80},                                               //
        {0xA4, g, 0x38, 0x20}, {0x73, g, 0x3E, 0x20}, {0x73, g, 0x3E, 0xA0}, // Alt+F4
        {0xA4, g, 0x38, 0x80},                                               //
        {0x5B, g, 0x5B, 0x01}, {0x5B, g, 0x5B, 0x81},                        // Windows key
        {0x5B, g, 0x5B, 0x01}, {0x09, g, 0x0F, 0x00}, {0x09, g, 0x0F, 0x80}, // Windows+Tab
        {0x5B, g, 0x5B, 0x81},
    };
    ASSERT_TRUE(recorder.WaitForCount(expected.size()));
    EXPECT_EQ(recorder.Messages, expected);

    // Time for openbox to close a window or switch to another, had it seen anything.
    RunEventsFor(300);
    EXPECT_TRUE(client.TakeKeys().empty());
    EXPECT_FALSE(client.TakeDeleteRequest()) << "the window manager saw Alt+F4";
    EXPECT_EQ(client.ActiveWindow(), client.Window()) << "the window manager saw Alt+Tab";
    EXPECT_EQ(recorder.Messages.size(), expected.size());
    EXPECT_EQ(hook->FailedPostCount(), 0u);
    EXPECT_EQ(hook->ReleaseCount(), 0u) << "the keyboard was let go although every key was delivered";
    EXPECT_TRUE(recorder.Releases.empty());
}

TEST_F(HookThreadTest, CaptureOffGivesEveryKeyBackToTheDesktop)
{
    ASSERT_TRUE(client.GrabKeyOnRoot(kcTab, XCB_MOD_MASK_4));
    CaptureOn();
    CaptureOff();

    Type(Join({Tap(kcA), Tap(kcLeftMeta), Chord(kcLeftMeta, kcTab)}));
    const std::vector<TReceivedKey> received = client.TakeKeys();
    const std::vector<std::pair<bool, std::uint8_t>> expected = {
        {false, kcA},        {true, kcA},                                           //
        {false, kcLeftMeta}, {true, kcLeftMeta},                                    //
        {false, kcLeftMeta}, {false, kcTab},     {true, kcTab}, {true, kcLeftMeta}, // Super+Tab
    };
    std::vector<std::pair<bool, std::uint8_t>> keys;
    for (const TReceivedKey &key : received)
        keys.emplace_back(key.released, key.keycode);
    // Keys missing here went to another window: say which one had the focus.
    EXPECT_EQ(keys, expected) << "active window 0x" << std::hex << client.ActiveWindow() << ", the test's window 0x"
                              << client.Window();
    // Tab came through the passive grab on the root window, A to the focused window.
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_EQ(received[0].window, client.Window());
    EXPECT_EQ(received[5].window, client.Root());

    // The window manager's own shortcuts work again.
    Type(Chord(kcLeftAlt, kcF4));
    EXPECT_TRUE(WaitUntil([this] { return client.TakeDeleteRequest(); }, 3000)) << "openbox did not act on Alt+F4";
    // openbox grabs the keyboard for its window cycling only after Tab;
    // an Alt released before that would leave it cycling.
    Type({{kcLeftAlt, true}});
    RunEventsFor(100);
    Type(Tap(kcTab));
    RunEventsFor(300);
    Type({{kcLeftAlt, false}});
    EXPECT_TRUE(WaitUntil([this] { return client.ActiveWindow() != client.Window(); }, 3000))
        << "openbox did not act on Alt+Tab";

    client.TakeKeys();
    EXPECT_TRUE(recorder.Messages.empty());
}

TEST_F(HookThreadTest, GenerationAdvancesWithEveryChangeOfCaptureOnly)
{
    struct Step {
        bool value;
        bool capture;
        std::uint32_t generation;
    };
    const Step steps[] = {
        {false, false, 0},                  // already off: unchanged
        {true, true, 1},   {true, true, 1}, // already on: unchanged
        {false, false, 2}, {false, false, 2}, {true, true, 3}, {false, false, 4},
    };
    EXPECT_FALSE(hook->Capture());
    EXPECT_EQ(hook->CaptureGeneration(), 0u);
    for (const Step &step : steps) {
        hook->SetCapture(step.value);
        EXPECT_EQ(hook->Capture(), step.capture);
        EXPECT_EQ(hook->CaptureGeneration(), step.generation);
    }
}

TEST_F(HookThreadTest, PostedGenerationIsTheOneCurrentWhenTheKeyCame)
{
    CaptureOn();
    Type(Tap(kcA));
    ASSERT_TRUE(recorder.WaitForCount(2));
    CaptureOff();
    CaptureOn();
    Type(Tap(kcA));
    ASSERT_TRUE(recorder.WaitForCount(4));
    EXPECT_EQ(recorder.Messages[0].generation, 1u);
    EXPECT_EQ(recorder.Messages[1].generation, 1u);
    EXPECT_EQ(recorder.Messages[2].generation, 3u);
    EXPECT_EQ(recorder.Messages[3].generation, 3u);
}

TEST_F(HookThreadTest, HeldKeyRepeatsPressesWithoutReleases)
{
    CaptureOn();
    injector.Press(kcA);
    injector.Sync();
    // The server's default repeat delay is 660 ms, its rate 25 per second.
    RunEventsFor(1200);
    injector.Release(kcA);
    injector.Sync();
    ASSERT_TRUE(WaitUntil([this] { return !recorder.Messages.empty() && recorder.Messages.back().flags == 0x80; }));
    ASSERT_GE(recorder.Messages.size(), 3u) << "the key did not repeat";
    for (std::size_t i = 0; i + 1 < recorder.Messages.size(); ++i)
        EXPECT_EQ(recorder.Messages[i].flags, 0x00u) << "event " << i << " is not a press";
    EXPECT_EQ(recorder.Messages.back().vk, 0x41u);
    // Held longer than the watchdog's time, but every repeat was delivered.
    EXPECT_EQ(hook->ReleaseCount(), 0u);
    EXPECT_TRUE(hook->Capture());
}

TEST_F(HookThreadTest, AltGrIsAnExtendedRightAltThatCountsAsAlt)
{
    CaptureOn();
    const std::uint32_t g = hook->CaptureGeneration();
    Type(Chord(kcRightAlt, kcQ));
    const std::vector<THookMessage> expected = {
        {0xA5, g, 0x38, 0x21}, {0x51, g, 0x10, 0x20}, {0x51, g, 0x10, 0xA0}, {0xA5, g, 0x38, 0x81}};
    ASSERT_TRUE(recorder.WaitForCount(expected.size()));
    EXPECT_EQ(recorder.Messages, expected);
}

TEST_F(HookThreadTest, CtrlDoesNotSetTheAltFlag)
{
    CaptureOn();
    const std::uint32_t g = hook->CaptureGeneration();
    Type(Chord(kcLeftCtrl, kcA));
    const std::vector<THookMessage> expected = {
        {0xA2, g, 0x1D, 0x00}, {0x41, g, 0x1E, 0x00}, {0x41, g, 0x1E, 0x80}, {0xA2, g, 0x1D, 0x80}};
    ASSERT_TRUE(recorder.WaitForCount(expected.size()));
    EXPECT_EQ(recorder.Messages, expected);
}

TEST_F(HookThreadTest, AltHeldBeforeTheGrabStillSetsTheAltFlag)
{
    // Its press went to the second client; the grab starts with Alt down.
    injector.Press(kcLeftAlt);
    injector.Sync();
    CaptureOn();
    const std::uint32_t g = hook->CaptureGeneration();
    Type({{kcF4, true}, {kcF4, false}, {kcLeftAlt, false}});
    const std::vector<THookMessage> expected = {{0x73, g, 0x3E, 0x20}, {0x73, g, 0x3E, 0xA0}, {0xA4, g, 0x38, 0x80}};
    ASSERT_TRUE(recorder.WaitForCount(expected.size()));
    EXPECT_EQ(recorder.Messages, expected);
}

TEST_F(HookThreadTest, GrabComesBackWhenTheWindowIsShownAgainWhileCaptureStaysOn)
{
    CaptureOn();
    grabWindow->hide();
    ASSERT_TRUE(WaitUntil([this] { return !hook->Grabbed(); })) << "the loss of the grab went unnoticed";
    ASSERT_TRUE(client.Activate());
    Type(Tap(kcA));
    EXPECT_EQ(client.TakeKeys().size(), 2u) << "keys are lost while the trainer cannot hold them";

    grabWindow->show();
    ASSERT_TRUE(WaitUntil([this] { return hook->Grabbed(); })) << "the grab was not taken again";
    recorder.Messages.clear();
    Type(Tap(kcA));
    ASSERT_TRUE(recorder.WaitForCount(2));
    EXPECT_TRUE(client.TakeKeys().empty());
}

TEST_F(HookThreadTest, RefusedGrabIsAskedForAgainUntilGranted)
{
    ASSERT_EQ(client.GrabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    hook->SetCapture(true);
    RunEventsFor(100);
    EXPECT_FALSE(hook->Grabbed());
    client.UngrabKeyboard();
    EXPECT_TRUE(WaitUntil([this] { return hook->Grabbed(); }, 1000));
    Type(Tap(kcA));
    EXPECT_TRUE(recorder.WaitForCount(2));
    EXPECT_TRUE(client.TakeKeys().empty());
    EXPECT_TRUE(recorder.Notices.isEmpty()) << "a moment's grab of another program is not worth a word";
}

// Another program that keeps the keyboard gets every key, the exit keys too:
// the user hears why, once, and capture begins when the program lets go.
TEST_F(HookThreadTest, AGrabRefusedForLongIsSaidOnce)
{
    ASSERT_EQ(client.GrabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    hook->SetCapture(true);
    ASSERT_TRUE(WaitUntil([this] { return !recorder.Notices.isEmpty(); }, 5000));
    EXPECT_EQ(recorder.Notices, QStringList{QStringLiteral("Ein anderes Programm hält die Tastatur fest. Die Tasten "
                                                           "gehen erst wieder an Tastavox, wenn es sie freigibt.")});
    EXPECT_FALSE(hook->Grabbed());
    RunEventsFor(int(2 * X11KeyboardGrab::RefusedNoticeAfter.count()));
    EXPECT_EQ(recorder.Notices.size(), 1) << "said once";
    client.UngrabKeyboard();
    EXPECT_TRUE(WaitUntil([this] { return hook->Grabbed(); }, 1000));
    Type(Tap(kcA));
    EXPECT_TRUE(recorder.WaitForCount(2));
    EXPECT_TRUE(client.TakeKeys().empty());

    // Refused for long again, in a later capture period: said again.
    CaptureOff();
    ASSERT_EQ(client.GrabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    hook->SetCapture(true);
    EXPECT_TRUE(WaitUntil([this] { return recorder.Notices.size() == 2; }, 5000));
    client.UngrabKeyboard();
}

TEST_F(HookThreadTest, DestroyingTheThreadGivesTheKeyboardBack)
{
    CaptureOn();
    hook.reset();
    client.Sync();
    EXPECT_EQ(client.ProbeKeyboardGrab(), XCB_GRAB_STATUS_SUCCESS);
    Type(Tap(kcA));
    EXPECT_EQ(client.TakeKeys().size(), 2u);
}

TEST_F(HookThreadTest, KeysAfterCaptureOffAreNotPosted)
{
    CaptureOn();
    CaptureOff();
    Type(Join({Tap(kcA), Chord(kcLeftCtrl, kcA), Tap(kcLeftMeta)}));
    RunEventsFor(100);
    EXPECT_TRUE(recorder.Messages.empty());
    client.TakeKeys();
}

#ifdef TASTAVOX_COUNT_ALLOCATIONS
TEST_F(HookThreadTest, HookProcedureAllocatesNothing)
{
    hook->SetCapture(true);
    const TKeyStruct record{0x41, 0x1E, 0};
    // Let Qt's list of posted events reach its working size first.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 500; ++i)
            TTastavoxHookThread::HookProc(hook.get(), record);
        QCoreApplication::sendPostedEvents(); // a full pass also compacts Qt's queue, as the event loop does
    }
    recorder.Messages.clear();
    recorder.Messages.reserve(1000);
    AllocationCounter::Start();
    for (int i = 0; i < 500; ++i)
        TTastavoxHookThread::HookProc(hook.get(), record);
    const std::size_t allocations = AllocationCounter::Stop();
    QCoreApplication::sendPostedEvents(&recorder, HookKeyEventType);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(recorder.Messages.size(), 500u);

    // The counter does see allocations on this thread.
    AllocationCounter::Start();
    const QByteArray probe(1000, 'x');
    EXPECT_GT(AllocationCounter::Stop(), 0u);
    EXPECT_EQ(probe.size(), 1000);
}
#endif

// ---- The keyboard is never held for a receiver that does not answer ----------------

TEST_F(HookThreadTest, FullEventPoolLetsTheKeyboardGoAndSaysSo)
{
    CaptureOn();
    const std::uint32_t g = hook->CaptureGeneration();
    const TKeyStruct record{0x41, 0x1E, 0};
    const int free = THookKeyEvent::FreeSlots();
    for (int i = 0; i < free; ++i)
        TTastavoxHookThread::HookProc(hook.get(), record);
    EXPECT_EQ(THookKeyEvent::FreeSlots(), 0);
    EXPECT_EQ(hook->FailedPostCount(), 0u);
    TTastavoxHookThread::HookProc(hook.get(), record);
    EXPECT_EQ(hook->FailedPostCount(), 1u);

    ASSERT_TRUE(WaitWithoutEvents([this] { return !hook->Capture() && hook->CaptureApplied(); }, 5000));
    EXPECT_FALSE(hook->Grabbed());
    EXPECT_EQ(hook->CaptureGeneration(), g + 1) << "the queued keys must be stale now";
    client.Sync();
    EXPECT_EQ(client.ProbeKeyboardGrab(), XCB_GRAB_STATUS_SUCCESS);
    // Capture off: nothing is posted, and nothing fails.
    TTastavoxHookThread::HookProc(hook.get(), record);
    EXPECT_EQ(hook->FailedPostCount(), 1u);

    // Delivered or purged events give their slots back; the word of the
    // release comes after the keys it concerns.
    QCoreApplication::sendPostedEvents(&recorder);
    EXPECT_EQ(THookKeyEvent::FreeSlots(), THookKeyEvent::PoolSize);
    EXPECT_EQ(recorder.Messages.size(), static_cast<std::size_t>(free));
    const std::vector<THookKeyRecorder::TRelease> expected = {
        {{TKeyboardReleaseReason::KeyQueueFull, TExitGesture::None}, static_cast<std::size_t>(free)}};
    EXPECT_EQ(recorder.Releases, expected);
}

TEST_F(HookThreadTest, KeyWaitingForAStalledReceiverLetsTheKeyboardGo)
{
    CaptureOn();
    const std::uint32_t g = hook->CaptureGeneration();
    // This thread runs no events from here on: the key is never delivered.
    Type(Tap(kcA));
    ASSERT_TRUE(WaitWithoutEvents(
        [this] {
            client.Sync();
            return client.ProbeKeyboardGrab() == XCB_GRAB_STATUS_SUCCESS;
        },
        3000))
        << "the keyboard is still held for a receiver that does not answer";
    EXPECT_TRUE(WaitWithoutEvents([this] { return hook->CaptureApplied(); }, 1000));
    EXPECT_FALSE(hook->Capture());
    EXPECT_EQ(hook->CaptureGeneration(), g + 1);
    EXPECT_TRUE(hook->KeyboardReleased());
    EXPECT_FALSE(hook->Grabbed());
    // The desktop has its keys again: the focused program gets them.
    client.TakeKeys();
    Type(Tap(kcA));
    EXPECT_EQ(client.TakeKeys().size(), 2u);

    // When the receiver runs again it finds the keys of the old generation
    // and then the word of the release.
    RunEventsFor(50);
    ASSERT_EQ(recorder.Messages.size(), 2u);
    EXPECT_EQ(recorder.Messages[0].generation, g);
    const std::vector<THookKeyRecorder::TRelease> expected = {
        {{TKeyboardReleaseReason::MainThreadStalled, TExitGesture::None}, 2}};
    EXPECT_EQ(recorder.Releases, expected);

    // Not held again until the owner has heard of it.
    hook->SetCapture(true);
    ASSERT_TRUE(WaitUntil([this] { return hook->CaptureApplied(); }));
    RunEventsFor(100);
    EXPECT_FALSE(hook->Grabbed());
    hook->AcknowledgeRelease();
    EXPECT_TRUE(WaitUntil([this] { return hook->Grabbed(); })) << "the grab was not taken again";
    EXPECT_FALSE(hook->KeyboardReleased());
}

TEST_F(HookThreadTest, ArmedExitGestureLetsTheKeyboardGoAtOnceAndItsKeysStayCurrent)
{
    struct Case {
        const char *name;
        TExitKeys armed;
        std::vector<TStroke> leadIn; // typed while the receiver answers
        int holdMs;
        std::vector<TStroke> last; // typed while it does not
        bool letsGo;
    };
    const Case cases[] = {
        // The keyboard goes once the gesture's keys are up: their releases
        // must not reach the desktop.
        {"Ctrl+Space",
         TExitKeys::CtrlSpaceAltF4,
         {{kcLeftCtrl, true}},
         50,
         {{kcSpace, true}, {kcSpace, false}, {kcLeftCtrl, false}},
         true},
        {"Alt+F4",
         TExitKeys::CtrlSpaceAltF4,
         {{kcLeftAlt, true}},
         50,
         {{kcF4, true}, {kcF4, false}, {kcLeftAlt, false}},
         true},
        {"Ctrl+Space still down", TExitKeys::CtrlSpaceAltF4, {{kcLeftCtrl, true}}, 50, {{kcSpace, true}}, false},
        {"Escape held alone", TExitKeys::EscapeHeld, {{kcEsc, true}}, 1800, {{kcEsc, false}}, true},
        {"Escape held briefly", TExitKeys::EscapeHeld, {{kcEsc, true}}, 50, {{kcEsc, false}}, false},
        {"Ctrl+Space in a shortcut mode", TExitKeys::EscapeHeld, {{kcLeftCtrl, true}}, 50, {{kcSpace, true}}, false},
        {"Alt+F4 with nothing armed", TExitKeys::None, {{kcLeftAlt, true}}, 50, {{kcF4, true}}, false},
    };
    // Only a gesture may let go in this test, not the watchdog.
    hook->SetWatchdogTimeout(std::chrono::seconds(30));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Messages.clear();
        hook->SetExitKeys(c.armed);
        CaptureOn();
        const std::uint32_t g = hook->CaptureGeneration();
        Type(c.leadIn);
        RunEventsFor(c.holdMs);
        Type(c.last);
        const bool free = WaitWithoutEvents(
            [this] {
                client.Sync();
                return client.ProbeKeyboardGrab() == XCB_GRAB_STATUS_SUCCESS;
            },
            c.letsGo ? 3000 : 300);
        EXPECT_EQ(free, c.letsGo);
        // Capture stays on with its generation: a receiver that answers acts
        // on the gesture's keys, none of them is stale.
        EXPECT_TRUE(hook->Capture());
        EXPECT_EQ(hook->CaptureGeneration(), g);
        injector.ReleaseAllKeys();
        injector.Sync();
        RunEventsFor(50);
        const std::size_t typed = c.leadIn.size() + c.last.size();
        ASSERT_GE(recorder.Messages.size(), typed);
        for (std::size_t i = 0; i < typed; ++i)
            EXPECT_EQ(recorder.Messages[i].generation, g) << "event " << i;
        EXPECT_TRUE(recorder.Releases.empty());
        EXPECT_EQ(hook->ReleaseCount(), 0u);

        // The next capture period holds the keyboard again.
        CaptureOff();
        CaptureOn();
        CaptureOff();
        client.TakeKeys();
    }
}

// ---- Installation errors ---------------------------------------------------------

QString InstallError(QObject *target, quintptr window)
{
    TTastavoxHookThread hook(target, window);
    try {
        hook.WaitUntilReady();
    } catch (const TKeyHookError &e) {
        return e.Message();
    }
    return QString();
}

TEST(HookThreadInstallTest, ConnectionErrorsReportTheXErrorInTheHookSentence)
{
    struct Case {
        const char *display;
        QString message;
    };
    const Case cases[] = {
        {nullptr, QStringLiteral("Tastatur-Hook konnte nicht installiert werden. X-Fehler 5: Keine X-Anzeige angegeben "
                                 "(DISPLAY ist nicht gesetzt).")},
        {"", QStringLiteral("Tastatur-Hook konnte nicht installiert werden. X-Fehler 5: Keine X-Anzeige angegeben "
                            "(DISPLAY ist nicht gesetzt).")},
        {":4711", QStringLiteral("Tastatur-Hook konnte nicht installiert werden. X-Fehler 1: Keine Verbindung zum "
                                 "X-Server der Anzeige „:4711“.")},
        {":abc", QStringLiteral("Tastatur-Hook konnte nicht installiert werden. X-Fehler 5: Die X-Anzeige "
                                "„:abc“ ist ungültig.")},
    };
    THookKeyRecorder recorder;
    for (const Case &c : cases) {
        TScopedEnv env("DISPLAY", c.display);
        EXPECT_EQ(InstallError(&recorder, 1), c.message) << "DISPLAY=" << (c.display ? c.display : "(unset)");
    }
}

TEST(HookThreadInstallTest, WindowThatDoesNotExistIsReportedAsBadWindow)
{
    TSecondClient client;
    ASSERT_TRUE(client.Open().isEmpty());
    const xcb_window_t gone = client.Window();
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_destroy_window(c, gone); // any client may destroy any window
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    THookKeyRecorder recorder;
    EXPECT_EQ(InstallError(&recorder, gone),
              QStringLiteral("Tastatur-Hook konnte nicht installiert werden. X-Fehler 3: Das Fenster gibt es nicht "
                             "(BadWindow)."));
}

TEST(HookThreadInstallTest, KeyboardHeldByAnotherClientIsReportedAfterWaitingForIt)
{
    TSecondClient client;
    ASSERT_TRUE(client.Open().isEmpty());
    ASSERT_EQ(client.GrabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    QWidget window;
    THookKeyRecorder recorder;
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(InstallError(&recorder, window.winId()),
              QStringLiteral("Tastatur-Hook konnte nicht installiert werden. X-Fehler 1: Ein anderes Programm hält die "
                             "Tastatur fest (AlreadyGrabbed)."));
    EXPECT_GE(waited.elapsed(), X11KeyboardGrab::ProbeTimeout.count());
    client.UngrabKeyboard();
}

TEST(HookThreadInstallTest, InstallsForAWindowThatIsNotShownYet)
{
    // The main window creates its hook before it is first shown.
    QWidget window;
    THookKeyRecorder recorder;
    EXPECT_EQ(InstallError(&recorder, window.winId()), QString());
}

} // namespace
