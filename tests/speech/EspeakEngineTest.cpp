// Engine 2 on the real in-process voice: espeak-ng speaking through the
// PulseAudio server of scripts/test-services, heard at its null sink.

#include "EventLog.h"
#include "SinkRecorder.h"
#include "SpeechTexts.h"
#include "speech/Sapi5_4.h"

#include <gtest/gtest.h>

namespace {

using namespace SpeechTest;

// Matched against the engine's token descriptions. SetUp fails if espeak-ng reports no voice with
// exactly this text.
const QString GermanVoice = QStringLiteral("eSpeak NG German (de)");

class EspeakEngine : public ::testing::Test {
protected:
    // The sink is recording before the engine exists, so the first sound is captured. The
    // callbacks are set before any Speak. Voices must finish loading before an index can be looked
    // up.
    void SetUp() override
    {
        const QString problem = FSink.Start();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        FEngine = std::make_unique<TSapi5_4>();
        FEngine->SetOnStartStream(FLog.Starts());
        FEngine->SetOnEndStream(FLog.Ends());
        ASSERT_TRUE(WaitForInProcessVoices(*FEngine)) << "espeak-ng never finished reading its voices";
        const int index = FEngine->FindDescriptionInTokensIndex(GermanVoice);
        ASSERT_GE(index, 0) << "espeak-ng lists no German voice; is espeak-ng-data installed?";
        FEngine->SetTokenIndex(index);
        ASSERT_EQ(FEngine->TokenDescription(), GermanVoice);
    }
    void TearDown() override
    {
        // The engine is destroyed first so that its wait threads have a chance to end. Any one
        // still alive afterwards is counted as left behind.
        FEngine.reset();
        EXPECT_EQ(TSapiSpeakWaitThread::LiveCount(), 0);
    }

    bool WaitForEnds(int count, int deadlineMs = 20000)
    {
        // The sink is polled on every check, so the recording keeps up with time while the loop
        // waits for end notes.
        return WaitUntil([&] { return FSink.Poll(), FLog.EndCount() >= count; }, deadlineMs);
    }

