// The facade on both real engines (speech-dispatcher and espeak-ng in
// process) under scripts/test-services: the merged voice list, finding the
// stored voice again, and what the main window hears and is told.

#include "EventLog.h"
#include "SinkRecorder.h"
#include "SpeechTexts.h"
#include "speech/ZkSpeech.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace SpeechTest;

const QString ServerGerman = QStringLiteral("German (de, espeak-ng)");
const QString LocalGerman = QStringLiteral("eSpeak NG German (de)");

class SpeechFacade : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT in SetUp ends the test before its body, so a missing service gives one clear
        // message instead of timeouts in every check.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SPEECHD_ADDRESS"))
            << "SPEECHD_ADDRESS is not set: run the tests under scripts/test-services, which starts speech-dispatcher";
        // The recorder starts before the facade exists, so its timeline already covers the first
        // sound any test asks for.
        const QString problem = FSink.Start();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        FSpeech = std::make_unique<TSpeech>();
        // The handlers are attached before the voice lists are awaited, so no notification raised
        // meanwhile escapes the log.
        FSpeech->SetOnStartStream(FLog.Starts());
        FSpeech->SetOnEndStream(FLog.Ends());
        // Both engines fetch their voice lists in the background; without these waits a lookup by
        // description could miss a voice that is only not listed yet.
        ASSERT_TRUE(WaitForServerVoices(*FSpeech->Sapi5_1())) << "speech-dispatcher lists no voice";
        ASSERT_TRUE(WaitForInProcessVoices(*FSpeech->Sapi5_4())) << "espeak-ng never finished reading its voices";
    }
    void TearDown() override
    {
        // The static count of speak-wait threads is checked after the facade is gone, because
        // threads of running requests may still be live before it.
        FSpeech.reset();
        EXPECT_EQ(TSapiSpeakWaitThread::LiveCount(), 0);
    }

    SinkRecorder FSink;
    EventLog FLog;
    // Declared after FLog and so destroyed before it; the facade was handed FLog's handlers.
    std::unique_ptr<TSpeech> FSpeech;
};

TEST_F(SpeechFacade, ListsTheServersVoicesFirstThenTheInProcessVoices)
{
    const QStringList server = FSpeech->Sapi5_1()->Tokens();
    const QStringList local = FSpeech->Sapi5_4()->Tokens();
    ASSERT_FALSE(server.isEmpty()) << "speech-dispatcher lists no voice";
    ASSERT_FALSE(local.isEmpty()) << "espeak-ng lists no voice";
    // The merged list is the server's list followed by the in-process list, with no merging of
    // equal descriptions.
    EXPECT_EQ(FSpeech->Tokens(), server + local);
}

// Description is the stored setting, Nr the engine expected to be chosen (1 speech-dispatcher, 2
// espeak-ng) and Selected the text that engine lists for it.
struct StoredCase {
    const char *Description; // as stored, in some letter case
    int Nr;
    const char *Selected;
};

class StoredVoice : public SpeechFacade, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredVoice, IsFoundWhateverItsLetterCase)
{
    const StoredCase &c = GetParam();
    TEinstellungen settings;
    settings.Stimme = QString::fromUtf8(c.Description);
    settings.Rate = 2;
    settings.Volume = 90;
    SetStimme(*FSpeech, settings);
    const TNrIndex selected = FSpeech->TokenNrIndex();
    EXPECT_EQ(selected.Nr, c.Nr);
    // Only the lookup ignores letter case; the stored text keeps the case it was written in.
    EXPECT_EQ(settings.Stimme, QString::fromUtf8(c.Description));
    EXPECT_EQ(FSpeech->TokenDescription(), QString::fromUtf8(c.Selected));
    // Index is a position in the chosen engine's own list, not in the facade's merged list.
    const QStringList engineTokens = c.Nr == 1 ? FSpeech->Sapi5_1()->Tokens() : FSpeech->Sapi5_4()->Tokens();
    ASSERT_GE(selected.Index, 0);
    EXPECT_EQ(engineTokens.at(selected.Index), QString::fromUtf8(c.Selected));
    EXPECT_EQ(FSpeech->Rate(), 2);
    EXPECT_EQ(FSpeech->Volume(), 90);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoredVoice,
                         ::testing::Values(StoredCase{"GERMAN (DE, ESPEAK-NG)", 1, "German (de, espeak-ng)"},
                                           StoredCase{"espeak ng german (de)", 2, "eSpeak NG German (de)"}));

