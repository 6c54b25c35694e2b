// The real main window on a Wayland desktop: headless mutter with keys typed
// through its remote desktop, as scripts/test-services runs it with
// TEST_SERVICES_DISPLAY=wayland. While a mode captures, the desktop's own
// shortcuts reach the trainer through the capture path and do nothing on the
// desktop; once capture is off, the desktop has them back. The keys held
// come from the compositor.

#include "MainWindowFixture.h"
#include "data/VirtualKeys.h"
#include "keyboard/TastavoxHookThread.h"
#include "platform/desktop/DesktopSession.h"
#include "platform/wayland/WaylandForeground.h"
#include "platform/wayland/WaylandKeyState.h"
#include "platform/wayland/WaylandKeyboardGrab.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

// X keycodes (evdev + 8).
constexpr int kAltL = 64;
constexpr int kSuperL = 133;
constexpr int kTab = 23;
constexpr int kF4 = 70;

// Generous: software rendering on a shared machine. Only a hang runs into it.
constexpr int kPatienceMs = 20000;

QString KeysScript()
{
    const QByteArray script = qgetenv("TASTAVOX_WAYLAND_KEYS");
    return script.isEmpty() ? QStringLiteral(TASTAVOX_WAYLAND_KEYS) : QString::fromLocal8Bit(script);
}

// Keys typed through the compositor, as a person types them: "133" taps
// Super, "64+23" is Alt+Tab. The windows go on handling their events
// meanwhile, as they do while a person types: Qt asks the compositor to
// activate a window of its own whenever the focus moves there, and an answer
// held back until after the keys would bring back a window that the keys
// had just left.
void Tap(const QStringList &keys)
{
    QProcess typist;
    typist.start(QStringLiteral("/usr/bin/python3"), QStringList{KeysScript(), QStringLiteral("tap")} + keys);
    ASSERT_TRUE(QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; }, kPatienceMs))
        << "the key tool hangs";
    ASSERT_EQ(typist.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(typist.exitCode(), 0) << typist.readAllStandardError().toStdString();
}

class MainWindowWaylandTest : public MainWindowFixture {
protected:
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        other.reset();
        // Qt lets a window's Wayland surface go with a deferred delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A window of another program's kind first, then the trainer on top of
    // it with the desktop's own keyboard; the test sees the Wayland grab.
    void StartOnTopOfAnotherWindow()
    {
        other = std::make_unique<QWidget>();
        other->setWindowTitle(QStringLiteral("Anderes Fenster"));
        other->resize(400, 300);
        other->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return other->isActiveWindow(); }, kPatienceMs));
        Start({[this](QObject *target, quintptr window) {
                   auto keyboard = std::make_unique<WaylandKeyboardGrab>();
                   grab = keyboard.get();
                   return std::make_unique<TTastavoxHookThread>(target, window, std::move(keyboard));
               },
               {}});
        ASSERT_NE(grab, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->isActiveWindow(); }, kPatienceMs))
            << "a new window gets the focus";
    }

    void StartShortcutExplorationAndWaitForTheInhibitor()
    {
        Click(Btn5ShortcutErforschung());
        ASSERT_TRUE(QTest::qWaitFor([this] { return grab->InhibitorActive(); }, kPatienceMs))
            << "capture on: the compositor grants the inhibitor";
    }

    // Waits until the log has more lines than before; the new ones.
    QStringList NewLogLines(int before)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return LogText().split(u'\n').size() > before; }, kPatienceMs))
            << "no new log entry; the log says: " << LogText().toStdString();
        return LogText().split(u'\n').mid(before);
    }
    int LogLines() const { return LogText().split(u'\n').size(); }

    std::unique_ptr<QWidget> other;
    WaylandKeyboardGrab *grab = nullptr; // owned by the window's hook thread
};

TEST_F(MainWindowWaylandTest, DesktopShortcutsReachTheModeAndLeaveTheDesktopAlone)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTopOfAnotherWindow());
    ASSERT_NO_FATAL_FAILURE(StartShortcutExplorationAndWaitForTheInhibitor());
    struct Case {
        QStringList keys;
        const char *announced; // part of the log entry the mode makes of them
    };
    const Case cases[] = {
        {{QString::number(kSuperL)}, "Windows"},
        {{QStringLiteral("%1+%2").arg(kAltL).arg(kTab)}, "Tab"},
        {{QStringLiteral("%1+%2").arg(kAltL).arg(kF4)}, "F4"},
    };
    for (const Case &c : cases) {
        const int before = LogLines();
        ASSERT_NO_FATAL_FAILURE(Tap(c.keys));
        const QStringList lines = NewLogLines(before);
        EXPECT_TRUE(lines.join(u' ').contains(QLatin1String(c.announced)))
            << c.keys.join(u' ').toStdString() << " announced as " << lines.join(u'|').toStdString();
        // Alt+Tab would have given the other window the focus, Alt+F4 would
        // have asked the trainer to close.
        EXPECT_TRUE(form->isActiveWindow()) << c.keys.join(u' ').toStdString();
        EXPECT_FALSE(other->isActiveWindow()) << c.keys.join(u' ').toStdString();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->IsClosing);
    }
}

