// The hook thread on a scripted keyboard: the capture state with its
// generation, the hold on the keyboard that follows it, and the WM_HOOK_KEY
// events it posts. No desktop needed; tests/x11 runs the same thread on the
// real X server.

#include "ScriptedKeyboardGrab.h"
#include "keyboard/HookKeyEvent.h"
#include "keyboard/KeyHookError.h"
#include "keyboard/TastavoxHookThread.h"

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr quintptr kMainWindow = 0x2A00007;

// Hang guard only: a condition the hook thread fulfils at once in any
// normal run.
bool WaitUntil(const std::function<bool()> &condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct TPosted {
    int type;
    std::uint32_t wParam;
    std::uint32_t lParam;

    bool operator==(const TPosted &) const = default;
};

std::ostream &operator<<(std::ostream &out, const TPosted &posted)
{
    return out << std::hex << "{type 0x" << posted.type << ", wParam 0x" << posted.wParam << ", lParam 0x"
               << posted.lParam << "}";
}

class TReceiver : public QObject {
public:
    std::vector<TPosted> Received;

    bool event(QEvent *event) override
    {
        if (event->type() < QEvent::User)
            return QObject::event(event);
        const auto *key = dynamic_cast<const THookKeyEvent *>(event);
        Received.push_back({static_cast<int>(event->type()), key ? key->WParam : 0u, key ? key->LParam : 0u});
        return true;
    }

    std::vector<TPosted> Take()
    {
        QCoreApplication::sendPostedEvents(this);
        return std::exchange(Received, {});
    }
};

class HookThreadTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }

    void TearDown() override
    {
        hook.reset();
        QCoreApplication::removePostedEvents(&receiver);
    }

    void Start()
    {
        hook = std::make_unique<TTastavoxHookThread>(&receiver, kMainWindow,
                                                     std::make_unique<TScriptedKeyboardGrab>(script));
        hook->WaitUntilReady();
    }

    void SetCaptureAndWait(bool value)
    {
        hook->SetCapture(value);
        ASSERT_TRUE(WaitUntil([this] { return hook->CaptureApplied(); }));
    }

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
    EXPECT_EQ(hook->PostedCount(), 0u);
    EXPECT_TRUE(receiver.Take().empty());

    SetCaptureAndWait(true);
    script->Type(keys);
    ASSERT_TRUE(script->WaitUntilDispatched());
    EXPECT_EQ(receiver.Take().size(), keys.size()) << "capture on again posts again";
}

TEST_F(HookThreadTest, EndingTheThreadLetsGoOfTheKeyboard)
{
    SetCaptureAndWait(true);
    hook.reset();
    EXPECT_FALSE(script->Held());
    EXPECT_EQ(script->Holds(), (std::vector<bool>{true, false}));
}

TEST_F(HookThreadTest, LostKeyboardEndsTheThreadWithCaptureOff)
{
    SetCaptureAndWait(true);
    script->LoseConnection();
    ASSERT_TRUE(WaitUntil([this] { return !hook->Capture() && !script->Held(); }));
    EXPECT_EQ(hook->CaptureGeneration(), 2u);
}

TEST(HookThreadInstallTest, KeyboardThatDoesNotOpenIsReportedByWaitUntilReady)
{
    struct Case {
        std::uint32_t code;
        const char *detail;
        QString message;
    };
    const Case cases[] = {
        {0, "", QStringLiteral("Tastatur-Hook konnte nicht installiert werden.")},
        {3, "X-Fehler 3: Das Fenster gibt es nicht (BadWindow).",
         QStringLiteral("Tastatur-Hook konnte nicht installiert werden. X-Fehler 3: Das Fenster gibt es nicht "
                        "(BadWindow).")},
    };
    for (const Case &c : cases) {
        auto script = std::make_shared<TKeyboardScript>();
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
