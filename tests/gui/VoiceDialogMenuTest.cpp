// The voice dialog with the real voices of scripts/test-services (espeak-ng
// in process, speech-dispatcher), heard at the null sink: its test speech,
// and, opened from the real main window's settings menu, what OK and Cancel
// do to the settings in memory, in the store and to the window's own voice.

#include "MainWindowFixture.h"
#include "SinkRecorder.h"
#include "SpeechTexts.h"
#include "settings/DigitField.h"
#include "settings/StimmeDlgC.h"
#include "speech/ZkSpeech.h"

#include <QListWidget>
#include <QProcess>
#include <QTimer>
#include <functional>

namespace {

using namespace SpeechTest;

// The in-process voice: its sound comes from this very process.
const QString kLocalGerman = QStringLiteral("eSpeak NG German (de)");

// The sink inputs by which this very process plays its in-process voice.
// A voice object keeps its stream while it lives.
QStringList OwnVoiceStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000))
        return {};
    const QString pid = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    QStringList own;
    const QStringList inputs = QString::fromUtf8(pactl.readAllStandardOutput()).split(QStringLiteral("Sink Input #"));
    for (const QString &input : inputs) {
        if (input.contains(pid) && input.contains(QStringLiteral("media.name = \"Tastavox voice\"")))
            own << input.section(u'\n', 0, 0).trimmed();
    }
    return own;
}

// A stream of the in-process voice other than the given ones.
bool OtherOwnVoiceStream(const QStringList &besides)
{
    const QStringList own = OwnVoiceStreams();
    return std::any_of(own.begin(), own.end(), [&](const QString &id) { return !besides.contains(id); });
}

class VoiceDialogMenuTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SPEECHD_ADDRESS"))
            << "run the tests under scripts/test-services, which starts speech-dispatcher";
        const QString problem = sink.Start();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }

    // Triggers the item; once its dialog runs modally, `work` is done on it.
    bool RunDialog(const std::function<void(TStimmeDlg &)> &work)
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<TStimmeDlg *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll.stop();
            seen = true;
            EXPECT_EQ(dialog->parentWidget(), form.get()) << "owned by the main window";
            work(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        poll.start();
        // Listing every voice of the speech server takes a while.
        QTimer::singleShot(30000, &poll, [&] { poll.stop(); });
        MenuEinstStimme()->trigger();
        QCoreApplication::processEvents();
        return seen;
    }
    template <class T> static T *In(QWidget &dialog, const char *name)
    {
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        if (!found)
            ADD_FAILURE() << "the dialog has no " << name;
        return found;
    }
    static void Choose(TStimmeDlg &dialog, const QString &voice)
    {
        auto *list = In<QListWidget>(dialog, "Lv1Stimmen");
        const QList<QListWidgetItem *> found = list->findItems(voice, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << voice.toStdString() << " is not listed";
        list->setCurrentItem(found.first());
    }
    std::optional<QString> StoredString(const QString &name)
    {
        RegistryKey key;
        if (!key.OpenKey(kSettingsKey, false))
            return std::nullopt;
        return key.ReadString(name);
    }
    // Key exploration started by its button: its start text goes to the
    // window's voice, if it has one.
    void StartExplorationAndStop()
    {
        Activate();
        Click(Btn1Erforschung());
        ASSERT_EQ(form->Modus(), mErforschung);
    }

    SinkRecorder sink;
};

TEST_F(VoiceDialogMenuTest, TheTestSpeechIsHeardWithTheChosenVoiceKeineIsSilentAndLeavingStopsIt)
{
    Start();
    TEinstellungen settings;
    settings.Stimme = kLocalGerman;
    // Slow, so that a cut-off is told apart from the end of the text.
    settings.Rate = -10;
    TStimmeDlg dialog({}, form.get());
    dialog.SetEinstellungen(settings);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto *list = In<QListWidget>(dialog, "Lv1Stimmen");
    // Opened right after the start, the dialog may be first with espeak-ng's
    // voices: the stored one is chosen when they come.
    ASSERT_TRUE(WaitUntil([&] { return list->currentItem()->text() == kLocalGerman; }, 10000))
        << list->currentItem()->text().toStdString();

    double asked = NowMs();
    ASSERT_TRUE(sink.WaitCovered(asked + 1000));
    EXPECT_LT(sink.LoudestBetween(asked, asked + 1000), SinkRecorder::Loud) << "opening plays nothing";

    // Ctrl+S plays the selected voice: its own name, by itself.
    asked = NowMs();
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(sink.WaitForSound(asked)) << "the test is not heard";
    EXPECT_EQ(dialog.DialogSpeech().TokenDescription(), kLocalGerman);
    EXPECT_FALSE(OwnVoiceStreams().isEmpty()) << "not the in-process voice";

    // Leaving the list cuts it off.
    const double left = NowMs();
    QTest::keyClick(list, Qt::Key_Tab);
    ASSERT_TRUE(sink.WaitCovered(left + CutOffMarginMs + SilenceSpanMs));
    EXPECT_LT(sink.LoudestBetween(left + CutOffMarginMs, left + CutOffMarginMs + SilenceSpanMs), SinkRecorder::Loud)
        << "the test goes on after the list was left";

    // "Keine" says nothing, by arrow key or by Ctrl+S.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
    asked = NowMs();
    ASSERT_TRUE(sink.WaitCovered(asked + 1500));
    EXPECT_LT(sink.LoudestBetween(asked, asked + 1500), SinkRecorder::Loud);

    // A speech-dispatcher voice, chosen by arrow key, is heard as well;
    // closing the dialog cuts it off.
    QTest::keyClick(list, Qt::Key_Down);
    asked = NowMs();
    EXPECT_TRUE(sink.WaitForSound(asked)) << list->currentItem()->text().toStdString() << " is not heard";
    EXPECT_EQ(dialog.DialogSpeech().TokenNrIndex().Nr, 1);
    const double closed = NowMs();
    dialog.reject();
    ASSERT_TRUE(sink.WaitCovered(closed + CutOffMarginMs + SilenceSpanMs));
    EXPECT_LT(sink.LoudestBetween(closed + CutOffMarginMs, closed + CutOffMarginMs + SilenceSpanMs), SinkRecorder::Loud)
        << "the test goes on after the dialog closed";
}