TEST_F(SpeechFacade, AVoiceThatDisappearedIsForgotten)
{
    TEinstellungen settings;
    settings.Stimme = LocalGerman;
    SetStimme(*FSpeech, settings);
    ASSERT_EQ(FSpeech->TokenNrIndex().Nr, 2);

    // A description that neither service lists.
    settings.Stimme = QStringLiteral("Microsoft Hedda - German (Germany)");
    SetStimme(*FSpeech, settings);
    EXPECT_TRUE(settings.Stimme.isEmpty());
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{-1, -1}));
    EXPECT_TRUE(FSpeech->TokenDescription().isEmpty());
    // No voice: speech goes nowhere.
    const double asked = NowMs();
    FSpeech->SpeakReplace(ShortText());
    ASSERT_TRUE(FSink.WaitCovered(asked + 1500));
    EXPECT_LT(FSink.LoudestBetween(asked, asked + 1500), SinkRecorder::Loud);
    EXPECT_TRUE(FLog.Notes().empty());
}

TEST_F(SpeechFacade, ReplacingOnTheInProcessVoiceStartsOnceAndEndsOnlyTheNewText)
{
    TEinstellungen settings;
    settings.Stimme = LocalGerman;
    SetStimme(*FSpeech, settings);
    ASSERT_EQ(FSpeech->TokenNrIndex().Nr, 2);

    const double asked = NowMs();
    FSpeech->SpeakReplace(LongText());
    ASSERT_TRUE(FSink.WaitForSound(asked)) << "nothing audible at the sink";
    // Cleared only after the long text is audible, so the counts below belong to the replacement
    // alone.
    FLog.Clear();
    FSpeech->SpeakReplace(QStringLiteral("Drücke Escape."));
    // Both counts are read right after the call: the start is raised inside SpeakReplace, and the
    // cut text gets no end.
    EXPECT_EQ(FLog.StartCount(), 1);
    EXPECT_EQ(FLog.EndCount(), 0);
    // Poll inside the wait keeps the recorder reading while the short text plays, so its timeline
    // stays current.
    ASSERT_TRUE(WaitUntil([&] { return FSink.Poll(), FLog.EndCount() >= 1; }, 20000));
    // The end note's time anchors the check: past the margin for audio still buffered, the span
    // must be quiet, or the long text is still playing.
    const double ended = FLog.EndNotes().front().AtMs;
    ASSERT_TRUE(FSink.WaitCovered(ended + CutOffMarginMs + SilenceSpanMs));
    EXPECT_LT(FSink.LoudestBetween(ended + CutOffMarginMs, ended + CutOffMarginMs + SilenceSpanMs), SinkRecorder::Loud)
        << "the replaced text goes on";
    EXPECT_EQ(FLog.EndCount(), 1);

    // Stop on engine 2 raises its end inside the call, so the count is checked without running
    // events.
    FSpeech->Stop();
    EXPECT_EQ(FLog.EndCount(), 2) << "Stop on the in-process voice ends at once";
}

TEST_F(SpeechFacade, ShutdownDetachesTheHandlersAndStopsTheServerVoice)
{
    TEinstellungen settings;
    settings.Stimme = ServerGerman;
    SetStimme(*FSpeech, settings);
    ASSERT_EQ(FSpeech->TokenNrIndex().Nr, 1);

    const double asked = NowMs();
    FSpeech->SpeakReplace(LongText());
    ASSERT_TRUE(FSink.WaitForSound(asked)) << "nothing audible at the sink";
    // The start note must have arrived, so the handlers are removed while a stream is known to be
    // running.
    ASSERT_TRUE(WaitUntil([&] { return FLog.StartCount() >= 1; }, 10000));
    // What the main window does when it closes.
    FSpeech->SetOnStartStream(nullptr);
    FSpeech->SetOnEndStream(nullptr);
    const double stopped = NowMs();
    FSpeech->Stop();
    // Even with no handlers attached, Stop must still silence the server voice at the sink.
    ASSERT_TRUE(FSink.WaitCovered(stopped + CutOffMarginMs + SilenceSpanMs));
    EXPECT_LT(FSink.LoudestBetween(stopped + CutOffMarginMs, stopped + CutOffMarginMs + SilenceSpanMs),
              SinkRecorder::Loud);
    EXPECT_EQ(FLog.EndCount(), 0);
}

// speech-dispatcher up or down when the settings are applied at start. Down
// is a socket where no server listens: the stored voice's engine cannot be
// asked, which must not cost the user the choice they saved.
struct ServerAtStartCase {
    // Whether SPEECHD_ADDRESS points at the running server when the facade is made.
    bool ServerUp;
    // Engine expected right after SetStimme; -1 means none is selected.
    int Nr;
};

