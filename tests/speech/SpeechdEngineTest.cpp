// Engine 1 on the real speech-dispatcher of scripts/test-services (espeak-ng
// module, German, PulseAudio), heard at the null sink.

#include "EventLog.h"
#include "SinkRecorder.h"
#include "SpeechTexts.h"
#include "platform/speechd/SpeechdProtectedClients.h"
#include "speech/Sapi5_1.h"

#include <gtest/gtest.h>

namespace {

using namespace SpeechTest;

const QString GermanVoice = QStringLiteral("German (de, espeak-ng)");

class SpeechdEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SPEECHD_ADDRESS"))
            << "SPEECHD_ADDRESS is not set: run the tests under scripts/test-services, which starts speech-dispatcher";
        const QString problem = FSink.Start();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        FEngine = std::make_unique<TSapi5_1>();
        FEngine->SetOnStartStream(FLog.Starts());
        FEngine->SetOnEndStream(FLog.Ends());
        ASSERT_TRUE(WaitForServerVoices(*FEngine)) << "speech-dispatcher lists no voice (is it running?)";
        const int index = FEngine->FindDescriptionInTokensIndex(GermanVoice);
        ASSERT_GE(index, 0) << "speech-dispatcher lists no German espeak-ng voice (is it running?)";
        FEngine->SetTokenIndex(index);
        ASSERT_EQ(FEngine->TokenDescription(), GermanVoice);
    }

    bool WaitForNotes(std::size_t count, int deadlineMs = 20000)
    {
        return WaitUntil([&] { return FSink.Poll(), FLog.Notes().size() >= count; }, deadlineMs);
    }

    ::testing::AssertionResult SilentAfter(double cutMs)
    {
        const double from = cutMs + CutOffMarginMs;
        if (!FSink.WaitCovered(from + SilenceSpanMs))
            return ::testing::AssertionFailure() << "the recording stalled";
        const double loudest = FSink.LoudestBetween(from, from + SilenceSpanMs);
        if (loudest >= SinkRecorder::Loud)
            return ::testing::AssertionFailure() << "still sounding after the cut-off (RMS " << loudest << ")";
        return ::testing::AssertionSuccess();
    }

    SinkRecorder FSink;
    EventLog FLog;
    std::unique_ptr<TSapi5_1> FEngine;
};

TEST_F(SpeechdEngine, ListsTheVoicesOfEveryModuleWithVoiceLanguageAndModule)
{
    const QStringList voices = FEngine->Tokens();
    // The espeak-ng module lists every voice with every variant.
    EXPECT_GT(voices.size(), 1000);
    for (const QString &voice : voices)
        ASSERT_TRUE(voice.endsWith(QStringLiteral(", espeak-ng)"))) << voice.toStdString();
    EXPECT_TRUE(voices.contains(QStringLiteral("German+Annie (de, espeak-ng)")));
    for (qsizetype i = 1; i < voices.size(); ++i)
        ASSERT_LE(QString::compare(voices[i - 1], voices[i], Qt::CaseInsensitive), 0) << voices[i].toStdString();
    EXPECT_EQ(voices.at(FEngine->TokenIndex()), GermanVoice);
}

TEST_F(SpeechdEngine, SpeechIsHeardBetweenStartAndEndOfItsStream)
{
    const double asked = NowMs();
    const int streamNo = FEngine->Speak(ShortText(), SpeakAsync);
    ASSERT_GT(streamNo, 0);
    EXPECT_TRUE(FLog.Notes().empty()) << "the server's events come later, through the event loop";
    ASSERT_TRUE(WaitForNotes(2));
    const EventLog::Note start = FLog.Notes()[0];
    const EventLog::Note end = FLog.Notes()[1];
    EXPECT_TRUE(start.Start);
    EXPECT_FALSE(end.Start);
    EXPECT_EQ(start.StreamNumber, streamNo);
    EXPECT_EQ(end.StreamNumber, streamNo);
    EXPECT_NE(start.Sender, nullptr);
    EXPECT_NE(start.Sender, FEngine.get());
    EXPECT_EQ(end.Sender, start.Sender);
    EXPECT_TRUE(FLog.AllOnMainThread());

    ASSERT_TRUE(FSink.WaitCovered(end.AtMs + 500));
    const std::optional<double> heard = FSink.FirstLoudAfter(asked);
    ASSERT_TRUE(heard) << "nothing audible at the sink";
    EXPECT_GT(end.AtMs - *heard, 800.0) << "the end came before the sentence could be heard";
}

