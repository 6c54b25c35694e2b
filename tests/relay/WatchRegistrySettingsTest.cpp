// The running instance's watcher against relay files written by hand: what
// it carries out, what it drops, what it leaves in the store.

#include "relay/WatchRegistrySettings.h"

#include "../gui/ScriptedKeyState.h"
#include "../settings/QtPrinters.h"
#include "../unit/ScriptedKeyboardGrab.h"
#include "RelayFolder.h"
#include "app/Haupt.h"
#include "data/DataFolder.h"
#include "keyboard/TastavoxHookThread.h"
#include "relay/RelayMessages.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The application name under which commands are both written and watched.
const QString kApp = QStringLiteral("Tastavox");
// What the recording window logs when the marker parameter text "Markierung" arrives.
const QString kMarker = QStringLiteral("Parameters:Markierung");

// Stands in for the main window and notes every relay message it gets.
class RecordingWindow final : public QWidget {
public:
    // Holds a reference to the test's log, so the log must outlive the window.
    explicit RecordingWindow(QStringList &log) : FLog(log) {}

protected:
    // Logs the three relay event types in arrival order, e.g. a bring-to-front event with token
    // "abc" as "SetFocus:abc"; every event is then passed on to QWidget::event.
    bool event(QEvent *event) override
    {
        if (event->type() == WM_RELAY_SETFOCUS) {
            // dynamic_cast, so an event of this type that is not a TRelaySetFocusEvent logs a
            // plain "SetFocus" instead of being misread.
            const auto *relayed = dynamic_cast<TRelaySetFocusEvent *>(event);
            FLog << QStringLiteral("SetFocus") +
                        (relayed && !relayed->ActivationToken().isEmpty()
                             ? QStringLiteral(":") + QString::fromLatin1(relayed->ActivationToken())
                             : QString());
        } else if (event->type() == WM_RELAY_CLOSE)
            FLog << QStringLiteral("Close");
        else if (event->type() == TRelayParametersEvent::EventType())
            FLog << QStringLiteral("Parameters:") + static_cast<TRelayParametersEvent *>(event)->Text();
        return QWidget::event(event);
    }

private:
    QStringList &FLog;
};

// Each test gets its own runtime folder through RelayFolder, its own log and a watcher it can
// destroy early.
class WatchRegistrySettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }

    // A bring-to-front command from an earlier run waits when the watcher
    // starts; the watcher has begun its work once that is gone.
    void StartWatcher(QWidget *window)
    {
        RelayFolder::Put("ProgramSetFocus=s:1\n");
        watcher = std::make_unique<TWatchRegistrySettings>(window, kApp);
        // qWaitFor processes events while it waits and gives up after its default five seconds.
        ASSERT_TRUE(QTest::qWaitFor([] { return RelayFolder::Content() == "<missing>"; }))
            << "the stale command was not deleted";
    }
    // Also true when the file is gone, since "<missing>" contains no "Program".
    static bool CommandsTaken() { return !RelayFolder::Content().contains("Program"); }

    // Everything the watcher took before has been carried out once this
    // parameter text, written after it, has arrived.
    void SendMarkerAndWait()
    {
        // Written through the same call a second start uses.
        ASSERT_TRUE(WriteRegistryCommand(kApp, TRegistrySettings{QStringLiteral("Markierung"), {}, {}}));
        ASSERT_TRUE(QTest::qWaitFor([this] { return log.contains(kMarker); })) << "the marker did not arrive";
    }

    RelayFolder folder;
    QStringList log;
    std::unique_ptr<TWatchRegistrySettings> watcher;
};

struct WatchCase {
    const char *what;
    // An empty text means nothing is written after the stale command.
    const char *written; // after the watcher has started
    // The log entries expected before the marker, in order.
    QStringList carriedOut;
    // The file's content after the watcher took the commands.
    const char *left;
};