    // Nothing loud from the margin after a cut-off on, over a span in which
    // the cut text would have gone on.
    ::testing::AssertionResult SilentAfter(double cutMs)
    {
        // The margin allows for audio still in flight at the cut. Only the span after it must be
        // quiet.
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
    std::unique_ptr<TSapi5_4> FEngine;
};

// The case-insensitive check matches the sorting check below it, and the upper-case lookup shows
// that descriptions are found regardless of case.
TEST_F(EspeakEngine, ListsEspeakVoicesSortedWithReadableDescriptions)
{
    const QStringList voices = FEngine->Tokens();
    EXPECT_GT(voices.size(), 50);
    EXPECT_TRUE(voices.contains(QStringLiteral("eSpeak NG French (France) (fr-fr)")));
    for (qsizetype i = 1; i < voices.size(); ++i)
        EXPECT_LE(QString::compare(voices[i - 1], voices[i], Qt::CaseInsensitive), 0) << voices[i].toStdString();
    EXPECT_EQ(voices.at(FEngine->TokenIndex()), GermanVoice);
    EXPECT_EQ(FEngine->FindDescriptionInTokensIndex(GermanVoice.toUpper()), FEngine->TokenIndex());
}

TEST_F(EspeakEngine, SpeechIsHeardAndEndsOnlyOnceItHasBeenHeard)
{
    const double asked = NowMs();
    const int streamNo = FEngine->Speak(ShortText(), SpeakAsync);
    EXPECT_GT(streamNo, 0);
    ASSERT_EQ(FLog.StartCount(), 1);
    // The start note carries stream number 0, while the end note carries the number Speak
    // returned.
    EXPECT_EQ(FLog.StartNotes().front().StreamNumber, 0);

    const std::optional<double> heard = FSink.WaitForSound(asked);
    ASSERT_TRUE(heard) << "nothing audible at the sink";
    ASSERT_TRUE(WaitForEnds(1));
    const EventLog::Note end = FLog.EndNotes().front();
    EXPECT_EQ(end.StreamNumber, streamNo);
    // An end that comes after playback has no sender, while an end raised by Stop names the
    // engine.
    EXPECT_EQ(end.Sender, nullptr);
    EXPECT_TRUE(FLog.AllOnMainThread());

    ASSERT_TRUE(FSink.WaitCovered(end.AtMs + 1000));
    const std::optional<double> lastLoud = FSink.LastLoudBetween(asked, end.AtMs + 1000);
    ASSERT_TRUE(lastLoud);
    // Synthesis is over within milliseconds; the end must wait for the
    // sound (the sentence lasts more than a second).
    EXPECT_GT(*lastLoud - *heard, 800.0);
    // The 100 ms allows for timing jitter between the event log and the recording.
    EXPECT_GE(end.AtMs, *lastLoud - 100.0) << "end reported before the text was heard to the end";
    RunEventsFor(300);
    // Waiting further catches a second end for the same request.
    EXPECT_EQ(FLog.EndCount(), 1);
}

TEST_F(EspeakEngine, TwoAsynchronousRequestsGiveTwoStartsAndOneEndForTheSecond)
{
    const double asked = NowMs();
    FEngine->Speak(ShortText(), SpeakAsync);
    const int second = FEngine->Speak(QStringLiteral("Und die Eingabetaste."), SpeakAsync);
    // Both starts are recorded by the time the second Speak returns. Only the last queued request
    // reports an end.
    EXPECT_EQ(FLog.StartCount(), 2);
    ASSERT_TRUE(WaitForEnds(1));
    RunEventsFor(1000);
    ASSERT_EQ(FLog.EndCount(), 1);
    EXPECT_EQ(FLog.EndNotes().front().StreamNumber, second);
    // Both texts were heard before the end: more than their first second.
    const std::optional<double> heard = FSink.FirstLoudAfter(asked);
    ASSERT_TRUE(heard);
    EXPECT_GT(FLog.EndNotes().front().AtMs - *heard, 1500.0);
}

TEST_F(EspeakEngine, PurgeWhileSpeakingSilencesTheOldTextAndEndsOnlyTheNew)
{
    const double asked = NowMs();
    FEngine->Speak(LongText(), SpeakAsync);
    ASSERT_TRUE(FSink.WaitForSound(asked));
    // Lets the long text play for a while, so the purge cuts speech that is actually sounding.
    RunEventsFor(500);
    const int replacement = FEngine->Speak(QStringLiteral("Neu."), SpeakAsync | SpeakPurgeBeforeSpeak);
    EXPECT_EQ(FLog.StartCount(), 2);
    ASSERT_TRUE(WaitForEnds(1));
    const EventLog::Note end = FLog.EndNotes().front();
    EXPECT_EQ(end.StreamNumber, replacement);
    EXPECT_TRUE(SilentAfter(end.AtMs));
    EXPECT_EQ(FLog.EndCount(), 1);
}

TEST_F(EspeakEngine, StopEndsAtOnceAndSilences)
{
    const double asked = NowMs();
    FEngine->Speak(LongText(), SpeakAsync);
    ASSERT_TRUE(FSink.WaitForSound(asked));
    RunEventsFor(500);
    const double stopped = NowMs();
    FEngine->Stop();
    // Checked right away, without running events, so the end must have been raised inside Stop
    // itself.
    ASSERT_EQ(FLog.EndCount(), 1) << "raised inside Stop";
    EXPECT_EQ(FLog.EndNotes().front().Sender, FEngine.get());
    EXPECT_TRUE(SilentAfter(stopped));
    RunEventsFor(500);
    EXPECT_EQ(FLog.EndCount(), 1) << "the stopped request must not end again";
}

TEST_F(EspeakEngine, DestroyingWhileSpeakingSilencesAndNotifiesNobody)
{
    const double asked = NowMs();
    FEngine->Speak(LongText(), SpeakAsync);
    FEngine->Speak(ShortText(), SpeakAsync);
    ASSERT_TRUE(FSink.WaitForSound(asked));
    // Clearing the log first means any note left afterwards came from destroying the engine.
    FLog.Clear();
    const double destroyed = NowMs();
    FEngine.reset();
    EXPECT_EQ(TSapiSpeakWaitThread::LiveCount(), 0);
    EXPECT_TRUE(SilentAfter(destroyed));
    EXPECT_TRUE(FLog.Notes().empty());
}

TEST_F(EspeakEngine, SynchronousSpeakReturnsWhenHeardAndEndsOnlyForText)
{
    // Empty text still returns a stream number but never reports an end.
    EXPECT_GT(FEngine->Speak(QString(), 0), 0);
    EXPECT_EQ(FLog.EndCount(), 0);

    const double asked = NowMs();
    FEngine->Speak(ShortText(), 0);
    const double returned = NowMs();
    ASSERT_EQ(FLog.EndCount(), 1);
    // A synchronous request reports an end but no start.
    EXPECT_EQ(FLog.StartCount(), 0);
    ASSERT_TRUE(FSink.WaitCovered(returned + 1000));
    const std::optional<double> lastLoud = FSink.LastLoudBetween(asked, returned + 1000);
    ASSERT_TRUE(lastLoud) << "nothing audible at the sink";
    EXPECT_GE(returned, *lastLoud - 100.0);
    RunEventsFor(300);
    EXPECT_EQ(FLog.EndCount(), 1);
}

TEST_F(EspeakEngine, VolumeZeroIsSilentAndStillEnds)
{
    FEngine->SetVolume(0);
    EXPECT_EQ(FEngine->GetVolume(), 0);
    const double asked = NowMs();
    FEngine->Speak(ShortText(), SpeakAsync);
    ASSERT_TRUE(WaitForEnds(1));
    ASSERT_TRUE(FSink.WaitCovered(NowMs()));
    // Volume 0 must still end normally, with nothing reaching the sink above the loudness
    // threshold.
    EXPECT_LT(FSink.LoudestBetween(asked, NowMs()), SinkRecorder::Loud);
}

TEST_F(EspeakEngine, TheSlowestRateSpeaksFarLongerThanTheFastest)
{
    const auto spokenFor = [&](int rate) {
        FEngine->SetRate(rate);
        FLog.Clear();
        const double asked = NowMs();
        FEngine->Speak(ShortText(), SpeakAsync);
        EXPECT_TRUE(WaitForEnds(1));
        FSink.WaitCovered(NowMs());
        const std::optional<double> first = FSink.FirstLoudAfter(asked);
        const std::optional<double> last = FSink.LastLoudBetween(asked, NowMs());
        // Returns 0 if nothing was heard, so the assertion on fast below catches a silent run
        // instead of letting the ratio pass.
        return first && last ? *last - *first : 0.0;
    };
    const double slow = spokenFor(-10);
    const double fast = spokenFor(10);
    // The rate last set is read back, so -10 and 10 both lie inside the range the engine accepts.
    EXPECT_EQ(FEngine->GetRate(), 10);
    ASSERT_GT(fast, 0.0);
    // 80 against 450 words per minute.
    EXPECT_GT(slow, 3 * fast) << "slow " << slow << " ms, fast " << fast << " ms";
}

} // namespace
