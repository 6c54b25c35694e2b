// The engines' and the facade's own rules, over recording voice objects: which
// notifications a sequence of requests raises, which voice a description
// finds, what reaches the voice object. The real voices are tested against
// the real services in the e2e tests.

#include "EventLog.h"
#include "FakeVoices.h"
#include "speech/ZkSpeech.h"

#include <gtest/gtest.h>

namespace {

using namespace SpeechTest;

// --- Description comparison ----------------------------------------------

struct EqualCase {
    // A and B are the two descriptions; Equal is the expected result in both argument orders.
    const char16_t *A;
    const char16_t *B;
    bool Equal;
};

class DescriptionComparison : public ::testing::TestWithParam<EqualCase> {};

TEST_P(DescriptionComparison, IgnoresLetterCaseOnly)
{
    const EqualCase &c = GetParam();
    // Each pair is checked both ways, so an asymmetric comparison would fail one of the two.
    EXPECT_EQ(DescriptionsEqual(QString::fromUtf16(c.A), QString::fromUtf16(c.B)), c.Equal);
    EXPECT_EQ(DescriptionsEqual(QString::fromUtf16(c.B), QString::fromUtf16(c.A)), c.Equal);
}

INSTANTIATE_TEST_SUITE_P(Cases, DescriptionComparison,
                         ::testing::Values(EqualCase{u"German (de, espeak-ng)", u"german (DE, ESPEAK-NG)", true},
                                           EqualCase{u"", u"", true},
                                           // Beyond A-Z the platform's lower-case mapping applies.
                                           EqualCase{u"ÄRGER Ömer", u"ärger ömer", true},
                                           EqualCase{u"ΑΘΗΝΑ", u"αθηνα", true},
                                           // Only A-Z move by 32: "[" and "{", "@" and "`" differ.
                                           EqualCase{u"a[b", u"a{b", false}, EqualCase{u"@", u"`", false},
                                           EqualCase{u"Anna", u"Anna ", false}, EqualCase{u"Anna", u"Anne", false},
                                           // "ß" lowers to itself; no folding to "ss".
                                           EqualCase{u"Straße", u"STRASSE", false}));

TEST(TokenList, SortsCaseInsensitivelyAndKeepsListedOrderOfCaseTwins)
{
    // Add takes a description and its position in the engine's voice list; after Sort,
    // At(row).TokenPos maps a sorted row back to that position.
    TTokenList list;
    list.Add(QStringLiteral("beta"), 0);
    list.Add(QStringLiteral("ANNA"), 1);
    list.Add(QStringLiteral("Alpha"), 2);
    list.Add(QStringLiteral("anna"), 3);
    // ANNA and anna compare equal when case is ignored, so their listed order decides: ANNA, added
    // at 1, stays before anna, added at 3.
    list.Sort();
    EXPECT_EQ(list.Strings(), QStringList({QStringLiteral("Alpha"), QStringLiteral("ANNA"), QStringLiteral("anna"),
                                           QStringLiteral("beta")}));
    EXPECT_EQ(list.At(1).TokenPos, 1);
    EXPECT_EQ(list.At(2).TokenPos, 3);
    // The lookup answers with the first case twin in sorted order, row 1, whatever the case of the
    // query.
    EXPECT_EQ(list.IndexOfDescription(QStringLiteral("Anna")), 1);
    // An empty description matches nothing, not even an empty entry.
    EXPECT_EQ(list.IndexOfDescription(QString()), -1);
    EXPECT_EQ(list.IndexOfDescription(QStringLiteral("gamma")), -1);
}

// --- Engine 2: one completion event turned into end notifications -----------

QList<LocalVoiceInfo> ThreeLocalVoices()
{
    // Listed out of order and with one lower-case name; sorted ignoring case they read anna,
    // Bernd, Cecilia, with ids a, b, c.
    return {LocalVoice(QStringLiteral("c"), QStringLiteral("Cecilia")),
            LocalVoice(QStringLiteral("a"), QStringLiteral("anna")),
            LocalVoice(QStringLiteral("b"), QStringLiteral("Bernd"))};
}

// TSapi5_4 owns the voice object that its factory makes; the fixture keeps a raw pointer to the
// fake so tests can drive it with FinishSpeaking and inspect it.
class CompletionEngine : public ::testing::Test {
protected:
    // Create can run again after FEngine.reset() with other voices, as the case-twin test does.
    void Create(QList<LocalVoiceInfo> voices = ThreeLocalVoices())
    {
        // voices is captured by value because the factory runs later, when the engine first needs
        // its voice object.
        FEngine = std::make_unique<TSapi5_4>([this, voices] {
            auto voice = std::make_unique<FakeCompletionVoice>(voices, FJournal);
            FVoice = voice.get();
            return voice;
        });
        FEngine->SetOnStartStream(FLog.Starts());
        FEngine->SetOnEndStream(FLog.Ends());
        // The engine makes its voice object only on first use; calling Tokens here sets FVoice
        // before any test body runs.
        FEngine->Tokens(); // makes the voice object
        ASSERT_NE(FVoice, nullptr);
    }
    void SetUp() override { Create(); }
    void TearDown() override
    {
        // The engine goes first so its wait threads are ended before the static count is read; a
        // nonzero count means a thread outlived its engine.
        FEngine.reset();
        EXPECT_EQ(TSapiSpeakWaitThread::LiveCount(), 0);
    }

