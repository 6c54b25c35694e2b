// The in-process voice drops the silence espeak-ng puts before each text's
// first sound, and nothing else: what it writes to its playback stream is
// compared with what espeak-ng synthesised for the same text. Real espeak-ng
// and the PulseAudio server of scripts/test-services.

#include "SinkRecorder.h"
#include "platform/espeak/EspeakVoice.h"
#include "platform/espeak/EventFdWaitEvent.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using namespace SpeechTest;

const QString GermanVoice = QStringLiteral("eSpeak NG German (de)");

bool Audible(std::int16_t sample)
{
    return std::abs(sample) > EspeakVoice::LeadingSilenceLevel;
}

std::size_t FirstAudible(const std::vector<std::int16_t> &samples)
{
    return static_cast<std::size_t>(std::find_if(samples.begin(), samples.end(), Audible) - samples.begin());
}

// What the voice's observer saw, from any thread.
class Recording {
public:
    void Add(bool synthesised, const std::int16_t *samples, std::size_t count)
    {
        std::lock_guard guard(FMutex);
        std::vector<std::int16_t> &to = synthesised ? FSynthesised : FWritten;
        to.insert(to.end(), samples, samples + count);
    }
    void Clear()
    {
        std::lock_guard guard(FMutex);
        FSynthesised.clear();
        FWritten.clear();
    }
    std::vector<std::int16_t> Synthesised() const
    {
        std::lock_guard guard(FMutex);
        return FSynthesised;
    }
    std::vector<std::int16_t> Written() const
    {
        std::lock_guard guard(FMutex);
        return FWritten;
    }

private:
    mutable std::mutex FMutex;
    std::vector<std::int16_t> FSynthesised;
    std::vector<std::int16_t> FWritten;
};

