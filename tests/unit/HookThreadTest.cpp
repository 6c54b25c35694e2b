// The hook thread on a scripted keyboard: the capture state with its
// generation, the hold on the keyboard that follows it, and the WM_HOOK_KEY
// events it posts. No desktop needed; tests/x11 runs the same thread on the
// real X server.

#include "ScriptedKeyboardGrab.h"
#include "keyboard/ExitGestureDetector.h"
#include "keyboard/HookKeyEvent.h"
#include "keyboard/KeyHookError.h"
#include "keyboard/KeyboardNoticeEvent.h"
#include "keyboard/KeyboardReleasedEvent.h"
#include "keyboard/TastavoxHookThread.h"

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Window id given to the hook thread; the scripted keyboard records it so the test can check what
// the keyboard was opened for.
constexpr quintptr kMainWindow = 0x2A00007;

// Hang guard only: a condition the hook thread fulfils at once in any
// normal run.
bool WaitUntil(const std::function<bool()> &condition)
{
    // Polls every millisecond and gives up after 30 seconds, so a hang fails the test instead of
    // blocking the run.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One posted event as the tests compare it: the type and the two packed parameters, or a release
// event's reason and gesture.
struct TPosted {
    int type;
    std::uint32_t wParam;
    std::uint32_t lParam;

    bool operator==(const TPosted &) const = default;
};

// Hex output, so a failed comparison shows the packed fields readably.
std::ostream &operator<<(std::ostream &out, const TPosted &posted)
{
    return out << std::hex << "{type 0x" << posted.type << ", wParam 0x" << posted.wParam << ", lParam 0x"
               << posted.lParam << "}";
}

class TReceiver : public QObject {
public:
    std::vector<TPosted> Received;
    QStringList Notices;

    bool event(QEvent *event) override
    {
        // Events below QEvent::User go to QObject. Of the rest, notices are kept as text, release
        // events as reason and gesture, and anything else as type with the key parameters, or
        // zeros when it is no THookKeyEvent.
        if (event->type() < QEvent::User)
            return QObject::event(event);
        if (const auto *notice = dynamic_cast<const TKeyboardNoticeEvent *>(event)) {
            Notices.append(notice->Text);
            return true;
        }
        if (const auto *released = dynamic_cast<const TKeyboardReleasedEvent *>(event)) {
            // Reason and gesture in place of the parameters.
            Received.push_back({static_cast<int>(event->type()), static_cast<std::uint32_t>(released->Release.Reason),
                                static_cast<std::uint32_t>(released->Release.Gesture)});
            return true;
        }
        const auto *key = dynamic_cast<const THookKeyEvent *>(event);
        Received.push_back({static_cast<int>(event->type()), key ? key->WParam : 0u, key ? key->LParam : 0u});
        return true;
    }

    // Delivers this object's posted events now, on the calling thread, then hands out and empties
    // what arrived. Keys stay queued until a Take, which the watchdog tests use to leave a key
    // undelivered.
    std::vector<TPosted> Take()
    {
        QCoreApplication::sendPostedEvents(this);
        return std::exchange(Received, {});
    }
};

class HookThreadTest : public ::testing::Test {
protected:
    // Every test starts with a running thread whose keyboard script it shares, so the test can
    // type keys and read holds.
    void SetUp() override { Start(); }

    void TearDown() override
    {
        // The thread ends first, so nothing is posted after the queue is cleared, and no queued
        // event outlives the test.
        hook.reset();
        QCoreApplication::removePostedEvents(&receiver);
    }

    void Start()
    {
        hook = std::make_unique<TTastavoxHookThread>(&receiver, kMainWindow,
                                                     std::make_unique<TScriptedKeyboardGrab>(script));
        // Blocks until the thread has opened the keyboard; if opening failed it throws
        // TKeyHookError, as the install test shows.
        hook->WaitUntilReady();
    }

    void SetCaptureAndWait(bool value)
    {
        // SetCapture only asks; the thread applies it in its own loop, so the checks wait for
        // CaptureApplied.
        hook->SetCapture(value);
        ASSERT_TRUE(WaitUntil([this] { return hook->CaptureApplied(); }));
    }

    // Declared before hook, so the thread is destroyed first and never posts to a receiver or
    // script already gone.
    std::shared_ptr<TKeyboardScript> script = std::make_shared<TKeyboardScript>();
    TReceiver receiver;
    std::unique_ptr<TTastavoxHookThread> hook;
};

TEST_F(HookThreadTest, OpensTheKeyboardForTheMainWindow)
{
    EXPECT_EQ(script->OpenedFor(), kMainWindow);
    EXPECT_FALSE(hook->Capture());
    EXPECT_EQ(hook->CaptureGeneration(), 0u);
    EXPECT_TRUE(script->Holds().empty()) << "the keyboard is held before capture was asked for";
}

TEST_F(HookThreadTest, EveryChangeOfCaptureAdvancesTheGenerationAndMovesTheHold)
{
    struct Step {
        bool value;
        std::uint32_t generation;
    };
    // Only a real change of capture advances the generation by one and takes or lets go of the
    // keyboard. Repeating the current value changes nothing, so these eight calls give five holds
    // and generation 5.
    const Step steps[] = {
        {false, 0},            // already off: unchanged
        {true, 1},  {true, 1}, // already on: unchanged
        {false, 2}, {false, 2}, {true, 3}, {false, 4}, {true, 5},
    };
    for (const Step &step : steps) {
        SetCaptureAndWait(step.value);
        EXPECT_EQ(hook->Capture(), step.value);
        EXPECT_EQ(hook->CaptureGeneration(), step.generation) << "after SetCapture(" << step.value << ")";
        EXPECT_EQ(script->Held(), step.value);
        EXPECT_EQ(hook->Grabbed(), step.value);
    }
    EXPECT_EQ(script->Holds(), (std::vector<bool>{true, false, true, false, true}));
}

TEST_F(HookThreadTest, KeyWhileCaptureIsOnIsPostedPackedWithTheCurrentGeneration)
{
    SetCaptureAndWait(true);
    SetCaptureAndWait(false);
    SetCaptureAndWait(true); // generation 3
    struct Case {
        TKeyStruct record;
        std::uint32_t wParam;
        std::uint32_t lParam;
    };
    // wParam puts the generation above the low byte and the key code in it: generation 3 and key
    // 0x41 give 0x341. lParam puts the flags from bit 16 up and the scan code below: flags 0x80
    // and scan 0x1E give 0x0080001E. In the last case higher bits drop: key 0x1FF gives 0x3FF,
    // scan 0x1001E gives 0x1E, flags 0x10080 give 0x80.
    const Case cases[] = {
        {{0x41, 0x1E, 0x00}, 0x341, 0x0000001E},        // A pressed
        {{0x41, 0x1E, 0x80}, 0x341, 0x0080001E},        // A released
        {{0xA5, 0x38, 0x21}, 0x3A5, 0x00210038},        // AltGr: extended, Alt held
        {{0x5B, 0x5B, 0x81}, 0x35B, 0x0081005B},        // left Windows key released
        {{0x1FF, 0x1001E, 0x10080}, 0x3FF, 0x0080001E}, // each field cut to its width
    };
    std::vector<TKeyStruct> records;
    std::vector<TPosted> expected;
    for (const Case &c : cases) {
        records.push_back(c.record);
        expected.push_back({WM_HOOK_KEY, c.wParam, c.lParam});
    }
    script->Type(records);
    ASSERT_TRUE(script->WaitUntilDispatched());
    // Each key counts as posted and none as a failed post.
    EXPECT_EQ(hook->PostedCount(), std::size(cases));
    EXPECT_EQ(receiver.Take(), expected);
    EXPECT_EQ(hook->FailedPostCount(), 0u);
}

TEST_F(HookThreadTest, NoKeyIsPostedWhileCaptureIsOff)
{
    const std::vector<TKeyStruct> keys = {{0x41, 0x1E, 0x00}, {0x41, 0x1E, 0x80}};
    // Before capture was ever on, and after it went off again: the keyboard
    // may still deliver a key that came in before the hold was let go.
    script->Type(keys);
    ASSERT_TRUE(script->WaitUntilDispatched());
    SetCaptureAndWait(true);
    SetCaptureAndWait(false);
    script->Type(keys);
    ASSERT_TRUE(script->WaitUntilDispatched());
    // Keys typed with capture off are dropped before posting, not just kept from the receiver,
    // since PostedCount stays 0.
    EXPECT_EQ(hook->PostedCount(), 0u);
    EXPECT_TRUE(receiver.Take().empty());

    SetCaptureAndWait(true);
    script->Type(keys);
    ASSERT_TRUE(script->WaitUntilDispatched());
    EXPECT_EQ(receiver.Take().size(), keys.size()) << "capture on again posts again";
}

TEST_F(HookThreadTest, NoticeOfTheKeyboardIsPostedOnceWhateverCaptureDoes)
{
    const QString notice = QStringLiteral("Desktop-Kurztasten können auf diesem Desktop nicht geübt werden.");
    // Told while capture is off, as a refusal may come after the hold went.
    script->Tell(notice);
    // NoticeTaken turns true once the thread has taken the notice from the script.
    ASSERT_TRUE(WaitUntil([this] { return script->NoticeTaken(); }));
    // Turns of the thread's loop after it hand out nothing more.
    SetCaptureAndWait(true);
    script->Type({{0x41, 0x1E, 0x00}});
    ASSERT_TRUE(script->WaitUntilDispatched());
    SetCaptureAndWait(false);
    // The notice came as a TKeyboardNoticeEvent, which TReceiver keeps apart, so Received holds
    // only the key.
    EXPECT_EQ(receiver.Take().size(), 1u) << "the key, and no event besides it";
    EXPECT_EQ(receiver.Notices, QStringList{notice});
}

TEST_F(HookThreadTest, EndingTheThreadLetsGoOfTheKeyboard)
{
    SetCaptureAndWait(true);
    // Destroying the thread with capture on lets go of the hold, so Holds ends with false.
    hook.reset();
    EXPECT_FALSE(script->Held());
    EXPECT_EQ(script->Holds(), (std::vector<bool>{true, false}));
}

TEST_F(HookThreadTest, LostKeyboardEndsTheThreadWithCaptureOff)
{
    SetCaptureAndWait(true);
    // A lost keyboard connection ends the thread. Capture goes off, a change that advances the
    // generation to 2, and the hold is gone.
    script->LoseConnection();
    ASSERT_TRUE(WaitUntil([this] { return !hook->Capture() && !script->Held(); }));
    EXPECT_EQ(hook->CaptureGeneration(), 2u);
}

// ---- Letting go on its own ----------------------------------------------------------------

TPosted Released(TKeyboardReleaseReason reason, TExitGesture gesture)
{
    // A release event carries reason and gesture where a key event carries its parameters, as
    // TReceiver records them.
    return {WM_KEYBOARD_RELEASED, static_cast<std::uint32_t>(reason), static_cast<std::uint32_t>(gesture)};
}

TEST_F(HookThreadTest, KeyLeftUndeliveredLetsTheKeyboardGoWithANewGeneration)
{
    // With a 100 ms watchdog and no Take until later, the posted key, sent with generation 1 as
    // 0x141, stays undelivered. The thread then gives up the keyboard itself: capture off,
    // generation 2, and a release event naming the stalled main thread.
    hook->SetWatchdogTimeout(std::chrono::milliseconds(100));
    SetCaptureAndWait(true);
    script->Type({{0x41, 0x1E, 0x00}});
    // Nothing delivers the key.
    ASSERT_TRUE(WaitUntil([this] { return !hook->Capture() && !script->Held(); }));
    EXPECT_EQ(hook->CaptureGeneration(), 2u);
    EXPECT_TRUE(hook->KeyboardReleased());
    EXPECT_EQ(hook->ReleaseCount(), 1u);
    EXPECT_EQ(receiver.Take(),
              (std::vector<TPosted>{{WM_HOOK_KEY, 0x141, 0x1E},
                                    Released(TKeyboardReleaseReason::MainThreadStalled, TExitGesture::None)}));
    EXPECT_EQ(hook->GoneCount(), hook->PostedCount());

    // Capture on again is not a hold until the release is acknowledged.
    SetCaptureAndWait(true);
    EXPECT_FALSE(script->Held());
    // AcknowledgeRelease lets the capture already asked for take hold, and Holds shows the third
    // hold.
    hook->AcknowledgeRelease();
    EXPECT_TRUE(WaitUntil([this] { return script->Held(); }));
    EXPECT_EQ(script->Holds(), (std::vector<bool>{true, false, true}));
}

TEST_F(HookThreadTest, ReceiverThatTakesEveryKeyKeepsTheKeyboard)
{
    hook->SetWatchdogTimeout(std::chrono::milliseconds(500));
    SetCaptureAndWait(true);
    // Each round is taken well within the 500 ms watchdog; the 600 ms pause after it has no key
    // waiting, which must not count as a stall.
    for (int i = 0; i < 2; ++i) {
        script->Type({{0x41, 0x1E, 0x00}, {0x41, 0x1E, 0x80}});
        ASSERT_TRUE(script->WaitUntilDispatched());
        EXPECT_EQ(receiver.Take().size(), 2u);
        // Longer than the watchdog's time with no key waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    EXPECT_TRUE(hook->Capture());
    EXPECT_TRUE(script->Held());
    EXPECT_EQ(hook->ReleaseCount(), 0u);
}

TEST_F(HookThreadTest, ExitGestureEndsTheHoldOnceItsKeysAreUpAndKeepsThemCurrent)
{
    hook->SetWatchdogTimeout(std::chrono::seconds(30));
    // A 30 second watchdog keeps the stall release out of this test.
    hook->SetExitKeys(TExitKeys::CtrlSpaceAltF4);
    SetCaptureAndWait(true);
    script->Type({{0xA2, 0x1D, 0x00}, {0x20, 0x39, 0x00}});
    ASSERT_TRUE(script->WaitUntilDispatched());
    // Let go now, and the releases of Space and Ctrl would reach the desktop,
    // where a screen reader takes them for commands.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(script->Held()) << "the keyboard went while the gesture's keys were still down";
    script->Type({{0x20, 0x39, 0x80}, {0xA2, 0x1D, 0x80}});
    // The hold ends only once the last of the gesture's keys is up, yet capture stays on and the
    // generation stays 1; all four keys went out with generation 1.
    ASSERT_TRUE(WaitUntil([this] { return !script->Held(); })) << "Ctrl+Space kept the keyboard";
    EXPECT_TRUE(hook->Capture());
    EXPECT_EQ(hook->CaptureGeneration(), 1u);
    EXPECT_EQ(receiver.Take(), (std::vector<TPosted>{{WM_HOOK_KEY, 0x1A2, 0x1D},
                                                     {WM_HOOK_KEY, 0x120, 0x39},
                                                     {WM_HOOK_KEY, 0x120, 0x800039},
                                                     {WM_HOOK_KEY, 0x1A2, 0x80001D}}));
    // The mode stops on it: the next capture period holds the keyboard again.
    SetCaptureAndWait(false);
    SetCaptureAndWait(true);
    EXPECT_TRUE(script->Held());
    EXPECT_EQ(hook->ReleaseCount(), 0u);
}

TEST_F(HookThreadTest, ExitGestureThatCaptureDoesNotFollowSwitchesCaptureOff)
{
    hook->SetWatchdogTimeout(std::chrono::milliseconds(500));
    hook->SetExitKeys(TExitKeys::CtrlSpaceAltF4);
    SetCaptureAndWait(true);
    // Alt down then F4, both with flag 0x20, completes Close. The receiver gets both keys but
    // never switches capture off, so after the 500 ms watchdog the thread does it and reports
    // ExitNotTaken with Close.
    script->Type({{0xA4, 0x38, 0x20}, {0x73, 0x3E, 0x20}});
    ASSERT_TRUE(script->WaitUntilDispatched());
    // Delivered, but capture is not switched off.
    EXPECT_EQ(receiver.Take().size(), 2u);
    ASSERT_TRUE(WaitUntil([this] { return !hook->Capture(); }));
    EXPECT_EQ(receiver.Take(),
              (std::vector<TPosted>{Released(TKeyboardReleaseReason::ExitNotTaken, TExitGesture::Close)}));
}

// Each step: a key event at a time in milliseconds, and what it completes.
struct TGestureStep {
    std::uint32_t vk;
    bool released;
    int atMs;
    TExitGesture completes;
};

TEST(ExitGestureDetectorTest, GesturesFollowTheRulesOfTheModes)
{
    using enum TExitGesture;
    constexpr std::uint32_t Ctrl = 0xA2, RCtrl = 0xA3, Alt = 0xA4, AltGr = 0xA5, Space = 0x20, F4 = 0x73, Esc = 0x1B,
                            A = 0x41;
    struct Case {
        const char *name;
        TExitKeys armed;
        std::vector<TGestureStep> steps;
    };
    // Ctrl+Space stops and Alt+F4 or AltGr+F4 closes on the second key's press with the first
    // still down, only when CtrlSpaceAltF4 is armed. Escape counts only when EscapeHeld is armed
    // and Escape is held alone: released at 1700 ms it stops, at 1000 ms not, and repeats do not
    // restart the time. A key pressed during the hold, or down before it, cancels. A key pressed
    // after the hold delays the stop until every key is up, and the release of a key never seen
    // pressed is ignored.
    const Case cases[] = {
        {"Ctrl+Space", TExitKeys::CtrlSpaceAltF4, {{Ctrl, false, 0, None}, {Space, false, 10, Stop}}},
        {"right Ctrl+Space", TExitKeys::CtrlSpaceAltF4, {{RCtrl, false, 0, None}, {Space, false, 10, Stop}}},
        {"Space alone", TExitKeys::CtrlSpaceAltF4, {{Space, false, 0, None}}},
        {"Ctrl released before Space",
         TExitKeys::CtrlSpaceAltF4,
         {{Ctrl, false, 0, None}, {Ctrl, true, 5, None}, {Space, false, 10, None}}},
        {"Alt+F4", TExitKeys::CtrlSpaceAltF4, {{Alt, false, 0, None}, {F4, false, 10, Close}}},
        {"AltGr+F4", TExitKeys::CtrlSpaceAltF4, {{AltGr, false, 0, None}, {F4, false, 10, Close}}},
        {"F4 released with Alt", TExitKeys::CtrlSpaceAltF4, {{Alt, false, 0, None}, {F4, true, 10, None}}},
        {"Ctrl+Space not armed", TExitKeys::EscapeHeld, {{Ctrl, false, 0, None}, {Space, false, 10, None}}},
        {"Escape held alone", TExitKeys::EscapeHeld, {{Esc, false, 0, None}, {Esc, true, 1700, Stop}}},
        {"Escape repeating while held",
         TExitKeys::EscapeHeld,
         {{Esc, false, 0, None}, {Esc, false, 700, None}, {Esc, false, 1400, None}, {Esc, true, 1700, Stop}}},
        {"Escape held briefly", TExitKeys::EscapeHeld, {{Esc, false, 0, None}, {Esc, true, 1000, None}}},
        {"Escape held alone, key modes", TExitKeys::CtrlSpaceAltF4, {{Esc, false, 0, None}, {Esc, true, 1700, None}}},
        {"Escape after another key",
         TExitKeys::EscapeHeld,
         {{A, false, 0, None}, {Esc, false, 10, None}, {A, true, 20, None}, {Esc, true, 1800, None}}},
        {"another key during the hold",
         TExitKeys::EscapeHeld,
         {{Esc, false, 0, None}, {A, false, 500, None}, {A, true, 600, None}, {Esc, true, 1800, None}}},
        {"another key after the hold: stops once every key is up",
         TExitKeys::EscapeHeld,
         {{Esc, false, 0, None}, {A, false, 1700, None}, {Esc, true, 1800, None}, {A, true, 1900, Stop}}},
        {"release of a key held before capture",
         TExitKeys::EscapeHeld,
         {{A, true, 0, None}, {Esc, false, 10, None}, {Esc, true, 1800, Stop}}},
    };
    for (const Case &c : cases) {
        TExitGestureDetector detector;
        const auto start = TExitGestureDetector::Clock::now();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const TGestureStep &step = c.steps[i];
            // Only the key code and the up flag vary; the scan code is 0, and times count from one
            // start.
            const TKeyStruct record{step.vk, 0, step.released ? LLKHF_UP : 0u};
            EXPECT_EQ(detector.Key(record, c.armed, start + std::chrono::milliseconds(step.atMs)), step.completes)
                << c.name << ", step " << i;
        }
    }
}

TEST(ExitGestureDetectorTest, AltFlagCountsAndResetForgetsHeldKeys)
{
    const auto t = TExitGestureDetector::Clock::now();
    TExitGestureDetector detector;
    // Alt held since before capture: only the flag tells.
    EXPECT_EQ(detector.Key({0x73, 0x3E, LLKHF_ALTDOWN}, TExitKeys::CtrlSpaceAltF4, t), TExitGesture::Close);
    EXPECT_EQ(detector.Key({0xA2, 0x1D, 0}, TExitKeys::CtrlSpaceAltF4, t), TExitGesture::None);
    detector.Reset();
    EXPECT_EQ(detector.Key({0x20, 0x39, 0}, TExitKeys::CtrlSpaceAltF4, t), TExitGesture::None)
        << "Ctrl of an earlier capture period still counted";
}

TEST(HookThreadInstallTest, KeyboardThatDoesNotOpenIsReportedByWaitUntilReady)
{
    struct Case {
        std::uint32_t code;
        const char *detail;
        QString message;
    };
    // Code 0 gives the bare message; any other code appends its detail after a blank.
    const Case cases[] = {
        {0, "", QStringLiteral("Tastatur-Hook konnte nicht installiert werden.")},
        {3, "X-Fehler 3: Das Fenster gibt es nicht (BadWindow).",
         QStringLiteral("Tastatur-Hook konnte nicht installiert werden. X-Fehler 3: Das Fenster gibt es nicht "
                        "(BadWindow).")},
    };
    for (const Case &c : cases) {
        auto script = std::make_shared<TKeyboardScript>();
        // The script refuses to open, and WaitUntilReady must throw with the message instead of
        // returning.
        script->OpensFine = false;
        script->OpenErrorCode = c.code;
        script->OpenErrorMessage = QString::fromUtf8(c.detail);
        TReceiver receiver;
        TTastavoxHookThread hook(&receiver, kMainWindow, std::make_unique<TScriptedKeyboardGrab>(script));
        QString message;
        try {
            hook.WaitUntilReady();
        } catch (const TKeyHookError &error) {
            message = error.Message();
        }
        EXPECT_EQ(message, c.message) << "code " << c.code;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Posted events need an application object; no platform plugin is loaded.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