    // Shared with the fake, so the calls it recorded stay readable after the engine and its voice
    // object are gone.
    SpeakJournal FJournal = std::make_shared<std::vector<SpeakCall>>();
    FakeCompletionVoice *FVoice = nullptr;
    std::unique_ptr<TSapi5_4> FEngine;
    EventLog FLog;
};

// Each asynchronous Speak raises its start inside the call, with the engine as sender, stream 0
// and position 0; the fake's single completion yields one end, for the last request only.
TEST_F(CompletionEngine, TwoAsynchronousRequestsGiveTwoStartsAndOneEndForTheSecond)
{
    const int first = FEngine->Speak(QStringLiteral("eins"), SpeakAsync);
    const int second = FEngine->Speak(QStringLiteral("zwei"), SpeakAsync);
    EXPECT_NE(first, second);
    ASSERT_EQ(FLog.StartCount(), 2);
    for (const EventLog::Note &start : FLog.StartNotes()) {
        EXPECT_EQ(start.Sender, FEngine.get());
        EXPECT_EQ(start.StreamNumber, 0);
        EXPECT_EQ(start.Position, QVariant(0));
    }
    // Events run for a while to show that no end appears before the voice has finished.
    RunEventsFor(100);
    EXPECT_EQ(FLog.EndCount(), 0) << "the voice has not finished yet";

    FVoice->FinishSpeaking();
    ASSERT_TRUE(WaitUntil([&] { return FLog.EndCount() > 0; }, 5000));
    // More events after the first end, so a late second end would still be counted.
    RunEventsFor(200);
    ASSERT_EQ(FLog.EndCount(), 1);
    const EventLog::Note end = FLog.EndNotes().front();
    EXPECT_EQ(end.StreamNumber, second);
    // The end note carries no sender, unlike the start notes, which carry the engine.
    EXPECT_EQ(end.Sender, nullptr);
    EXPECT_EQ(end.Position, QVariant(0));
    // Ends are produced on a wait thread but must be delivered on the main thread.
    EXPECT_TRUE(FLog.AllOnMainThread());
}

TEST_F(CompletionEngine, PurgeWhileSpeakingGivesNoEndForThePurgedText)
{
    FEngine->Speak(QStringLiteral("alt"), SpeakAsync);
    // The replacement purges the first text; its start is still raised, giving two starts in all.
    const int replacement = FEngine->Speak(QStringLiteral("neu"), SpeakAsync | SpeakPurgeBeforeSpeak);
    EXPECT_EQ(FLog.StartCount(), 2);
    // The purge let the voice's event through for a moment; the first
    // request's thread woke up on it and must stay silent.
    RunEventsFor(300);
    EXPECT_EQ(FLog.EndCount(), 0);

    FVoice->FinishSpeaking();
    ASSERT_TRUE(WaitUntil([&] { return FLog.EndCount() > 0; }, 5000));
    RunEventsFor(200);
    ASSERT_EQ(FLog.EndCount(), 1);
    EXPECT_EQ(FLog.EndNotes().front().StreamNumber, replacement);
}

// Stop purges with an empty text and raises one end at once, sent by the engine and carrying the
// fake's NextStream; the pending request's completion must then add nothing.
TEST_F(CompletionEngine, StopGivesOneImmediateEndAndSilencesThePendingRequest)
{
    FEngine->Speak(QStringLiteral("lang"), SpeakAsync);
    // Cleared so that the journal holds only Stop's own call.
    FJournal->clear();
    FEngine->Stop();
    ASSERT_EQ(FLog.EndCount(), 1) << "raised inside Stop, before any event ran";
    EXPECT_EQ(FLog.EndNotes().front().Sender, FEngine.get());
    EXPECT_EQ(FLog.EndNotes().front().StreamNumber, FVoice->NextStream);
    ASSERT_EQ(FJournal->size(), 1u);
    EXPECT_TRUE(FJournal->front().Text.isEmpty());
    EXPECT_EQ(FJournal->front().Flags, SpeakPurgeBeforeSpeak);

    // The earlier request's completion arrives after Stop and must stay silent.
    FVoice->FinishSpeaking();
    RunEventsFor(300);
    EXPECT_EQ(FLog.EndCount(), 1);
}

struct SyncCase {
    // Text is what is spoken; Ends is the number of end notes expected.
    const char *Text;
    int Ends;
};

class SynchronousSpeak : public CompletionEngine, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SynchronousSpeak, EndsAtOnceOnlyWhenThereWasText)
{
    // Flags 0 makes the request synchronous: no start note, an end inside the call only when there
    // was text, and no wait thread is kept.
    const int streamNo = FEngine->Speak(QString::fromUtf8(GetParam().Text), 0);
    EXPECT_EQ(FLog.StartCount(), 0);
    ASSERT_EQ(FLog.EndCount(), GetParam().Ends);
    if (GetParam().Ends) {
        EXPECT_EQ(FLog.EndNotes().front().StreamNumber, streamNo);
        EXPECT_EQ(FLog.EndNotes().front().Sender, FEngine.get());
    }
    RunEventsFor(100);
    EXPECT_EQ(FLog.EndCount(), GetParam().Ends);
    EXPECT_EQ(FEngine->SpeakWaitThreadCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, SynchronousSpeak, ::testing::Values(SyncCase{"", 0}, SyncCase{"Hallo", 1}));

TEST_F(CompletionEngine, DestroyingWhileSpeakingPurgesAndNotifiesNobody)
{
    FEngine->Speak(QStringLiteral("eins"), SpeakAsync);
    FEngine->Speak(QStringLiteral("zwei"), SpeakAsync);
    // Two wait threads are running, one per request, before the engine is destroyed.
    ASSERT_EQ(FEngine->SpeakWaitThreadCount(), 2);
    FLog.Clear();
    FJournal->clear();

    // Destruction must purge once with an empty text and leave no wait thread alive, checked right
    // after reset, before any event runs.
    FEngine.reset();
    EXPECT_EQ(TSapiSpeakWaitThread::LiveCount(), 0);
    ASSERT_EQ(FJournal->size(), 1u);
    EXPECT_TRUE(FJournal->front().Text.isEmpty());
    EXPECT_EQ(FJournal->front().Flags, SpeakPurgeBeforeSpeak);
    RunEventsFor(200);
    EXPECT_TRUE(FLog.Notes().empty());
}

TEST_F(CompletionEngine, DestroyingWithACallbackQueuedDropsIt)
{
    FEngine->Speak(QStringLiteral("eins"), SpeakAsync);
    // The voice finishes, so the wait thread wakes and queues its end callback.
    FVoice->FinishSpeaking();
    // Let the thread queue its callback, but do not run it.
    QThread::msleep(200);
    // msleep ran no events, so the callback is still queued when the engine goes; running events
    // afterwards must not deliver it.
    FEngine.reset();
    RunEventsFor(200);
    EXPECT_EQ(FLog.EndCount(), 0);
    EXPECT_EQ(TSapiSpeakWaitThread::LiveCount(), 0);
}

TEST_F(CompletionEngine, FinishedThreadsAreCollectedAtTheNextRequest)
{
    for (int i = 0; i < 20; ++i) {
        FEngine->Speak(QStringLiteral("Satz %1").arg(i), SpeakAsync);
        FVoice->FinishSpeaking();
        // Each round waits for its end, so that callback has run before the next request is made.
        ASSERT_TRUE(WaitUntil([&] { return FLog.EndCount() == i + 1; }, 5000));
    }
    // Each request frees those before it whose callback has run.
    EXPECT_LE(FEngine->SpeakWaitThreadCount(), 2);
}

TEST_F(CompletionEngine, WithoutACompletionEventRequestsAreSpokenButNeverEnd)
{
    // Without a completion event no wait thread is made; the start is still raised, but no end
    // ever can be.
    FVoice->HasCompletionEvent = false;
    FEngine->Speak(QStringLiteral("eins"), SpeakAsync);
    EXPECT_EQ(FLog.StartCount(), 1);
    EXPECT_EQ(FEngine->SpeakWaitThreadCount(), 0);
    FVoice->FinishSpeaking();
    RunEventsFor(200);
    EXPECT_EQ(FLog.EndCount(), 0);
}

TEST_F(CompletionEngine, ListsVoicesSortedAndSelectsByPosition)
{
    // Sorted ignoring case: anna, Bernd, Cecilia.
    EXPECT_EQ(FEngine->Tokens(),
              QStringList({QStringLiteral("anna"), QStringLiteral("Bernd"), QStringLiteral("Cecilia")}));
    // Positions are rows of the sorted list: row 2 is Cecilia, id c, the first voice listed.
    FEngine->SetTokenIndex(2);
    EXPECT_EQ(FVoice->Current->Id, QStringLiteral("c"));
    EXPECT_EQ(FEngine->TokenIndex(), 2);
    EXPECT_EQ(FEngine->TokenDescription(), QStringLiteral("Cecilia"));

    // A row past the end and a negative row are both ignored; voice c stays current.
    FEngine->SetTokenIndex(99);
    FEngine->SetTokenIndex(-1);
    EXPECT_EQ(FVoice->Current->Id, QStringLiteral("c"));
    EXPECT_EQ(FEngine->TokenIndex(), 2);
}

TEST_F(CompletionEngine, CaseTwinsAreFoundAsTheFirstInSortedOrder)
{
    FEngine.reset();
    // Sorted these read ANNA (id u), anna (id l), Zora (id x).
    Create({LocalVoice(QStringLiteral("x"), QStringLiteral("Zora")),
            LocalVoice(QStringLiteral("u"), QStringLiteral("ANNA")),
            LocalVoice(QStringLiteral("l"), QStringLiteral("anna"))});
    // A query matching both twins finds the first of them, row 0.
    EXPECT_EQ(FEngine->FindDescriptionInTokensIndex(QStringLiteral("aNNa")), 0);
    // Row 1 selects voice l, yet TokenIndex reports 0, the first twin in sorted order with the
    // same description.
    FEngine->SetTokenIndex(1);
    EXPECT_EQ(FVoice->Current->Id, QStringLiteral("l"));
    EXPECT_EQ(FEngine->TokenIndex(), 0);
    EXPECT_EQ(FEngine->FindDescriptionInTokensIndex(QString()), -1);
    EXPECT_EQ(FEngine->FindDescriptionInTokensIndex(QStringLiteral("Bernd")), -1);
}

TEST_F(CompletionEngine, RateAndVolumeSurviveAChangeOfVoice)
{
    // The fake's stored values are overwritten after these calls, so the checks show that the
    // engine reapplies its own rate and volume when the voice changes.
    FEngine->SetVolume(100);
    FEngine->SetRate(-10);
    FVoice->Rate = 0;
    FVoice->Volume = 50;
    FEngine->SetTokenIndex(1);
    // -10 and 100 come back from the engine, not from the fake's own state.
    EXPECT_EQ(FVoice->Rate, -10);
    EXPECT_EQ(FVoice->Volume, 100);
    EXPECT_EQ(FEngine->GetRate(), -10);
    EXPECT_EQ(FEngine->GetVolume(), 100);
}

TEST_F(CompletionEngine, ValuesTheVoiceRefusesAreNotRemembered)
{
    // Only 60 is taken; 101 and 11 are refused by the fake, and the engine keeps 60 and its rate
    // 0, as reapplying on SetTokenIndex(0) shows.
    FEngine->SetVolume(60);
    FEngine->SetVolume(101);
    FEngine->SetRate(11);
    FEngine->SetTokenIndex(0);
    EXPECT_EQ(FVoice->Volume, 60);
    EXPECT_EQ(FVoice->Rate, 0);
}

TEST(CompletionEngineWithoutVoices, DoesNothingAndRaisesNothing)
{
    // With an empty voice list every call must do nothing: Speak gives stream 0, the getters give
    // -1, empty or 0, no notes come, and the journal stays empty.
    EventLog log;
    FakeCompletionVoice *voice = nullptr;
    TSapi5_4 engine([&voice] {
        auto made = std::make_unique<FakeCompletionVoice>(QList<LocalVoiceInfo>{});
        voice = made.get();
        return made;
    });
    engine.SetOnStartStream(log.Starts());
    engine.SetOnEndStream(log.Ends());
    EXPECT_TRUE(engine.Tokens().isEmpty());
    EXPECT_EQ(engine.Speak(QStringLiteral("Hallo"), SpeakAsync), 0);
    engine.Stop();
    EXPECT_EQ(engine.TokenIndex(), -1);
    EXPECT_TRUE(engine.TokenDescription().isEmpty());
    EXPECT_EQ(engine.GetRate(), 0);
    EXPECT_EQ(engine.GetVolume(), 0);
    RunEventsFor(100);
    EXPECT_TRUE(log.Notes().empty());
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->Journal->empty());
}