// Once armed, holds the synthesis thread when the given piece of the next
// text comes, until the test lets it go on, so that the test can act in the
// middle of that text's synthesis.
class Gate {
public:
    void Arm(int piece)
    {
        std::lock_guard guard(FMutex);
        FPiecesToGo = piece;
        FSilentBefore = true;
        FHeld = false;
        FReleased = false;
    }
    // Synthesis thread.
    void Hold(bool pieceSilent)
    {
        std::unique_lock guard(FMutex);
        if (FPiecesToGo == 0)
            return;
        if (--FPiecesToGo > 0) {
            FSilentBefore = FSilentBefore && pieceSilent;
            return;
        }
        FHeld = true;
        FCv.notify_all();
        FCv.wait_for(guard, std::chrono::seconds(10), [this] { return FReleased; });
    }
    bool WaitHeld()
    {
        std::unique_lock guard(FMutex);
        return FCv.wait_for(guard, std::chrono::seconds(10), [this] { return FHeld; });
    }
    // Whether every piece before the held one was silence.
    bool SilentBefore() const
    {
        std::lock_guard guard(FMutex);
        return FSilentBefore;
    }
    void Release()
    {
        std::lock_guard guard(FMutex);
        FReleased = true;
        FCv.notify_all();
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FCv;
    int FPiecesToGo = 0;
    bool FSilentBefore = true;
    bool FHeld = false;
    bool FReleased = false;
};

class EspeakLeadingSilence : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString problem = FSink.Start();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        FVoice = std::make_unique<EspeakVoice>();
        ASSERT_TRUE(WaitForInProcessVoices(*FVoice)) << "espeak-ng never finished reading its voices";
        const std::optional<QList<LocalVoiceInfo>> voices = FVoice->CategoryVoices({});
        ASSERT_TRUE(voices) << "espeak-ng could not be loaded";
        const auto german = std::find_if(voices->begin(), voices->end(),
                                         [](const LocalVoiceInfo &v) { return v.Description == GermanVoice; });
        ASSERT_NE(german, voices->end()) << "espeak-ng lists no German voice; is espeak-ng-data installed?";
        ASSERT_TRUE(FVoice->SetVoice(*german));
        FVoice->ObserveSamples([this](bool synthesised, const std::int16_t *samples, std::size_t count) {
            FRecording.Add(synthesised, samples, count);
            if (synthesised)
                FGate.Hold(std::none_of(samples, samples + count, Audible));
        });
        FLeadIn = static_cast<std::size_t>(EspeakVoice::SampleRate()) * EspeakVoice::LeadInMs / 1000;
        ASSERT_GT(FLeadIn, 0u);
    }
    void TearDown() override
    {
        FGate.Release();
        FVoice.reset();
    }

    // Everything queued has been heard.
    bool WaitHeard(int deadlineMs = 10000)
    {
        const auto *event = dynamic_cast<EventFdWaitEvent *>(FVoice->SpeakCompleteEvent());
        if (!event)
            return false;
        pollfd fd{event->FileDescriptor(), POLLIN, 0};
        return poll(&fd, 1, deadlineMs) == 1;
    }

    // The stream got what espeak-ng synthesised, less only leading silence
    // short of the lead-in, and starts with the first sound at once.
    ::testing::AssertionResult WrittenIsSynthesisedWithoutLeadingSilence() const
    {
        const std::vector<std::int16_t> synthesised = FRecording.Synthesised();
        const std::vector<std::int16_t> written = FRecording.Written();
        const std::size_t firstSound = FirstAudible(synthesised);
        if (firstSound == synthesised.size())
            return ::testing::AssertionFailure() << "espeak-ng synthesised no sound";
        const std::size_t dropped = firstSound > FLeadIn ? firstSound - FLeadIn : 0;
        if (written.size() != synthesised.size() - dropped)
            return ::testing::AssertionFailure()
                   << written.size() << " samples written, " << synthesised.size() << " synthesised of which "
                   << firstSound << " were silence before the first sound";
        const auto differs = std::mismatch(written.begin(), written.end(), synthesised.begin() + dropped);
        if (differs.first != written.end())
            return ::testing::AssertionFailure() << "written sample " << differs.first - written.begin() << " is "
                                                 << *differs.first << ", synthesised " << *differs.second;
        if (FirstAudible(written) > FLeadIn)
            return ::testing::AssertionFailure() << "the first sound comes only at written sample "
                                                 << FirstAudible(written) << ", lead-in " << FLeadIn;
        return ::testing::AssertionSuccess();
    }

    SinkRecorder FSink;
    Recording FRecording;
    Gate FGate;
    std::unique_ptr<EspeakVoice> FVoice;
    std::size_t FLeadIn = 0;
};

TEST_F(EspeakLeadingSilence, EachTextStartsWithItsFirstSoundAndKeepsAllElse)
{
    // Words starting with a vowel, a plosive (silent closure first), a
    // fricative and a nasal; spelt letters as the key echo speaks them; a
    // pause inside a text, which must stay.
    // Slower rates lengthen the silence over several of espeak-ng's pieces;
    // at -1 and -5 the first sound of these words falls, with this
    // espeak-ng, within a lead-in of the start of a piece, so the lead-in
    // comes from the silent piece before.
    const struct {
        QString Text;
        int Rate;
    } cases[] = {
        {QStringLiteral("Apfel"), 0},
        {QStringLiteral("Ofen"), 0},
        {QStringLiteral("Kaffee"), 0},
        {QStringLiteral("Tisch"), 0},
        {QStringLiteral("Papier"), 0},
        {QStringLiteral("Sonne"), 0},
        {QStringLiteral("Fisch"), 0},
        {QStringLiteral("Maus"), 0},
        {QStringLiteral("Nase"), 0},
        {QStringLiteral("k"), 0},
        {QStringLiteral("a"), 0},
        {QStringLiteral("m"), 0},
        {QStringLiteral("Ja, gut. Und dann?"), 0},
        {QStringLiteral("Kaffee"), -1},
        {QStringLiteral("Papier"), -5},
        {QStringLiteral("Tisch"), -10},
    };
    for (const auto &[text, rate] : cases) {
        SCOPED_TRACE(text.toStdString() + " at rate " + std::to_string(rate));
        ASSERT_TRUE(FVoice->SetRate(rate));
        FRecording.Clear();
        ASSERT_TRUE(FVoice->Speak(text, SpeakAsync).has_value());
        ASSERT_TRUE(WaitHeard()) << "never heard to the end";
        EXPECT_TRUE(WrittenIsSynthesisedWithoutLeadingSilence());
    }
}

