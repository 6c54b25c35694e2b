// The facade on a speech-dispatcher that accepts but stops answering (a
// stand-in served by a thread of this test): the main thread holds the
// keyboard while it speaks, so no call may wait for such a daemon for long,
// and speech must come back once a daemon answers again.

#include "EventLog.h"
#include "SpeechdStandIn.h"
#include "platform/speechd/SpeechdVoice.h"
#include "platform/speechd/SpeechdVoiceList.h"
#include "speech/ZkSpeech.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using namespace SpeechTest;

// A safety bound, far above the voice's own limit: a call that waited for
// the daemon without one would not come back at all.
constexpr qint64 PromptMs = 1000;

const QString Text = QStringLiteral("Taste A");

struct Call {
    const char *Name;
    std::function<void(TSpeech &)> Run;
};

const Call Calls[] = {
    {"Speak", [](TSpeech &speech) { speech.Speak(Text, false); }},
    {"Speak with stop", [](TSpeech &speech) { speech.Speak(Text, true); }},
    {"SpeakReplace", [](TSpeech &speech) { speech.SpeakReplace(Text); }},
    {"Stop", [](TSpeech &speech) { speech.Stop(); }},
};

class SpeechdHungDaemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedAddress = qgetenv("SPEECHD_ADDRESS");
        ASSERT_TRUE(FDir.isValid());
        FStandIn = std::make_unique<SpeechdStandIn>(FDir.filePath(QStringLiteral("speechd.sock")).toStdString());
        ASSERT_TRUE(FStandIn->Listening());
        qputenv("SPEECHD_ADDRESS", FStandIn->Address());
        FSpeech = std::make_unique<TSpeech>();
        FSpeech->SetOnStartStream(FLog.Starts());
        FSpeech->SetOnEndStream(FLog.Ends());
        ASSERT_TRUE(WaitForServerVoices(*FSpeech->Sapi5_1())) << "the stand-in lists no voice";
        const TNrIndex found =
            FSpeech->FindDescriptionInTokensNrIndex(QString::fromUtf8(SpeechdStandIn::VoiceDescription));
        ASSERT_EQ(found.Nr, 1) << "the stand-in's voice is not listed";
        FSpeech->SetTokenNrIndex(found);
        ASSERT_EQ(FSpeech->TokenDescription(), QString::fromUtf8(SpeechdStandIn::VoiceDescription));
    }

    void TearDown() override
    {
        FSpeech.reset();
        FStandIn.reset();
        qputenv("SPEECHD_ADDRESS", FSavedAddress);
        if (FSlowestMs >= 0)
            std::cout << "slowest call on the hung daemon: " << FSlowestMs << " ms" << std::endl;
        if (FSlowestLeftAloneMs >= 0)
            std::cout << "slowest call while it was left alone: " << FSlowestLeftAloneMs << " ms" << std::endl;
    }

    qint64 Timed(const std::function<void(TSpeech &)> &run)
    {
        QElapsedTimer timer;
        timer.start();
        run(*FSpeech);
        const qint64 ms = timer.elapsed();
        FSlowestMs = std::max(FSlowestMs, ms);
        return ms;
    }

    // One text, spoken from start to end by whichever daemon answers.
    ::testing::AssertionResult SpeechWorks()
    {
        FLog.Clear();
        FSpeech->SpeakReplace(Text);
        if (!WaitUntil([this] { return FLog.EndCount() > 0; }, 20000))
            return ::testing::AssertionFailure() << "no end of the text";
        const std::vector<EventLog::Note> starts = FLog.StartNotes();
        const std::vector<EventLog::Note> ends = FLog.EndNotes();
        if (starts.empty() || starts.front().StreamNumber <= 0 ||
            ends.front().StreamNumber != starts.front().StreamNumber)
            return ::testing::AssertionFailure() << "start and end do not belong to one stream";
        return ::testing::AssertionSuccess();
    }

    QByteArray FSavedAddress;
    QTemporaryDir FDir;
    std::unique_ptr<SpeechdStandIn> FStandIn;
    EventLog FLog;
    std::unique_ptr<TSpeech> FSpeech;
    qint64 FSlowestMs = -1;
    qint64 FSlowestLeftAloneMs = -1;
};

// Where the daemon stops answering: at the text itself, or at the purge that
// comes before it (SpeakReplace and Stop).
struct HangPoint {
    const char *Command;
    Call Trigger;
};