// --- Engine 1: events passed through ------------------------------------------

QList<ServerVoiceInfo> ThreeServerVoices()
{
    // One empty and one lower-case description; sorted ignoring case they read as the empty one,
    // mila, Zeno.
    return {ServerVoice(QStringLiteral("z"), QStringLiteral("Zeno (de, fake)")),
            ServerVoice(QStringLiteral("e"), QString()),
            ServerVoice(QStringLiteral("m"), QStringLiteral("mila (de, fake)"))};
}

class StreamEngine : public ::testing::Test {
protected:
    // Unlike the completion fixture, no call makes the voice object here, so tests can act before
    // it exists.
    void SetUp() override
    {
        FEngine = std::make_unique<TSapi5_1>([this] {
            auto voice = std::make_unique<FakeStreamEventVoice>(ThreeServerVoices());
            FVoice = voice.get();
            return voice;
        });
    }

    FakeStreamEventVoice *FVoice = nullptr;
    std::unique_ptr<TSapi5_1> FEngine;
    EventLog FLog;
};

TEST_F(StreamEngine, HandlersSetBeforeTheVoiceObjectExistsTakeEffect)
{
    // Set while FVoice is still null; Speak makes the voice object, and events raised on it must
    // then reach these handlers.
    FEngine->SetOnStartStream(FLog.Starts());
    FEngine->SetOnEndStream(FLog.Ends());
    EXPECT_EQ(FVoice, nullptr);
    const int streamNo = FEngine->Speak(QStringLiteral("Hallo"), SpeakAsync);
    ASSERT_NE(FVoice, nullptr);
    // Engine 1 passes the voice's own events through, so Speak adds no note of its own.
    EXPECT_TRUE(FLog.Notes().empty()) << "Speak itself raises nothing";

    FVoice->Raise(StreamEventVoice::Event::StartStream, streamNo);
    FVoice->Raise(StreamEventVoice::Event::EndStream, streamNo);
    ASSERT_EQ(FLog.Notes().size(), 2u);
    EXPECT_TRUE(FLog.Notes()[0].Start);
    EXPECT_FALSE(FLog.Notes()[1].Start);
    for (const EventLog::Note &note : FLog.Notes()) {
        // Passed-through notes carry the fake voice as sender, not the engine.
        EXPECT_EQ(note.Sender, static_cast<StreamEventVoice *>(FVoice));
        EXPECT_EQ(note.StreamNumber, streamNo);
        EXPECT_EQ(note.Position, QVariant(0));
    }
}