void PrintTo(const WatchCase &c, std::ostream *out)
{
    *out << c.what;
}

class WatchTable : public WatchRegistrySettingsTest, public ::testing::WithParamInterface<WatchCase> {};

// The table shows a single command carried out per take: Parameters wins over SetFocus and Close,
// SetFocus over Close, and the token goes only with SetFocus.
TEST_P(WatchTable, CarriesOutOneCommandPerPollAndNeverTheStaleOne)
{
    const WatchCase &c = GetParam();
    RecordingWindow window(log);
    StartWatcher(&window);
    if (*c.written) {
        RelayFolder::Put(c.written);
        // Waits until the watcher has taken these commands, so the marker arrives in a later take
        // of its own.
        ASSERT_TRUE(QTest::qWaitFor(CommandsTaken)) << RelayFolder::Content().constData();
    }
    SendMarkerAndWait();
    // The stale SetFocus from StartWatcher must not show up here.
    EXPECT_EQ(log, c.carriedOut + QStringList{kMarker}) << "the stale command ran, or the wrong one";
    EXPECT_EQ(RelayFolder::Content(), QByteArray(c.left));
}

const QStringList kSetFocus{QStringLiteral("SetFocus")};
const QStringList kClose{QStringLiteral("Close")};

INSTANTIATE_TEST_SUITE_P(
    RelayFiles, WatchTable,
    ::testing::Values(
        WatchCase{"StaleSetFocusOnly", "", {}, "<missing>"},
        WatchCase{"SetFocus", "ProgramSetFocus=s:1\n", kSetFocus, "<missing>"},
        WatchCase{"Close", "ProgramClose=s:1\n", kClose, "<missing>"},
        WatchCase{"SetFocusWithToken",
                  "ProgramActivationToken=s:abc\nProgramSetFocus=s:1\n",
                  {QStringLiteral("SetFocus:abc")},
                  "<missing>"},
        WatchCase{"TokenAloneDoesNothing", "ProgramActivationToken=s:abc\n", {}, "<missing>"},
        WatchCase{"TokenGoesOnlyWithSetFocus", "ProgramActivationToken=s:abc\nProgramClose=s:1\n", kClose, "<missing>"},
        WatchCase{"SetFocusWithClose", "ProgramClose=s:1\nProgramSetFocus=s:1\n", kSetFocus, "<missing>"},
        WatchCase{"ParametersFirstAndTrimmed",
                  "ProgramClose=s:1\nProgramParameters=s:  a b  \nProgramSetFocus=s:1\n",
                  {QStringLiteral("Parameters:a b")},
                  "<missing>"},
        WatchCase{"BlankParametersSendNothing", "ProgramParameters=s:   \n", {}, "<missing>"},
        WatchCase{"ForeignValueStays", "Fremd=s:x\nProgramSetFocus=s:1\n", kSetFocus, "Fremd=s:x\n"},
        WatchCase{"NumberIsDropped", "ProgramSetFocus=i:1\n", {}, "<missing>"},
        WatchCase{"UnknownTypeIsDropped", "ProgramSetFocus=z:1\n", {}, "<missing>"},
        WatchCase{"NumberBesideACommand", "ProgramSetFocus=i:1\nProgramClose=s:1\n", kClose, "<missing>"}),
    [](const ::testing::TestParamInfo<WatchCase> &info) { return std::string(info.param.what); });

// The taken command waits in the main thread's queue; destroying the watcher before that queue
// runs is expected to discard it.
TEST_F(WatchRegistrySettingsTest, CommandsQueuedWhenTheWatcherGoesAreDropped)
{
    RecordingWindow window(log);
    StartWatcher(&window);
    RelayFolder::Put("ProgramSetFocus=s:1\n");
    // Waits without running the main thread's queue, so the command stays queued.
    while (!CommandsTaken())
        QThread::msleep(5);
    watcher.reset();
    QCoreApplication::processEvents();
    // Both calls deliver whatever is still posted, so a command that outlived the watcher would
    // reach the window and appear in the log.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log, QStringList());
}

