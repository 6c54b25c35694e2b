// The in-process voice with no sound server reachable (the test points
// PULSE_SERVER nowhere): it still lists voices and still tells when a text
// is done, so that the trainer's thinking time keeps working.

#include "EventLog.h"
#include "SinkRecorder.h"
#include "SpeechTexts.h"
#include "speech/Sapi5_4.h"

#include <gtest/gtest.h>

namespace {

using namespace SpeechTest;

TEST(EspeakWithoutSoundServer, StillListsVoicesAndEndsEveryRequest)
{
    ASSERT_TRUE(qEnvironmentVariable("PULSE_SERVER").contains(QStringLiteral("nonexistent")));
    EventLog log;
    {
        TSapi5_4 engine;
        engine.SetOnStartStream(log.Starts());
        engine.SetOnEndStream(log.Ends());
        ASSERT_TRUE(WaitForInProcessVoices(engine));
        const int index = engine.FindDescriptionInTokensIndex(QStringLiteral("eSpeak NG German (de)"));
        ASSERT_GE(index, 0);
        engine.SetTokenIndex(index);

        const int streamNo = engine.Speak(ShortText(), SpeakAsync);
        EXPECT_GT(streamNo, 0);
        ASSERT_TRUE(WaitUntil([&] { return log.EndCount() == 1; }, 10000));
        EXPECT_EQ(log.EndNotes().front().StreamNumber, streamNo);

        engine.Speak(LongText(), SpeakAsync);
        engine.Stop();
        EXPECT_EQ(log.EndCount(), 2);
        EXPECT_EQ(engine.Speak(ShortText(), 0), streamNo + 3);
        EXPECT_EQ(log.EndCount(), 3);
    }
    RunEventsFor(200);
    EXPECT_EQ(log.EndCount(), 3);
    EXPECT_EQ(TSapiSpeakWaitThread::LiveCount(), 0);
}

} // namespace