// Stop on engine 1 sends one empty purge call and, unlike engine 2, raises no end.
TEST_F(StreamEngine, StopPurgesWithoutNotification)
{
    FEngine->SetOnEndStream(FLog.Ends());
    FEngine->Speak(QStringLiteral("Hallo"), SpeakAsync);
    // Cleared so that only the call made by Stop is recorded.
    FVoice->Calls.clear();
    FEngine->Stop();
    ASSERT_EQ(FVoice->Calls.size(), 1u);
    EXPECT_TRUE(FVoice->Calls[0].Text.isEmpty());
    EXPECT_EQ(FVoice->Calls[0].Flags, SpeakPurgeBeforeSpeak);
    EXPECT_EQ(FLog.EndCount(), 0);
}

TEST_F(StreamEngine, ListsAnEmptyDescriptionAsAnEmptyEntry)
{
    // The empty description sorts first and keeps its own entry, so positions still line up with
    // the voices.
    EXPECT_EQ(FEngine->Tokens(),
              QStringList({QString(), QStringLiteral("mila (de, fake)"), QStringLiteral("Zeno (de, fake)")}));
}

TEST_F(StreamEngine, SelectingAVoiceKeepsRateAndVolume)
{
    FEngine->SetRate(7);
    FEngine->SetVolume(35);
    // Row 1 is mila, whose name is m; rate and volume set earlier are given to it.
    FEngine->SetTokenIndex(1);
    EXPECT_EQ(FVoice->Current->Name, QStringLiteral("m"));
    EXPECT_EQ(FVoice->RateValue, 7);
    EXPECT_EQ(FVoice->VolumeValue, 35);
    EXPECT_EQ(FEngine->TokenIndex(), 1);
}

TEST_F(StreamEngine, WithoutAServerThereIsNothingAndNoError)
{
    // The first Tokens makes the voice object, so the fake exists before it is marked unreachable.
    FEngine->Tokens();
    FVoice->Unreachable = true;
    EXPECT_TRUE(FEngine->Tokens().isEmpty());
    EXPECT_EQ(FEngine->TokenIndex(), -1);
    EXPECT_TRUE(FEngine->TokenDescription().isEmpty());
    EXPECT_EQ(FEngine->Speak(QStringLiteral("Hallo"), SpeakAsync), 0);
    FEngine->Stop();
    EXPECT_EQ(FEngine->GetRate(), 0);
    EXPECT_EQ(FEngine->GetVolume(), 0);
    // Unreachable yields empty or zero answers everywhere without any call reaching the voice.
    EXPECT_TRUE(FVoice->Calls.empty());
}

// --- The facade -----------------------------------------------------------------

class Facade : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first factory makes the server voice (engine 1), the second the in-process voice
        // (engine 2); each is made only when the facade first needs it, so FServer and FLocal may
        // stay null.
        FSpeech = std::make_unique<TSpeech>(
            [this] {
                auto voice = std::make_unique<FakeStreamEventVoice>(FServerVoices);
                FServer = voice.get();
                return voice;
            },
            [this] {
                auto voice = std::make_unique<FakeCompletionVoice>(FLocalVoices, FJournal);
                // HoldVoices keeps the fake's voices back until ListVoices is called.
                if (FLocalVoicesLate)
                    voice->HoldVoices();
                FLocal = voice.get();
                return voice;
            });
        FSpeech->SetOnStartStream(FLog.Starts());
        FSpeech->SetOnEndStream(FLog.Ends());
    }

    // Sorted: Gemeinsam, sprecher A, Sprecher B at rows 0 to 2 of engine 1.
    QList<ServerVoiceInfo> FServerVoices{ServerVoice(QStringLiteral("s1"), QStringLiteral("Sprecher B")),
                                         ServerVoice(QStringLiteral("s2"), QStringLiteral("Gemeinsam")),
                                         ServerVoice(QStringLiteral("s3"), QStringLiteral("sprecher A"))};
    // Sorted: Anton, Gemeinsam, Lokal at rows 0 to 2 of engine 2; Gemeinsam is listed by both
    // engines.
    QList<LocalVoiceInfo> FLocalVoices{LocalVoice(QStringLiteral("l1"), QStringLiteral("Gemeinsam")),
                                       LocalVoice(QStringLiteral("l2"), QStringLiteral("Anton")),
                                       LocalVoice(QStringLiteral("l3"), QStringLiteral("Lokal"))};
    SpeakJournal FJournal = std::make_shared<std::vector<SpeakCall>>();
    // The in-process voice object is still reading its voices when made.
    bool FLocalVoicesLate = false;
    FakeStreamEventVoice *FServer = nullptr;
    FakeCompletionVoice *FLocal = nullptr;
    std::unique_ptr<TSpeech> FSpeech;
    EventLog FLog;
};