TEST_F(WatchRegistrySettingsTest, ACommandForAWindowThatHasGoneIsDropped)
{
    auto window = std::make_unique<RecordingWindow>(log);
    StartWatcher(window.get());
    RelayFolder::Put("ProgramSetFocus=s:1\n");
    while (!CommandsTaken())
        QThread::msleep(5);
    // The window goes while the command still waits in the queue; afterwards nothing may be
    // logged.
    window.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log, QStringList());
}

// The real main window at the other end.
class RelayToMainWindowTest : public WatchRegistrySettingsTest {
protected:
    // Sends the settings file to a temporary config folder and gives the real window scripted
    // keyboard sources, so no real keyboard is read.
    void SetUp() override
    {
        WatchRegistrySettingsTest::SetUp();
        ASSERT_TRUE(config.isValid());
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        SetProgramFolderForTests(QStringLiteral(TASTAVOX_SOURCE_DIR));
        TKeyboardSources keyboard;
        // Each hook the window asks for runs over a scripted grab sharing the one script.
        keyboard.KeyHook = [this](QObject *target, quintptr grabWindow) {
            return std::make_unique<TTastavoxHookThread>(target, grabWindow,
                                                         std::make_unique<TScriptedKeyboardGrab>(script));
        };
        // Both factories capture this, so script and keys must outlive form.
        keyboard.KeyState = [this] { return std::make_unique<ScriptedKeyState>(keys); };
        form = std::make_unique<TForm1>(std::move(keyboard));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        // The watcher is destroyed before the window it sends to, then the environment is
        // restored.
        watcher.reset();
        form.reset();
        SetProgramFolderForTests(QString());
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    QString SettingsFile() const { return config.filePath(QStringLiteral("Tastavox/Tastavox.conf")); }

    QTemporaryDir config;
    QByteArray oldConfig;
    // Shared, because each grab made by the factory keeps hold of the script.
    std::shared_ptr<TKeyboardScript> script = std::make_shared<TKeyboardScript>();
    KeyboardScript keys;
    std::unique_ptr<TForm1> form;
};

TEST_F(RelayToMainWindowTest, ACloseCommandClosesTheWindowAndSavesTheSettings)
{
    StartWatcher(form.get());
    // Whatever showing the window wrote, closing must write it anew.
    QFile::remove(SettingsFile());
    // The settings file was just removed, so only the closing can create it again.
    RelayFolder::Put("ProgramClose=s:1\n");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); })) << "the window did not close";
    EXPECT_TRUE(form->IsClosing);
    EXPECT_TRUE(QFileInfo::exists(SettingsFile())) << "closing saves the settings";
}

// A parameter text is data: no program is run and nothing opened or shown
// because of it, and the window goes on as before.
TEST_F(RelayToMainWindowTest, AParameterTextIsNeverActedOn)
{
    // This file exists afterwards only if something ran the text as a shell command.
    const QString marker = config.filePath(QStringLiteral("ausgefuehrt"));
    StartWatcher(form.get());
    // Semicolon, $(), backticks and a file URL: each would create the marker if the text were
    // executed or opened.
    const QString text = QStringLiteral("touch %1; $(touch %1) `touch %1` file://%1").arg(marker);
    ASSERT_TRUE(WriteRegistryCommand(kApp, TRegistrySettings{text, {}, {}}));
    ASSERT_TRUE(QTest::qWaitFor(CommandsTaken));
    // The close written after it arrives after it, so the text has been met.
    RelayFolder::Put("ProgramClose=s:1\n");
    // The window closing shows the close command, written after the text, was carried out.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }));
    EXPECT_FALSE(QFileInfo::exists(marker));
    // No top-level widget may be visible, so the text opened no window either.
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className() << " was shown";
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
