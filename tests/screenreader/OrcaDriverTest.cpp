// The Orca driver against a stand-in of Orca's remote controller on the
// private session bus.
#include "ServiceHelpers.h"
#include "platform/orca/OrcaRemote.h"
#include "speech/ScreenReaderDriverOrca.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace ScreenReaderTest;

namespace {

class OrcaDriver : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SessionBusPresent()); }
    // The stand-in is a process of its own; on a loaded machine it may answer
    // later than the product's short timeout, which is tested on its own
    // below. These tests are about what is called, so they wait longer, and
    // they ask the bus every time whether anyone owns the service.
    TScreenReaderDriverOrca Driver{QStringLiteral("Orca"), true, true, std::make_unique<OrcaRemote>(5000, 0)};
};

const QString Interrupt = QStringLiteral("ExecuteCommand SpeechManager InterruptSpeech false");

} // namespace

TEST_F(OrcaDriver, NoOrcaNoScreenReader)
{
    ASSERT_FALSE(NameHasOwner(QStringLiteral("org.gnome.Orca.Service")));
    EXPECT_FALSE(Driver.IsActive());
    EXPECT_FALSE(Driver.Speak(QStringLiteral("Hallo"), true));
    EXPECT_FALSE(Driver.Output(QStringLiteral("Hallo"), false));
    EXPECT_FALSE(Driver.Silence());
}

TEST_F(OrcaDriver, DetectsARunningOrcaAndGreetsItOnce)
{
    OrcaStandIn Orca;
    ASSERT_TRUE(Orca.Start());
    EXPECT_TRUE(Driver.IsActive());
    EXPECT_TRUE(Driver.IsActive());
    EXPECT_EQ(Driver.Controller().Version(), QStringLiteral("49.2"));
    EXPECT_EQ(Orca.TakeCalls(), QStringList({"GetVersion"}));
}

TEST_F(OrcaDriver, InterruptComesBeforeTheMessage)
{
    OrcaStandIn Orca;
    ASSERT_TRUE(Orca.Start());
    ASSERT_TRUE(Driver.IsActive());
    Orca.TakeCalls();

    EXPECT_TRUE(Driver.Speak(QStringLiteral("Drücke die Taste A."), true));
    EXPECT_EQ(Orca.TakeCalls(), QStringList({Interrupt, "PresentMessage Drücke die Taste A."}));

    EXPECT_TRUE(Driver.Speak(QStringLiteral("Richtig."), false));
    EXPECT_EQ(Orca.TakeCalls(), QStringList({"PresentMessage Richtig."}));
}

TEST_F(OrcaDriver, OutputIsOneMessageForSpeechAndBraille)
{
    OrcaStandIn Orca;
    ASSERT_TRUE(Orca.Start());
    ASSERT_TRUE(Driver.IsActive());
    Orca.TakeCalls();

    EXPECT_TRUE(Driver.Output(QStringLiteral("Werte von 1 bis 60"), false));
    EXPECT_TRUE(Driver.Output(QStringLiteral("Werte von 1 bis 9"), true));
    EXPECT_FALSE(Driver.Braille(QStringLiteral("nur Braille")));
    EXPECT_EQ(Orca.TakeCalls(),
              QStringList({"PresentMessage Werte von 1 bis 60", Interrupt, "PresentMessage Werte von 1 bis 9"}));
}

TEST_F(OrcaDriver, TextsTravelUnchanged)
{
    OrcaStandIn Orca;
    ASSERT_TRUE(Orca.Start());
    ASSERT_TRUE(Driver.IsActive());
    Orca.TakeCalls();
    const QStringList Texts = {QStringLiteral("Drücke \"Strg\"+\"C\""), QStringLiteral("Zeile 1\nZeile 2"),
                               QStringLiteral("ÄÖÜ äöü ß € \\ '")};
    for (const QString &Text : Texts) {
        EXPECT_TRUE(Driver.Speak(Text, false));
        EXPECT_EQ(Orca.TakeCalls(), QStringList({QStringLiteral("PresentMessage ") + Text}));
    }
}

TEST_F(OrcaDriver, EmptyTextsContactNobody)
{
    OrcaStandIn Orca;
    ASSERT_TRUE(Orca.Start());
    ASSERT_TRUE(Driver.IsActive());
    Orca.TakeCalls();
    EXPECT_FALSE(Driver.Speak(QString(), true));
    EXPECT_FALSE(Driver.Output(QString(), true));
    EXPECT_FALSE(Driver.Braille(QString()));
    EXPECT_EQ(Orca.TakeCalls(), QStringList());
}