TEST_F(SpeechdEngine, TwoRequestsAreSpokenOneAfterTheOtherWithTheirOwnNumbers)
{
    const int first = FEngine->Speak(ShortText(), SpeakAsync);
    const int second = FEngine->Speak(QStringLiteral("Und die Eingabetaste."), SpeakAsync);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    ASSERT_TRUE(WaitForNotes(4));
    RunEventsFor(500);
    ASSERT_EQ(FLog.Notes().size(), 4u);
    const std::vector<std::pair<bool, int>> expected{{true, first}, {false, first}, {true, second}, {false, second}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(FLog.Notes()[i].Start, expected[i].first) << i;
        EXPECT_EQ(FLog.Notes()[i].StreamNumber, expected[i].second) << i;
    }
}

TEST_F(SpeechdEngine, StopSilencesAndTheStoppedTextNeverEnds)
{
    const double asked = NowMs();
    const int streamNo = FEngine->Speak(LongText(), SpeakAsync);
    ASSERT_TRUE(FSink.WaitForSound(asked));
    ASSERT_TRUE(WaitForNotes(1));
    const double stopped = NowMs();
    FEngine->Stop();
    EXPECT_EQ(FLog.EndCount(), 0) << "Stop raises nothing itself";
    EXPECT_TRUE(SilentAfter(stopped));
    RunEventsFor(300);
    EXPECT_EQ(FLog.EndCount(), 0);
    EXPECT_EQ(FLog.StartNotes().front().StreamNumber, streamNo);
}

TEST_F(SpeechdEngine, ReplacingSilencesTheOldTextAndEndsOnlyTheNew)
{
    const double asked = NowMs();
    FEngine->Speak(LongText(), SpeakAsync);
    ASSERT_TRUE(FSink.WaitForSound(asked));
    // The facade's replace on this engine: stop, then speak.
    FEngine->Stop();
    const int replacement = FEngine->Speak(QStringLiteral("Neu."), SpeakAsync);
    ASSERT_TRUE(WaitUntil([&] { return FSink.Poll(), FLog.EndCount() >= 1; }, 20000));
    const EventLog::Note end = FLog.EndNotes().front();
    EXPECT_EQ(end.StreamNumber, replacement);
    EXPECT_TRUE(SilentAfter(end.AtMs));
    EXPECT_EQ(FLog.EndCount(), 1);
}

TEST_F(SpeechdEngine, DestroyingWhileSpeakingSilencesAndNotifiesNobody)
{
    const double asked = NowMs();
    FEngine->Speak(LongText(), SpeakAsync);
    ASSERT_TRUE(FSink.WaitForSound(asked));
    FLog.Clear();
    const double destroyed = NowMs();
    FEngine.reset();
    EXPECT_TRUE(SilentAfter(destroyed));
    EXPECT_TRUE(FLog.Notes().empty());
}

TEST_F(SpeechdEngine, SynchronousSpeakReturnsOnceTheTextEnded)
{
    EXPECT_EQ(FEngine->Speak(QString(), 0), 0);
    const int streamNo = FEngine->Speak(ShortText(), 0);
    ASSERT_GT(streamNo, 0);
    // The end was already in by the time Speak returned; it is delivered
    // through the event loop right away.
    ASSERT_TRUE(WaitForNotes(2, 1000));
    EXPECT_EQ(FLog.EndNotes().front().StreamNumber, streamNo);
}

TEST_F(SpeechdEngine, ItsConnectionIsSparedWhileItExists)
{
    // The screen reader silence cancels every other client.
    EXPECT_EQ(SpeechdProtectedClients::All().size(), 1);
    FEngine.reset();
    EXPECT_TRUE(SpeechdProtectedClients::All().isEmpty());
}

TEST(SpeechdWithoutServer, HasNoVoicesAndRaisesNoError)
{
    const QByteArray saved = qgetenv("SPEECHD_ADDRESS");
    qputenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/tastavox/speechd.sock");
    EventLog log;
    {
        TSapi5_1 engine;
        engine.SetOnStartStream(log.Starts());
        engine.SetOnEndStream(log.Ends());
        EXPECT_TRUE(engine.Tokens().isEmpty());
        EXPECT_EQ(engine.TokenIndex(), -1);
        EXPECT_TRUE(engine.TokenDescription().isEmpty());
        EXPECT_EQ(engine.FindDescriptionInTokensIndex(GermanVoice), -1);
        engine.SetTokenIndex(0);
        engine.SetRate(5);
        EXPECT_EQ(engine.GetRate(), 0);
        EXPECT_EQ(engine.GetVolume(), 0);
        EXPECT_EQ(engine.Speak(ShortText(), SpeakAsync), 0);
        engine.Stop();
        RunEventsFor(200);
    }
    qputenv("SPEECHD_ADDRESS", saved);
    EXPECT_TRUE(log.Notes().empty());
}

} // namespace