class StoredServerVoice : public SpeechFacade, public ::testing::WithParamInterface<ServerAtStartCase> {
protected:
    void SetUp() override
    {
        // The base SetUp has already waited for both voice lists; the facade made here replaces
        // that one and reads the address chosen below.
        SpeechFacade::SetUp();
        // Saved so TearDown and ServerComesBack can put the real address back.
        FServerAddress = qgetenv("SPEECHD_ADDRESS");
        // The temporary directory gives a socket path at which no server listens.
        ASSERT_TRUE(FNowhere.isValid());
        if (!GetParam().ServerUp)
            qputenv("SPEECHD_ADDRESS", "unix_socket:" + FNowhere.filePath(QStringLiteral("speechd.sock")).toUtf8());
        // Assigning destroys the base's facade first; the new one is wired to the same log.
        FSpeech = std::make_unique<TSpeech>();
        FSpeech->SetOnStartStream(FLog.Starts());
        FSpeech->SetOnEndStream(FLog.Ends());
    }
    void TearDown() override
    {
        // Restored before the base TearDown, so later tests again reach the real server.
        qputenv("SPEECHD_ADDRESS", FServerAddress);
        SpeechFacade::TearDown();
    }
    // Only the environment changes; the test below expects later retries of this facade to reach
    // the server then.
    void ServerComesBack() { qputenv("SPEECHD_ADDRESS", FServerAddress); }

    QByteArray FServerAddress;
    QTemporaryDir FNowhere;
};

TEST_P(StoredServerVoice, IsKeptWhetherTheServerIsUpOrDown)
{
    TEinstellungen settings;
    settings.Stimme = ServerGerman;
    settings.Rate = 2;
    settings.Volume = 90;
    SetStimme(*FSpeech, settings);
    EXPECT_EQ(settings.Stimme, ServerGerman) << "the stored voice must survive to the next save";
    EXPECT_EQ(FSpeech->TokenNrIndex().Nr, GetParam().Nr);
    // AwaitedVoice holds the stored description only while no engine could be asked for it.
    EXPECT_EQ(FSpeech->AwaitedVoice(), GetParam().ServerUp ? QString() : ServerGerman);
}

TEST_P(StoredServerVoice, SpeaksOnceTheServerAnswers)
{
    TEinstellungen settings;
    settings.Stimme = ServerGerman;
    settings.Rate = 2;
    settings.Volume = 90;
    SetStimme(*FSpeech, settings);
    if (!GetParam().ServerUp) {
        // Meanwhile the program speaks through the screen reader.
        FSpeech->SpeakReplace(ShortText());
        EXPECT_TRUE(FLog.Notes().empty());
        // Asked while the address still points nowhere, so the retry finds no server.
        EXPECT_FALSE(FSpeech->RetryAwaitedVoice()) << "still no server";
        ServerComesBack();
        // The retry timer's own step, run here instead of waiting for it. The
        // server's voice list may take longer than one step waits for; it
        // brings the voice when it comes.
        EXPECT_TRUE(WaitUntil([&] { return FSpeech->TokenNrIndex().Nr == 1 || FSpeech->RetryAwaitedVoice(); }, 10000));
    }
    ASSERT_EQ(FSpeech->TokenNrIndex().Nr, 1);
    EXPECT_EQ(FSpeech->TokenDescription(), ServerGerman);
    EXPECT_EQ(FSpeech->Rate(), 2);
    EXPECT_EQ(FSpeech->Volume(), 90);
    EXPECT_TRUE(FSpeech->AwaitedVoice().isEmpty());

    const double asked = NowMs();
    FSpeech->SpeakReplace(ShortText());
    // The check waits for sound at the sink and then for the end note, the whole path through the
    // server.
    EXPECT_TRUE(FSink.WaitForSound(asked)) << "nothing audible at the sink";
    EXPECT_TRUE(WaitUntil([&] { return FLog.EndCount() >= 1; }, 20000));
}

INSTANTIATE_TEST_SUITE_P(SpeechDispatcher, StoredServerVoice,
                         ::testing::Values(ServerAtStartCase{true, 1}, ServerAtStartCase{false, -1}),
                         [](const ::testing::TestParamInfo<ServerAtStartCase> &info) {
                             // Names the instances Up and Down instead of index numbers.
                             return std::string(info.param.ServerUp ? "Up" : "Down");
                         });

} // namespace