TEST_F(Facade, ANewFacadeHasNoVoiceAndIgnoresSpeech)
{
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{-1, -1}));
    EXPECT_TRUE(FSpeech->TokenDescription().isEmpty());
    EXPECT_EQ(FSpeech->Rate(), 0);
    EXPECT_EQ(FSpeech->Volume(), 0);
    EXPECT_FALSE(FSpeech->OnStartStream());
    EXPECT_FALSE(FSpeech->OnEndStream());
    FSpeech->Speak(QStringLiteral("a"), true);
    // SpeakReplace returns false here, so the caller knows the text will not be said.
    EXPECT_FALSE(FSpeech->SpeakReplace(QStringLiteral("b"))) << "a text nobody will say was taken";
    FSpeech->Stop();
    RunEventsFor(50);
    EXPECT_TRUE(FLog.Notes().empty());
    // The server fake may never have been made; when it was, it must have received nothing.
    if (FServer) {
        EXPECT_TRUE(FServer->Calls.empty());
    }
    EXPECT_TRUE(FJournal->empty());
}

TEST_F(Facade, MergesEngineOneThenEngineTwoEachSortedWithoutRemovingDuplicates)
{
    EXPECT_EQ(FSpeech->Tokens(),
              QStringList({QStringLiteral("Gemeinsam"), QStringLiteral("sprecher A"), QStringLiteral("Sprecher B"),
                           QStringLiteral("Anton"), QStringLiteral("Gemeinsam"), QStringLiteral("Lokal")}));
}

TEST_F(Facade, ADescriptionInBothEnginesAlwaysResolvesToEngineOne)
{
    // Even the second "Gemeinsam" of the list, the local one, comes back as
    // engine 1.
    EXPECT_EQ(FSpeech->FindDescriptionInTokensNrIndex(FSpeech->Tokens().at(4)), (TNrIndex{1, 0}));
    EXPECT_EQ(FSpeech->FindDescriptionInTokensNrIndex(QStringLiteral("GEMEINSAM")), (TNrIndex{1, 0}));
    // Lokal is row 2 of engine 2's sorted list.
    EXPECT_EQ(FSpeech->FindDescriptionInTokensNrIndex(QStringLiteral("lokal")), (TNrIndex{2, 2}));
    EXPECT_EQ(FSpeech->FindDescriptionInTokensNrIndex(QStringLiteral("Niemand")), (TNrIndex{-1, -1}));
    // An empty description resolves to no voice, the same as an unknown one.
    EXPECT_EQ(FSpeech->FindDescriptionInTokensNrIndex(QString()), (TNrIndex{-1, -1}));
}

struct SelectCase {
    int Nr;
};

class FacadeSelection : public Facade, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(FacadeSelection, RateAndVolumeSetWithoutAVoiceApplyWhenOneIsSelected)
{
    // Without a voice, Rate() reads 0, yet the facade keeps both values and gives them to the
    // voice selected later.
    FSpeech->SetRate(4);
    FSpeech->SetVolume(45);
    EXPECT_EQ(FSpeech->Rate(), 0);
    FSpeech->SetTokenNrIndex(TNrIndex{GetParam().Nr, 1});
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{GetParam().Nr, 1}));
    EXPECT_EQ(FSpeech->Rate(), 4);
    EXPECT_EQ(FSpeech->Volume(), 45);
    if (GetParam().Nr == 1) {
        // The values reached the fake itself, not only the facade's getters.
        EXPECT_EQ(FServer->RateValue, 4);
        EXPECT_EQ(FServer->VolumeValue, 45);
    } else {
        EXPECT_EQ(FLocal->Rate, 4);
        EXPECT_EQ(FLocal->Volume, 45);
    }
}

TEST_P(FacadeSelection, APositionPastTheEndKeepsTheEnginesVoiceAndReportsItsRealPosition)
{
    const int nr = GetParam().Nr;
    // Row 2 is selected first; the later row 99 is ignored by the engine, and the facade reports
    // the engine's actual row 2, not 99.
    FSpeech->SetTokenNrIndex(TNrIndex{nr, 2});
    FSpeech->SetTokenNrIndex(TNrIndex{nr, 99});
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{nr, 2}));
    EXPECT_EQ(FSpeech->TokenDescription(), nr == 1 ? QStringLiteral("Sprecher B") : QStringLiteral("Lokal"));
}

TEST_P(FacadeSelection, TheSelectedEnginesHandlersAreTheFacadesHandlers)
{
    // Handlers set on the facade are the selected engine's; clearing one through the facade clears
    // it on both engines.
    FSpeech->SetTokenNrIndex(TNrIndex{GetParam().Nr, 0});
    EXPECT_TRUE(FSpeech->OnStartStream());
    EXPECT_TRUE(FSpeech->OnEndStream());
    FSpeech->SetOnEndStream(nullptr);
    EXPECT_FALSE(FSpeech->OnEndStream());
    EXPECT_FALSE(FSpeech->Sapi5_1()->OnEndStream());
    EXPECT_FALSE(FSpeech->Sapi5_4()->OnEndStream());
}

INSTANTIATE_TEST_SUITE_P(Engines, FacadeSelection, ::testing::Values(SelectCase{1}, SelectCase{2}));

TEST_F(Facade, AnyOtherEngineNumberSelectsNoVoice)
{
    // Engine 2 row 0 is selected first, so the check shows engine 3 clears it rather than being
    // ignored.
    FSpeech->SetTokenNrIndex(TNrIndex{2, 0});
    FSpeech->SetTokenNrIndex(TNrIndex{3, 0});
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{-1, -1}));
}

struct RouteCase {
    int Nr;
    const char *Operation;
    // Each pair is a recorded call's text and its flags value, in the order the fake received
    // them.
    std::vector<std::pair<QString, int>> Calls;
};

