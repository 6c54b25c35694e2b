// TTolkSRD with its real drivers: the Orca stand-in, the real
// speech-dispatcher and the desktop's screen reader switch.
#include "ServiceHelpers.h"
#include "platform/speechd/SpeechdScreenReaderClient.h"
#include "speech/TolkSRD.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace ScreenReaderTest;

namespace {

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SessionBusPresent());
        ASSERT_TRUE(SpeechDispatcherConfigured());
        ASSERT_TRUE(SetDesktopScreenReaderSwitch(false));
        Srd.Load();
    }
    void TearDown() override
    {
        SetDesktopScreenReaderSwitch(false);
        SpeechdScreenReaderClient Cleaner;
        Cleaner.CancelAll(true);
    }

    TTolkSRD Srd;
};

} // namespace

TEST_F(Dispatcher, BuildsBothDrivers)
{
    ASSERT_NE(Srd.Driver(0), nullptr);
    ASSERT_NE(Srd.Driver(1), nullptr);
    EXPECT_EQ(Srd.Driver(0)->Name(), QStringLiteral("Orca"));
    EXPECT_EQ(Srd.Driver(1)->Name(), QStringLiteral("Speech Dispatcher"));
    for (int Slot : {0, 1}) {
        EXPECT_TRUE(Srd.Driver(Slot)->HasSpeech());
        EXPECT_TRUE(Srd.Driver(Slot)->HasBraille());
        EXPECT_FALSE(Srd.Driver(Slot)->IsSpeaking());
    }
}

TEST_F(Dispatcher, NoScreenReaderEverythingFalse)
{
    EXPECT_EQ(Srd.DetectScreenReader(), QString());
    EXPECT_FALSE(Srd.Speak(QStringLiteral("Hallo"), true));
    EXPECT_FALSE(Srd.Output(QStringLiteral("Hallo"), false));
    EXPECT_FALSE(Srd.Silence());
    EXPECT_FALSE(Srd.Stop());
}

TEST_F(Dispatcher, BothRunningEverythingGoesToOrca)
{
    OrcaStandIn Orca;
    ASSERT_TRUE(Orca.Start());
    ASSERT_TRUE(SetDesktopScreenReaderSwitch(true));
    ASSERT_TRUE(Srd.Driver(1)->IsActive()) << "the speech-dispatcher driver should be active too";

    EXPECT_EQ(Srd.DetectScreenReader(), QStringLiteral("Orca"));
    EXPECT_TRUE(Srd.Speak(QStringLiteral("Drücke A"), true));
    EXPECT_TRUE(Srd.Output(QStringLiteral("Werte von 1 bis 60"), false));
    EXPECT_TRUE(Srd.Stop());
    EXPECT_EQ(Orca.TakeCalls(), QStringList({"GetVersion", "ExecuteCommand SpeechManager InterruptSpeech false",
                                             "PresentMessage Drücke A", "PresentMessage Werte von 1 bis 60",
                                             "ExecuteCommand SpeechManager InterruptSpeech false"}));

    // Orca quits: the other screen reader takes over at the next call.
    Orca.Quit();
    EXPECT_EQ(Srd.DetectScreenReader(), QStringLiteral("Speech Dispatcher"));
    SinkRecorder Sink;
    ASSERT_TRUE(Sink.Start());
    const qsizetype Before = Sink.Mark();
    EXPECT_TRUE(Srd.Speak(QStringLiteral("Jetzt über Speech Dispatcher"), true));
    EXPECT_TRUE(Sink.WaitForSound(Before));
    EXPECT_TRUE(Srd.Stop());
    EXPECT_TRUE(Sink.WaitForSilence(500, 5000));
}

// Orca before 49 has no remote control: a process of that name in this
// session is Orca all the same (not the speech-dispatcher driver, whose own
// copy of each text Orca's next message would cut off), and its speech,
// queued at priority "message" where nothing but a cancel stops it, is cut
// through speech-dispatcher when a text interrupts.
TEST_F(Dispatcher, OrcaWithoutRemoteControlIsCutThroughTheSpeechServer)
{
    ASSERT_FALSE(NameHasOwner(QStringLiteral("org.gnome.Orca.Service")));
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString OrcaPath = Folder.filePath(QStringLiteral("orca"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sleep"), OrcaPath));
    QProcess Orca;
    Orca.start(OrcaPath, {QStringLiteral("60")});
    ASSERT_TRUE(Orca.waitForStarted());
    EXPECT_EQ(Srd.DetectScreenReader(), QStringLiteral("Orca"));

    SinkRecorder Sink;
    ASSERT_TRUE(Sink.Start());
    QProcess OrcaSpeech;
    const qsizetype Before = Sink.Mark();
    OrcaSpeech.start(QStringLiteral("spd-say"),
                     {QStringLiteral("-w"), QStringLiteral("-l"), QStringLiteral("de"), QStringLiteral("-P"),
                      QStringLiteral("message"),
                      QStringLiteral("Dies ist ein langer Satz, den der Bildschirmleser in Ruhe vorlesen möchte, "
                                     "Wort für Wort und ohne jede Eile, bis zum Ende.")});
    ASSERT_TRUE(OrcaSpeech.waitForStarted());
    ASSERT_TRUE(Sink.WaitForSound(Before)) << "the stand-in for Orca's speech was never heard";

    // No widget of this program has the focus here, so there is nothing for
    // Orca to read the text from: false, and the caller offers the text
    // another way. The interrupt has happened all the same.
    EXPECT_FALSE(Srd.Speak(QStringLiteral("A wie Anton"), true));
    EXPECT_TRUE(OrcaSpeech.waitForFinished(5000)) << "Orca's queued speech survived the interrupt";
    EXPECT_TRUE(Sink.WaitForSilence(500, 5000));

    Orca.kill();
    Orca.waitForFinished();
}

TEST_F(Dispatcher, EmptyTextsAreFalseEvenWithAScreenReader)
{
    OrcaStandIn Orca;
    ASSERT_TRUE(Orca.Start());
    EXPECT_FALSE(Srd.Speak(QString(), true));
    EXPECT_FALSE(Srd.Output(QString(), false));
    EXPECT_EQ(Orca.TakeCalls(), QStringList());
}
