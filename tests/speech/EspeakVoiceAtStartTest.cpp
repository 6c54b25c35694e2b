// The stored espeak-ng voice at start, on the real engines under
// scripts/test-services. espeak-ng's loading is held back, as on a slow
// machine, so that the settings are applied before its voices are read: the
// program must neither wait for them nor lose the voice or what is said
// meanwhile. A process loads espeak-ng once, so this is a program of its own.

#include "EventLog.h"
#include "SinkRecorder.h"
#include "SpeechTexts.h"
#include "platform/espeak/EspeakVoice.h"
#include "speech/ZkSpeech.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace SpeechTest;

const QString LocalGerman = QStringLiteral("eSpeak NG German (de)");

// Holds espeak-ng's loading thread until released; a minute at most, so
// that a failing test cannot hang the loading for ever.
class LoadingGate {
public:
    void Hold()
    {
        std::unique_lock lock(FMutex);
        FHeld = true;
        FChanged.notify_all();
        FChanged.wait_for(lock, std::chrono::minutes(1), [this] { return FReleased; });
    }
    bool WaitHeld()
    {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, std::chrono::seconds(10), [this] { return FHeld; });
    }
    void Release()
    {
        std::lock_guard lock(FMutex);
        FReleased = true;
        FChanged.notify_all();
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FHeld = false;
    bool FReleased = false;
};

// The loading thread outlives the test's objects.
LoadingGate gGate;

TEST(EspeakVoiceAtStart, IsAwaitedWithoutWaitingAndSpeaksOnceItsVoicesAreRead)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("SPEECHD_ADDRESS"))
        << "run the test under scripts/test-services, which starts speech-dispatcher and PulseAudio";
    SinkRecorder sink;
    const QString problem = sink.Start();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    EspeakVoice::SetBeforeLoading([] { gGate.Hold(); });

    EventLog log;
    TSpeech speech;
    speech.SetOnStartStream(log.Starts());
    speech.SetOnEndStream(log.Ends());
    int selections = 0;
    speech.SetOnAwaitedVoiceSelected([&selections] { ++selections; });

    TEinstellungen settings;
    settings.Stimme = LocalGerman;
    settings.Rate = 2;
    settings.Volume = 90;
    // Returns while espeak-ng is still held: had it waited for the voices,
    // it would have found the voice itself.
    SetStimme(speech, settings);
    ASSERT_TRUE(gGate.WaitHeld()) << "the stored voice did not start the loading of espeak-ng";
    EXPECT_EQ(speech.TokenNrIndex(), (TNrIndex{-1, -1}));
    EXPECT_EQ(speech.AwaitedVoice(), LocalGerman);
    EXPECT_EQ(settings.Stimme, LocalGerman) << "voices not read yet were taken for gone";
    EXPECT_TRUE(speech.Sapi5_4()->VoicesPending());
    EXPECT_TRUE(speech.Sapi5_4()->Tokens().isEmpty());

    // A learning mode starts meanwhile. With no voice in use it hands its
    // texts to the screen reader; the facade, asked anyway, says nothing
    // and reports nothing that could start a thinking time.
    speech.SetAwaitPaused(true);
    const double before = NowMs();
    speech.SpeakReplace(ShortText());
    ASSERT_TRUE(sink.WaitCovered(before + 500));
    EXPECT_LT(sink.LoudestBetween(before, before + 500), SinkRecorder::Loud);
    EXPECT_TRUE(log.Notes().empty());

    gGate.Release();
    ASSERT_TRUE(WaitUntil([&] { return speech.TokenNrIndex().Nr == 2; }, 20000))
        << "the stored voice was not taken when espeak-ng's voices came";
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(speech.TokenDescription(), LocalGerman);
    EXPECT_EQ(speech.Rate(), 2);
    EXPECT_EQ(speech.Volume(), 90);
    EXPECT_TRUE(speech.AwaitedVoice().isEmpty());
    EXPECT_GT(speech.Sapi5_4()->Tokens().size(), 50);

    // From now on the voice speaks what the mode says.
    const double asked = NowMs();
    speech.SpeakReplace(ShortText());
    EXPECT_TRUE(sink.WaitForSound(asked)) << "nothing audible at the sink";
    EXPECT_TRUE(WaitUntil([&] { return log.EndCount() >= 1; }, 20000));
    EXPECT_EQ(log.StartCount(), 1);
}

} // namespace