class FacadeRouting : public Facade, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(FacadeRouting, ReachesTheSelectedEngineWithTheFlagsOfTheTable)
{
    const RouteCase &c = GetParam();
    // Row 0 is selected first, and the recorded calls are cleared after, so only the operation
    // under test is seen.
    FSpeech->SetTokenNrIndex(TNrIndex{c.Nr, 0});
    if (FServer)
        FServer->Calls.clear();
    FJournal->clear();
    const QString op = QString::fromUtf8(c.Operation);
    if (op == QLatin1String("Speak"))
        FSpeech->Speak(QStringLiteral("x"), false);
    else if (op == QLatin1String("SpeakStop"))
        FSpeech->Speak(QStringLiteral("x"), true);
    else if (op == QLatin1String("SpeakReplace"))
        FSpeech->SpeakReplace(QStringLiteral("x"));
    else
        FSpeech->Stop();

    // Engine 1's fake is expected to exist once one of its voices was selected.
    if (c.Nr == 1)
        ASSERT_TRUE(FServer) << "the server voice was never made";
    std::vector<std::pair<QString, int>> seen;
    for (const SpeakCall &call : c.Nr == 1 ? FServer->Calls : *FJournal)
        seen.emplace_back(call.Text, call.Flags);
    EXPECT_EQ(seen, c.Calls);
    // The other engine heard nothing (a server voice never made heard
    // nothing either).
    if (c.Nr == 1)
        EXPECT_TRUE(FJournal->empty());
    else if (FServer)
        EXPECT_TRUE(FServer->Calls.empty());
}

const QString X = QStringLiteral("x");

// Engine 1 always sends an empty purge call before the text; engine 2's SpeakReplace is one call
// with flags of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, FacadeRouting,
    ::testing::Values(RouteCase{1, "Speak", {{X, 1}}}, RouteCase{1, "SpeakStop", {{QString(), 2}, {X, 1}}},
                      RouteCase{1, "SpeakReplace", {{QString(), 2}, {X, 1}}}, RouteCase{1, "Stop", {{QString(), 2}}},
                      RouteCase{2, "Speak", {{X, 1}}}, RouteCase{2, "SpeakStop", {{QString(), 2}, {X, 1}}},
                      // One call with purge: no end notification for the replaced text.
                      RouteCase{2, "SpeakReplace", {{X, 3}}}, RouteCase{2, "Stop", {{QString(), 2}}}));

TEST_F(Facade, SpeakReplaceOnEngineTwoStartsOnceAndNeverEndsTheDiscardedText)
{
    FSpeech->SetTokenNrIndex(TNrIndex{2, 0});
    // A first text on engine 2, so the second SpeakReplace has something to replace.
    FSpeech->SpeakReplace(QStringLiteral("erste Frage"));
    RunEventsFor(50);
    FLog.Clear();
    FSpeech->SpeakReplace(QStringLiteral("zweite Frage"));
    EXPECT_EQ(FLog.StartCount(), 1);
    RunEventsFor(300);
    EXPECT_EQ(FLog.EndCount(), 0);
    FLocal->FinishSpeaking();
    ASSERT_TRUE(WaitUntil([&] { return FLog.EndCount() == 1; }, 5000));
    // The one end carries the fake's NextStream, not the discarded first text's stream.
    EXPECT_EQ(FLog.EndNotes().front().StreamNumber, FLocal->NextStream);

    FSpeech->Stop();
    EXPECT_EQ(FLog.EndCount(), 2) << "Stop on engine 2 ends at once";
}

struct StimmeCase {
    // Stored is the setting applied, Selected the expected engine and row, and StoredAfter the
    // setting's text afterwards.
    const char *Stored;
    TNrIndex Selected;
    const char *StoredAfter;
};

class FacadeSetStimme : public Facade, public ::testing::WithParamInterface<StimmeCase> {};

TEST_P(FacadeSetStimme, SelectsTheStoredVoiceOrForgetsIt)
{
    const StimmeCase &c = GetParam();
    // A voice is selected first, so the cases show that a failed lookup deselects it rather than
    // keeping it.
    FSpeech->SetTokenNrIndex(TNrIndex{2, 2});
    TEinstellungen settings;
    settings.Stimme = QString::fromUtf8(c.Stored);
    settings.Rate = -3;
    settings.Volume = 55;
    SetStimme(*FSpeech, settings);
    EXPECT_EQ(FSpeech->TokenNrIndex(), c.Selected);
    EXPECT_EQ(settings.Stimme, QString::fromUtf8(c.StoredAfter));
    // Rate and volume are checked only when a voice was selected to take them.
    if (c.Selected.Nr > 0) {
        EXPECT_EQ(FSpeech->Rate(), -3);
        EXPECT_EQ(FSpeech->Volume(), 55);
    }
}

INSTANTIATE_TEST_SUITE_P(Stored, FacadeSetStimme,
                         ::testing::Values(StimmeCase{"Sprecher A", TNrIndex{1, 1}, "Sprecher A"},
                                           // Matches only in letter case: still that voice, and the
                                           // stored text stays as it was.
                                           StimmeCase{"ANTON", TNrIndex{2, 0}, "ANTON"},
                                           StimmeCase{"Gemeinsam", TNrIndex{1, 0}, "Gemeinsam"},
                                           // Uninstalled since: forgotten.
                                           StimmeCase{"Verschwunden", TNrIndex{-1, -1}, ""},
                                           StimmeCase{"", TNrIndex{-1, -1}, ""}));

// A speech server that cannot be asked at start knows nothing about its
// voices: the stored voice is kept and awaited, not forgotten.
class FacadeServerDown : public Facade {
protected:
    void ApplyWhileDown(const QString &stored)
    {
        // Both voice objects are made first, so FServer exists when it is marked unreachable
        // before SetStimme.
        FSpeech->Tokens(); // makes both voice objects
        FServer->Unreachable = true;
        FSettings.Stimme = stored;
        FSettings.Rate = -3;
        FSettings.Volume = 55;
        SetStimme(*FSpeech, FSettings);
    }

    TEinstellungen FSettings;
};

