// TTolkSRD with its real drivers: the Orca stand-in, the real
// speech-dispatcher and the desktop's screen reader switch.
#include "ServiceHelpers.h"
#include "platform/speechd/SpeechdScreenReaderClient.h"
#include "speech/TolkSRD.h"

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
        Cleaner.CancelAllExcept({});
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

TEST_F(Dispatcher, EmptyTextsAreFalseEvenWithAScreenReader)
{
    OrcaStandIn Orca;
    ASSERT_TRUE(Orca.Start());
    EXPECT_FALSE(Srd.Speak(QString(), true));
    EXPECT_FALSE(Srd.Output(QString(), false));
    EXPECT_EQ(Orca.TakeCalls(), QStringList());
}