TEST_F(EspeakLeadingSilence, TextsWithoutAnySoundStillEnd)
{
    // espeak-ng synthesises a little silence for each of these.
    const QString texts[] = {QStringLiteral("."), QStringLiteral(" "), QStringLiteral("..."), QStringLiteral(", ,")};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        FRecording.Clear();
        ASSERT_TRUE(FVoice->Speak(text, SpeakAsync).has_value());
        ASSERT_TRUE(WaitHeard()) << "a silent text must still end";
        EXPECT_FALSE(FRecording.Synthesised().empty());
        EXPECT_EQ(FirstAudible(FRecording.Synthesised()), FRecording.Synthesised().size());
        EXPECT_TRUE(FRecording.Written().empty());
    }
    // Waiting for it, and queued in front of a word.
    EXPECT_TRUE(FVoice->Speak(QStringLiteral("."), 0).has_value());
    FRecording.Clear();
    const double asked = NowMs();
    ASSERT_TRUE(FVoice->Speak(QStringLiteral(" "), SpeakAsync).has_value());
    ASSERT_TRUE(FVoice->Speak(QStringLiteral("Kaffee"), SpeakAsync).has_value());
    ASSERT_TRUE(WaitHeard());
    EXPECT_TRUE(WrittenIsSynthesisedWithoutLeadingSilence());
    EXPECT_TRUE(FSink.WaitForSound(asked)) << "the word after the silent text was not heard";
}

TEST_F(EspeakLeadingSilence, ReplacingATextInItsLeadingSilence)
{
    // Replaced by a word, and by nothing (as a stop does).
    const QString replacements[] = {QStringLiteral("Maus"), QString()};
    for (const QString &replacement : replacements) {
        SCOPED_TRACE(replacement.toStdString());
        ASSERT_TRUE(WaitHeard());
        FRecording.Clear();
        // At the slowest rate the word's first piece is silence only: held
        // in the second, the text has its lead-in held back and nothing
        // written yet.
        ASSERT_TRUE(FVoice->SetRate(-10));
        FGate.Arm(2);
        ASSERT_TRUE(FVoice->Speak(QStringLiteral("Kaffee"), SpeakAsync).has_value());
        ASSERT_TRUE(FGate.WaitHeld());
        ASSERT_TRUE(FGate.SilentBefore()) << "espeak-ng no longer starts this word with a silent piece";
        EXPECT_TRUE(FRecording.Written().empty());
        // Only the replacement's samples from here on.
        FRecording.Clear();
        const double asked = NowMs();
        ASSERT_TRUE(FVoice->Speak(replacement, SpeakAsync | SpeakPurgeBeforeSpeak).has_value());
        FGate.Release();
        ASSERT_TRUE(WaitHeard()) << "never heard to the end";
        if (replacement.isEmpty()) {
            // Texts are synthesised in turn: once a silent one has been
            // heard, the replaced word is done with.
            ASSERT_TRUE(FVoice->Speak(QStringLiteral("."), 0).has_value());
            EXPECT_TRUE(FRecording.Written().empty()) << "the replaced word's silence or sound was written";
            continue;
        }
        EXPECT_TRUE(WrittenIsSynthesisedWithoutLeadingSilence());
        EXPECT_TRUE(FSink.WaitForSound(asked)) << "the replacing word was not heard";
    }
}

} // namespace