TEST_F(FacadeServerDown, KeepsTheStoredVoiceAndSelectsItWhenTheServerAnswers)
{
    // The lower-case stored text matches sprecher A, row 1 of engine 1, once the server answers.
    ApplyWhileDown(QStringLiteral("sprecher a"));
    EXPECT_EQ(FSettings.Stimme, QStringLiteral("sprecher a"));
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{-1, -1}));
    EXPECT_EQ(FSpeech->AwaitedVoice(), QStringLiteral("sprecher a"));
    // A retry while the server is still down returns false and keeps waiting.
    EXPECT_FALSE(FSpeech->RetryAwaitedVoice());
    EXPECT_EQ(FSpeech->AwaitedVoice(), QStringLiteral("sprecher a")) << "a server still down ends no waiting";

    FServer->Unreachable = false;
    // True when the awaited voice was selected; the stored rate and volume come with it.
    EXPECT_TRUE(FSpeech->RetryAwaitedVoice());
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{1, 1}));
    EXPECT_EQ(FSpeech->Rate(), -3);
    EXPECT_EQ(FSpeech->Volume(), 55);
    EXPECT_TRUE(FSpeech->AwaitedVoice().isEmpty());

    // The selected voice's server stops answering: its texts are not taken,
    // and the caller hears of it.
    EXPECT_TRUE(FSpeech->SpeakReplace(QStringLiteral("eins")));
    FServer->Unreachable = true;
    EXPECT_FALSE(FSpeech->SpeakReplace(QStringLiteral("zwei")));
    // Empty text asks nothing of the voice, so no failure is reported.
    EXPECT_TRUE(FSpeech->SpeakReplace(QString())) << "nothing to say is no failure";
}

TEST_F(FacadeServerDown, TheRetryTimerSelectsTheVoiceOnItsOwn)
{
    ApplyWhileDown(QStringLiteral("Sprecher B"));
    FServer->Unreachable = false;
    // AwaitRetryMs is the facade's retry period; four periods leave room for its timer to fire on
    // its own.
    EXPECT_TRUE(WaitUntil([&] { return FSpeech->TokenNrIndex().Nr == 1; }, 4 * TSpeech::AwaitRetryMs));
    EXPECT_EQ(FSpeech->TokenDescription(), QStringLiteral("Sprecher B"));
}

TEST_F(FacadeServerDown, NoLookIsTakenWhilePausedButTheWaitingGoesOn)
{
    ApplyWhileDown(QStringLiteral("Sprecher B"));
    FSpeech->SetAwaitPaused(true);
    FServer->Unreachable = false;
    // Two periods and a margin: an unpaused timer would have fired and selected the voice by now.
    RunEventsFor(2 * TSpeech::AwaitRetryMs + 500);
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{-1, -1})) << "the server was asked while paused";
    EXPECT_EQ(FSpeech->AwaitedVoice(), QStringLiteral("Sprecher B"));
    FSpeech->SetAwaitPaused(false);
    EXPECT_TRUE(WaitUntil([&] { return FSpeech->TokenNrIndex().Nr == 1; }, 4 * TSpeech::AwaitRetryMs));
}

TEST_F(FacadeServerDown, AVoiceTheOtherEngineStillListsIsSelectedAtOnce)
{
    ApplyWhileDown(QStringLiteral("Anton"));
    // Anton is listed by engine 2, which is still up, so no wait begins.
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{2, 0}));
    EXPECT_TRUE(FSpeech->AwaitedVoice().isEmpty());
}

TEST_F(FacadeServerDown, AServerThatAnswersWithoutTheVoiceEndsTheWaiting)
{
    ApplyWhileDown(QStringLiteral("Verschwunden"));
    EXPECT_EQ(FSettings.Stimme, QStringLiteral("Verschwunden"));
    FServer->Unreachable = false;
    // The retry reaches the server and finds no such voice: it returns false and ends the wait,
    // while the setting keeps its text until the next SetStimme.
    EXPECT_FALSE(FSpeech->RetryAwaitedVoice());
    EXPECT_TRUE(FSpeech->AwaitedVoice().isEmpty());
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{-1, -1}));
    // The next start, with the server up, forgets it.
    SetStimme(*FSpeech, FSettings);
    EXPECT_TRUE(FSettings.Stimme.isEmpty());
}

// The start does not wait for the server's list on its way either (a lookup
// that may wait would have had it): the voice comes with the list.
TEST_F(Facade, AServerListOnItsWayIsNotWaitedForAndBringsTheStoredVoice)
{
    FSpeech->Tokens(); // makes both voice objects
    // The fake reports its list as still coming; SetStimme must not block on it.
    FServer->ListOnItsWay = true;
    TEinstellungen settings;
    settings.Stimme = QStringLiteral("Sprecher B");
    settings.Rate = -3;
    SetStimme(*FSpeech, settings);
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{-1, -1}));
    EXPECT_EQ(FSpeech->AwaitedVoice(), QStringLiteral("Sprecher B"));
    EXPECT_EQ(settings.Stimme, QStringLiteral("Sprecher B"));

    FServer->ListOnItsWay = false;
    // The list's arrival alone selects Sprecher B, row 2 of engine 1, with the stored rate.
    FServer->Raise(StreamEventVoice::Event::VoicesListed, 0);
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{1, 2}));
    EXPECT_EQ(FSpeech->Rate(), -3);
    EXPECT_TRUE(FSpeech->AwaitedVoice().isEmpty());
}

// A learning mode started before the server's list came: the retry timer
// does not ask the server meanwhile, but the list that comes brings the voice,
// so the mode is not spoken through the screen reader to its end.
TEST_F(Facade, AServerListThatComesWhilePausedBringsTheStoredVoice)
{
    FSpeech->Tokens();
    FServer->ListOnItsWay = true;
    int selections = 0;
    // Counts selections the facade makes for an awaited voice.
    FSpeech->SetOnAwaitedVoiceSelected([&selections] { ++selections; });
    TEinstellungen settings;
    settings.Stimme = QStringLiteral("Sprecher B");
    SetStimme(*FSpeech, settings);
    ASSERT_EQ(FSpeech->AwaitedVoice(), QStringLiteral("Sprecher B"));
    // Paused stops only the timer's looks; the list that arrives still brings the voice.
    FSpeech->SetAwaitPaused(true);

    FServer->ListOnItsWay = false;
    FServer->Raise(StreamEventVoice::Event::VoicesListed, 0);
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{1, 2}));
    EXPECT_EQ(selections, 1);
    EXPECT_TRUE(FSpeech->AwaitedVoice().isEmpty());
}