TEST_F(VoiceDialogMenuTest, OkStoresTheVoiceAndTheWindowSpeaksWithIt)
{
    Store({{QStringLiteral("Stimme"), QString()},
           {QStringLiteral("VoiceVolume"), 100},
           {QStringLiteral("VoiceRate"), 0},
           {QStringLiteral("SoundEin"), 0}});
    StartWithScriptedKeys();
    ASSERT_TRUE(Einstellungen.Stimme.isEmpty());
    QStringList dialogStreams;
    const bool seen = RunDialog([&dialogStreams](TStimmeDlg &dialog) {
        Choose(dialog, kLocalGerman);
        auto *volume = In<DigitField>(dialog, "Le1Volume");
        auto *rate = In<DigitField>(dialog, "Le2Rate");
        volume->setFocus(Qt::TabFocusReason);
        QTest::keyClick(volume, Qt::Key_PageDown);
        rate->setFocus(Qt::TabFocusReason);
        QTest::keyClick(rate, Qt::Key_PageUp);
        // The dialog's own voice has played by now.
        EXPECT_TRUE(WaitUntil([&] { return !(dialogStreams = OwnVoiceStreams()).isEmpty(); }, 10000));
        QTest::mouseClick(In<QPushButton>(dialog, "Btn1OK"), Qt::LeftButton);
    });
    ASSERT_TRUE(seen) << "no voice dialog opened";
    EXPECT_EQ(Einstellungen.Stimme, kLocalGerman);
    EXPECT_EQ(Einstellungen.Volume, 90);
    EXPECT_EQ(Einstellungen.Rate, 2);
    EXPECT_EQ(StoredString(QStringLiteral("Stimme")), kLocalGerman);
    EXPECT_EQ(StoredInteger(QStringLiteral("VoiceVolume")), 90);
    EXPECT_EQ(StoredInteger(QStringLiteral("VoiceRate")), 2);

    // What plays now is the window's own voice, not the dialog's.
    const double started = NowMs();
    StartExplorationAndStop();
    EXPECT_TRUE(sink.WaitForSound(started)) << "the start of the mode is not heard";
    EXPECT_TRUE(WaitUntil([&] { return OtherOwnVoiceStream(dialogStreams); }, 10000))
        << "the window does not speak with the chosen voice";
    Click(Btn3Stoppen());
}

TEST_F(VoiceDialogMenuTest, CancelChangesNothing)
{
    Store({{QStringLiteral("Stimme"), kLocalGerman},
           {QStringLiteral("VoiceVolume"), 70},
           {QStringLiteral("VoiceRate"), 3},
           {QStringLiteral("SoundEin"), 0}});
    StartWithScriptedKeys();
    ASSERT_EQ(Einstellungen.Stimme, kLocalGerman);
    const TEinstellungen before = Einstellungen;
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Abbrechen");
        EXPECT_TRUE(RunDialog([escape](TStimmeDlg &dialog) {
            auto *list = In<QListWidget>(dialog, "Lv1Stimmen");
            EXPECT_EQ(list->currentItem()->text(), kLocalGerman);
            EXPECT_EQ(In<DigitField>(dialog, "Le1Volume")->text(), QStringLiteral("70"));
            EXPECT_EQ(In<DigitField>(dialog, "Le2Rate")->text(), QStringLiteral("3"));
            auto *volume = In<DigitField>(dialog, "Le1Volume");
            volume->setFocus(Qt::TabFocusReason);
            QTest::keyClick(volume, Qt::Key_End);
            list->setFocus(Qt::TabFocusReason);
            QTest::keyClick(list, Qt::Key_Home);
            if (escape)
                QTest::keyClick(list, Qt::Key_Escape);
            else
                QTest::mouseClick(In<QPushButton>(dialog, "Btn2Abbrechen"), Qt::LeftButton);
        }));
    }
    EXPECT_EQ(Einstellungen, before);
    EXPECT_EQ(StoredString(QStringLiteral("Stimme")), kLocalGerman);
    EXPECT_EQ(StoredInteger(QStringLiteral("VoiceVolume")), 70);
    EXPECT_EQ(StoredInteger(QStringLiteral("VoiceRate")), 3);

    // The window still speaks with its voice.
    const double started = NowMs();
    StartExplorationAndStop();
    EXPECT_TRUE(sink.WaitForSound(started)) << "the start of the mode is not heard";
    EXPECT_TRUE(WaitUntil([] { return !OwnVoiceStreams().isEmpty(); }, 10000)) << "the window lost its voice";
    Click(Btn3Stoppen());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