TEST_F(MainWindowWaylandTest, KeyExplorationNamesTheKeysOfTheGermanKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTopOfAnotherWindow());
    Click(Btn1Erforschung());
    ASSERT_TRUE(QTest::qWaitFor([this] { return grab->InhibitorActive(); }, kPatienceMs));
    struct Case {
        const char *keys; // X keycodes as the key tool takes them
        QStringList announced;
    };
    const Case cases[] = {
        // Dead keys, and the key after one: Qt's compose input method must
        // not swallow them.
        {"49", {QStringLiteral("Zirkumflex wie Dach")}},
        {"38", {QStringLiteral("A wie Anton")}},
        {"21", {QStringLiteral("Akzent wie Akut und Gravis")}},
        {"20", {QStringLiteral("ß wie scharfes S")}},
        {"48", {QStringLiteral("Ä wie Ärger")}},
        {"94", {QStringLiteral("Kleiner als wie spitze Klammer")}},
        {"135", {QStringLiteral("Kontextmenü wie rechte Maustaste")}},
        {"108+24", {QStringLiteral("Alt Gr wie Alt Grafik"), QStringLiteral("Q wie Quelle")}},
    };
    for (const Case &c : cases) {
        const int before = LogLines();
        ASSERT_NO_FATAL_FAILURE(Tap({QString::fromLatin1(c.keys)}));
        const QStringList lines = NewLogLines(before);
        ASSERT_EQ(lines.size(), c.announced.size()) << c.keys << ": " << lines.join(u'|').toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.announced[i])) << c.keys << ": " << lines[i].toStdString();
    }
}

TEST_F(MainWindowWaylandTest, CaptureOffGivesTheDesktopItsShortcutsBack)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTopOfAnotherWindow());
    ASSERT_NO_FATAL_FAILURE(StartShortcutExplorationAndWaitForTheInhibitor());
    Click(Btn3Stoppen());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !grab->InhibitorHeld(); }, kPatienceMs))
        << "the inhibitor goes with capture";
    ASSERT_NO_FATAL_FAILURE(Tap({QStringLiteral("%1+%2").arg(kAltL).arg(kTab)}));
    EXPECT_TRUE(QTest::qWaitFor([this] { return other->isActiveWindow(); }, kPatienceMs))
        << "the desktop switched windows";

    // And back to the trainer: a mode started again holds the inhibitor again.
    ASSERT_NO_FATAL_FAILURE(Tap({QStringLiteral("%1+%2").arg(kAltL).arg(kTab)}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->isActiveWindow(); }, kPatienceMs));
    ASSERT_NO_FATAL_FAILURE(StartShortcutExplorationAndWaitForTheInhibitor());
}

TEST_F(MainWindowWaylandTest, TrainerIsBroughtForwardThroughTheCompositor)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTopOfAnotherWindow());
    // The user goes to the other window, and starts the trainer a second time.
    ASSERT_NO_FATAL_FAILURE(Tap({QStringLiteral("%1+%2").arg(kAltL).arg(kTab)}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return other->isActiveWindow(); }, kPatienceMs));
    // mutter grants the activation: the request names the user's last key.
    // The answer comes later. (The window's request for attention, Qt's
    // alert, activates it as well on mutter: it comes only after the test.)
    EXPECT_FALSE(WaylandForeground::Activate(form->windowHandle(), 2 * kPatienceMs)) << "not active yet";
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->isActiveWindow(); }, kPatienceMs))
        << "the compositor made the trainer the active window";
}

TEST_F(MainWindowWaylandTest, KeysHeldComeFromTheCompositor)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTopOfAnotherWindow());
    // A key tool that holds Alt until told to let go.
    QProcess holder;
    holder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys; sys.path.insert(0, sys.argv[1]);"
                                 "from wayland_keys import WaylandKeyboard;"
                                 "k = WaylandKeyboard(); k.press(%1); print('down', flush=True);"
                                 "sys.stdin.readline(); k.release(%1); print('up', flush=True); k.close()")
                      .arg(kAltL),
                  QFileInfo(KeysScript()).absolutePath()});
    ASSERT_TRUE(holder.waitForReadyRead(kPatienceMs)) << holder.readAllStandardError().toStdString();
    WaylandKeyState state;
    TKeyStateSource::VirtualKeys down;
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.ReadKeyState(down) && down.test(VirtualKey::LMenu); }, kPatienceMs));
    EXPECT_TRUE(down.test(VirtualKey::Menu));
    EXPECT_EQ(down.count(), 2u) << "left Alt, and Alt of either side";
    holder.write("\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(kPatienceMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.ReadKeyState(down) && down.none(); }, kPatienceMs));
}

} // namespace

int main(int argc, char **argv)
{
    const char *display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "FAIL: WAYLAND_DISPLAY is not set. Run the test inside "
                             "`TEST_SERVICES_DISPLAY=wayland scripts/test-services`.\n");
        return 1;
    }
    qunsetenv("QT_QPA_PLATFORM"); // the program's own choice: Wayland, where there is a compositor
    QApplication app(argc, argv);
    if (!DesktopSession::IsWayland()) {
        std::fprintf(stderr, "FAIL: Qt did not choose its wayland platform (it runs on %s).\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