TEST_F(SpeechdHungDaemon, CallsReturnPromptlyTheDaemonIsLeftAloneAndSpeechComesBack)
{
    const HangPoint points[] = {
        {"SPEAK", Calls[0]},
        {"CANCEL", Calls[2]},
        {"CANCEL", Calls[3]},
    };
    for (const HangPoint &point : points) {
        SCOPED_TRACE(std::string("hangs at ") + point.Command + " during " + point.Trigger.Name);
        ASSERT_TRUE(SpeechWorks());
        FLog.Clear();
        FStandIn->HangAt(point.Command);
        EXPECT_LT(Timed(point.Trigger.Run), PromptMs);
        ASSERT_TRUE(FStandIn->Hung()) << "the call never reached the daemon";

        // Left alone: no call tries the daemon again for a while.
        const int connections = FStandIn->Connections();
        for (const Call &call : Calls) {
            SCOPED_TRACE(call.Name);
            const qint64 ms = Timed(call.Run);
            FSlowestLeftAloneMs = std::max(FSlowestLeftAloneMs, ms);
            EXPECT_LT(ms, PromptMs);
        }
        EXPECT_EQ(FStandIn->Connections(), connections) << "the hung daemon was not left alone";

        // After the pause the daemon is tried again; still hung, that costs
        // one bounded wait and another pause.
        RunEventsFor(SpeechdVoice::RestMs + 300);
        EXPECT_LT(Timed(Calls[0].Run), PromptMs);
        EXPECT_EQ(FStandIn->Connections(), connections + 1) << "the daemon was not tried again after the pause";
        EXPECT_LT(Timed(Calls[0].Run), PromptMs);
        EXPECT_EQ(FStandIn->Connections(), connections + 1);
        EXPECT_EQ(FLog.EndCount(), 0) << "nothing was spoken, so nothing can have ended";

        FStandIn->Release();
        RunEventsFor(SpeechdVoice::RestMs + 300);
        EXPECT_TRUE(SpeechWorks()) << "speech did not come back once the daemon answered";
    }
}

TEST_F(SpeechdHungDaemon, SpeechComesBackFromAnotherDaemonAtTheAddress)
{
    ASSERT_FALSE(FSavedAddress.isEmpty())
        << "SPEECHD_ADDRESS is not set: run the tests under scripts/test-services, which starts speech-dispatcher";
    FStandIn->HangAt("SPEAK");
    EXPECT_LT(Timed(Calls[2].Run), PromptMs);
    ASSERT_TRUE(FStandIn->Hung());
    // The real daemon takes over the address while the stand-in stays hung.
    qputenv("SPEECHD_ADDRESS", FSavedAddress);
    RunEventsFor(SpeechdVoice::RestMs + 300);
    EXPECT_TRUE(SpeechWorks()) << "the real daemon's speech did not come through";
    EXPECT_EQ(FSpeech->TokenDescription(), QString::fromUtf8(SpeechdStandIn::VoiceDescription));
}

TEST_F(SpeechdHungDaemon, ReleasingTheVoiceWhileTheDaemonHangsIsPrompt)
{
    FStandIn->HangAt("CANCEL");
    // Destroying the voice cancels its speech first.
    EXPECT_LT(Timed([this](TSpeech &) { FSpeech.reset(); }), PromptMs);
    EXPECT_TRUE(FStandIn->Hung());
}

// The voice list is fetched behind the calls: a daemon that takes long over
// it (or never answers) must not hold up the main thread, and a stored voice
// is selected as soon as the list comes.
TEST_F(SpeechdHungDaemon, ALateVoiceListHoldsNothingUpAndBringsTheStoredVoice)
{
    // A daemon of its own at a new address: its list is not known yet.
    SpeechdStandIn slow(FDir.filePath(QStringLiteral("slow.sock")).toStdString());
    ASSERT_TRUE(slow.Listening());
    qputenv("SPEECHD_ADDRESS", slow.Address());
    // As speech-dispatcher does while it puts a long list together, it
    // answers nobody meanwhile: a call on the voice's own connection then
    // would run out of time and leave the daemon alone for seconds.
    slow.HangAt("LIST SYNTHESIS_VOICES");

    TSpeech speech;
    TEinstellungen settings;
    settings.Stimme = QString::fromUtf8(SpeechdStandIn::VoiceDescription);
    QElapsedTimer sinceStart;
    sinceStart.start();
    SetStimme(speech, settings);
    EXPECT_LT(sinceStart.elapsed(), PromptMs);
    ASSERT_TRUE(WaitUntil([&] { return slow.Hung(); }, 5000)) << "the list was never asked for";
    EXPECT_EQ(speech.TokenNrIndex().Nr, -1);
    EXPECT_EQ(speech.AwaitedVoice(), settings.Stimme) << "a voice not listed yet was taken for gone";
    EXPECT_EQ(settings.Stimme, QString::fromUtf8(SpeechdStandIn::VoiceDescription));

    QElapsedTimer whileHung;
    whileHung.start();
    EXPECT_TRUE(speech.Sapi5_1()->Tokens().isEmpty()) << "voices listed that the daemon never sent";
    EXPECT_LT(whileHung.elapsed(), PromptMs) << "listing voices waited for the hung list";

    slow.Release();
    // Found through the list's arrival, before the retry timer would look.
    ASSERT_TRUE(WaitUntil([&] { return speech.TokenNrIndex().Nr == 1; }, TSpeech::AwaitRetryMs - 500))
        << "the stored voice was not selected when the list came";
    EXPECT_LT(sinceStart.elapsed(), TSpeech::AwaitRetryMs);
    EXPECT_EQ(speech.TokenDescription(), QString::fromUtf8(SpeechdStandIn::VoiceDescription));
    EXPECT_TRUE(speech.AwaitedVoice().isEmpty());

    // Every voice object of the process shares the list: another facade
    // (the voice dialog has one of its own) lists at once, without a fetch.
    const int fetches = SpeechdVoiceList::Instance().Fetches();
    TSpeech another;
    EXPECT_TRUE(another.Tokens().contains(QString::fromUtf8(SpeechdStandIn::VoiceDescription)));
    EXPECT_EQ(SpeechdVoiceList::Instance().Fetches(), fetches);
}

} // namespace