TEST_F(FacadeServerDown, AListedVoiceTheServerCannotTakeNowIsAwaitedFurther)
{
    ApplyWhileDown(QStringLiteral("Sprecher B"));
    // With ListKept set, the arriving list does not select the voice while the server is
    // unreachable, and the wait goes on.
    FServer->ListKept = true;
    FServer->Raise(StreamEventVoice::Event::VoicesListed, 0);
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{-1, -1})) << "a voice that cannot speak counts as in use";
    EXPECT_EQ(FSpeech->AwaitedVoice(), QStringLiteral("Sprecher B"));

    FServer->Unreachable = false;
    // A retry once the server answers selects it.
    EXPECT_TRUE(FSpeech->RetryAwaitedVoice());
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{1, 2}));
}

TEST_F(FacadeServerDown, AVoiceChosenMeanwhileEndsTheWaiting)
{
    ApplyWhileDown(QStringLiteral("Sprecher B"));
    // Choosing a voice by hand ends the wait, and a later retry returns false without overriding
    // that choice.
    FSpeech->SetTokenNrIndex(TNrIndex{2, 2});
    EXPECT_TRUE(FSpeech->AwaitedVoice().isEmpty());
    FServer->Unreachable = false;
    EXPECT_FALSE(FSpeech->RetryAwaitedVoice());
    EXPECT_EQ(FSpeech->TokenNrIndex(), (TNrIndex{2, 2}));
}

// Engine 2 still reading its voices when the settings are applied at start:
// nothing waits for it, the stored voice is awaited, and taken when the
// voices come, even while a learning mode runs (reading them costs no wait).
struct LocalLateCase {
    // Names the test instance.
    const char *what;
    const char *stored;
    // Set after SetStimme and before the voices arrive.
    bool paused;        // a learning mode runs when the voices come
    TNrIndex atOnce;    // selected by SetStimme itself
    TNrIndex afterList; // selected once the voices came
    const char *storedAfterList;
};

class FacadeLocalVoicesLate : public Facade, public ::testing::WithParamInterface<LocalLateCase> {};

TEST_P(FacadeLocalVoicesLate, TheStoredVoiceIsAwaitedAndTakenWhenTheyCome)
{
    const LocalLateCase &c = GetParam();
    // Set before the first call that makes the in-process fake, so that fake is made holding its
    // voices.
    FLocalVoicesLate = true;
    int selections = 0;
    FSpeech->SetOnAwaitedVoiceSelected([&selections] { ++selections; });
    TEinstellungen settings;
    settings.Stimme = QString::fromUtf8(c.stored);
    settings.Rate = -3;
    settings.Volume = 55;
    SetStimme(*FSpeech, settings);
    ASSERT_NE(FLocal, nullptr) << "a stored voice did not start the reading of the in-process voices";
    EXPECT_EQ(FSpeech->TokenNrIndex(), c.atOnce);
    EXPECT_EQ(settings.Stimme, QString::fromUtf8(c.stored)) << "voices not read yet were taken for gone";
    // Awaited exactly when SetStimme could select nothing; the server voice case is selected at
    // once because engine 1 lists it.
    const bool awaited = c.atOnce.Nr < 0;
    EXPECT_EQ(FSpeech->AwaitedVoice(), awaited ? settings.Stimme : QString());
    if (awaited) {
        // Meanwhile no voice speaks: the program's texts go to the screen
        // reader, as the window decides by the voice in use.
        FSpeech->SpeakReplace(QStringLiteral("vorher"));
        // Nothing reached the in-process voice, since no voice is selected yet.
        EXPECT_TRUE(FJournal->empty());
        EXPECT_FALSE(FSpeech->RetryAwaitedVoice());
        EXPECT_EQ(FSpeech->AwaitedVoice(), settings.Stimme) << "voices still being read end no waiting";
    }

    FSpeech->SetAwaitPaused(c.paused);
    // Releases the held voices; the facade must take the awaited voice then, even while paused.
    FLocal->ListVoices();
    EXPECT_EQ(FSpeech->TokenNrIndex(), c.afterList);
    // The selection callback runs only for a voice found by waiting, so the server voice case
    // selected at once counts none.
    EXPECT_EQ(selections, awaited && c.afterList.Nr > 0 ? 1 : 0);
    if (c.afterList.Nr > 0) {
        EXPECT_EQ(FSpeech->Rate(), -3);
        EXPECT_EQ(FSpeech->Volume(), 55);
    }
    if (!c.paused) {
        EXPECT_TRUE(FSpeech->AwaitedVoice().isEmpty());
        // A second start with the voices read: an uninstalled voice is now forgotten, and found
        // ones keep their text.
        SetStimme(*FSpeech, settings); // the next start, with the voices read
        EXPECT_EQ(settings.Stimme, QString::fromUtf8(c.storedAfterList));
    }
    if (c.afterList.Nr == 2) {
        // Once engine 2 is selected, a text reaches its fake.
        FSpeech->SpeakReplace(QStringLiteral("danach"));
        ASSERT_FALSE(FJournal->empty());
        EXPECT_EQ(FJournal->back().Text, QStringLiteral("danach"));
    }
}

// The instance names come from the what field.
INSTANTIATE_TEST_SUITE_P(
    Stored, FacadeLocalVoicesLate,
    ::testing::Values(LocalLateCase{"InProcessVoice", "anton", false, TNrIndex{-1, -1}, TNrIndex{2, 0}, "anton"},
                      LocalLateCase{"InProcessVoiceDuringAMode", "Lokal", true, TNrIndex{-1, -1}, TNrIndex{2, 2},
                                    "Lokal"},
                      LocalLateCase{"ServerVoice", "Sprecher B", false, TNrIndex{1, 2}, TNrIndex{1, 2}, "Sprecher B"},
                      LocalLateCase{"UninstalledVoice", "Verschwunden", false, TNrIndex{-1, -1}, TNrIndex{-1, -1}, ""}),
    [](const ::testing::TestParamInfo<LocalLateCase> &info) { return std::string(info.param.what); });

TEST_F(Facade, DestroyingTheFacadeWhileSpeakingNotifiesNobody)
{
    FSpeech->SetTokenNrIndex(TNrIndex{2, 0});
    // A running text on engine 2; the log is cleared after it, so only notes raised by the
    // destruction would count.
    FSpeech->SpeakReplace(QStringLiteral("lang"));
    FLog.Clear();
    FSpeech.reset();
    RunEventsFor(200);
    EXPECT_TRUE(FLog.Notes().empty());
    // No wait thread may outlive the destroyed facade.
    EXPECT_EQ(TSapiSpeakWaitThread::LiveCount(), 0);
}

} // namespace