TEST_F(OrcaDriver, SilenceInterruptsSpeech)
{
    OrcaStandIn Orca;
    ASSERT_TRUE(Orca.Start());
    ASSERT_TRUE(Driver.IsActive());
    Orca.TakeCalls();
    EXPECT_TRUE(Driver.Silence());
    EXPECT_EQ(Orca.TakeCalls(), QStringList({Interrupt}));
}

TEST_F(OrcaDriver, RefusedMessageIsFalse)
{
    OrcaStandIn Orca({QStringLiteral("--present-fails")});
    ASSERT_TRUE(Orca.Start());
    ASSERT_TRUE(Driver.IsActive());
    EXPECT_FALSE(Driver.Speak(QStringLiteral("Hallo"), false));
    EXPECT_FALSE(Driver.Output(QStringLiteral("Hallo"), false));
}

TEST_F(OrcaDriver, InterruptFindsTheModuleOfOrca49)
{
    OrcaStandIn Orca({QStringLiteral("--module"), QStringLiteral("SpeechAndVerbosityManager")});
    ASSERT_TRUE(Orca.Start());
    ASSERT_TRUE(Driver.IsActive());
    Orca.TakeCalls();
    EXPECT_TRUE(Driver.Silence());
    EXPECT_TRUE(Driver.Silence());
    EXPECT_EQ(Orca.TakeCalls(), QStringList({"ExecuteCommand SpeechAndVerbosityManager InterruptSpeech false",
                                             "ExecuteCommand SpeechAndVerbosityManager InterruptSpeech false"}));
}

TEST_F(OrcaDriver, FollowsOrcaQuittingAndComingBack)
{
    {
        OrcaStandIn Orca;
        ASSERT_TRUE(Orca.Start());
        ASSERT_TRUE(Driver.IsActive());
        EXPECT_TRUE(Driver.Speak(QStringLiteral("vorher"), false));
        Orca.Quit();
        EXPECT_FALSE(Driver.IsActive());
        EXPECT_FALSE(Driver.Controller().IsConnected());
        EXPECT_FALSE(Driver.Speak(QStringLiteral("weg"), false));
    }
    OrcaStandIn Again;
    ASSERT_TRUE(Again.Start());
    EXPECT_TRUE(Driver.IsActive());
    EXPECT_TRUE(Driver.Speak(QStringLiteral("wieder da"), true));
    EXPECT_EQ(Again.TakeCalls(), QStringList({"GetVersion", Interrupt, "PresentMessage wieder da"}));
}

// That nobody offers the service is remembered, so that a log entry per key
// does not ask the bus; an Orca that takes the service is reported by the bus
// and used for the next message all the same.
TEST_F(OrcaDriver, AnOrcaThatComesIsUsedThoughNobodyWasRemembered)
{
    TScreenReaderDriverOrca Remembering{QStringLiteral("Orca"), true, true, std::make_unique<OrcaRemote>(5000, 600000)};
    ASSERT_FALSE(Remembering.IsActive());
    OrcaStandIn Orca;
    ASSERT_TRUE(Orca.Start());
    EXPECT_TRUE(WaitUntil([&Remembering] { return Remembering.IsActive(); }));
    EXPECT_TRUE(Remembering.Speak(QStringLiteral("da"), false));
}

TEST_F(OrcaDriver, QuitBetweenDetectionAndSpeechIsFalse)
{
    OrcaStandIn Orca;
    ASSERT_TRUE(Orca.Start());
    ASSERT_TRUE(Driver.IsActive());
    Orca.Quit();
    EXPECT_FALSE(Driver.Speak(QStringLiteral("zu spät"), true));
    EXPECT_FALSE(Driver.Silence());
}

// A hung Orca costs one short timeout: the call returns while Orca is still
// busy with it.
TEST_F(OrcaDriver, HungOrcaDoesNotHoldTheCaller)
{
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Done = Folder.filePath(QStringLiteral("stall-done"));
    OrcaStandIn Orca({QStringLiteral("--stall-ms"), QStringLiteral("4000"), QStringLiteral("--stall-done"), Done});
    ASSERT_TRUE(Orca.Start());
    TScreenReaderDriverOrca Driver{QStringLiteral("Orca"), true, true}; // the product's own timeout
    EXPECT_FALSE(Driver.IsActive());
    EXPECT_FALSE(QFileInfo::exists(Done)) << "IsActive waited for the hung Orca";
    // Not asked again at once: the second check costs nothing.
    EXPECT_FALSE(Driver.IsActive());
    EXPECT_FALSE(Driver.Speak(QStringLiteral("Hallo"), true));
    EXPECT_FALSE(QFileInfo::exists(Done)) << "a later call waited for the hung Orca";
}
