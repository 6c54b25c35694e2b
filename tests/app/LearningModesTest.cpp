// The learning modes on their own, without a window or an X server: the
// shipped catalogues, a host that records what the modes do to the window,
// key events fed as the capture control hands them on, timers fired by hand.

#include "app/LearningModes.h"

#include "app/LearningModesHost.h"
#include "data/DataFolder.h"
#include "data/KeyNames.h"
#include "data/KeyText.h"
#include "data/RandomSource.h"
#include "data/Shortcuts.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

struct Key {
    std::uint32_t scan;
    std::uint32_t vk;
    bool extended = false;
};
constexpr Key kA{0x1E, 0x41};
constexpr Key kC{0x2E, 0x43};
constexpr Key kV{0x2F, 0x56};
constexpr Key kSpace{0x39, 0x20};
constexpr Key kEsc{0x01, 0x1B};
constexpr Key kF4{0x3E, 0x73};
constexpr Key kShiftL{0x2A, 0xA0};
constexpr Key kCtrlL{0x1D, 0xA2};
constexpr Key kAltL{0x38, 0xA4};
constexpr Key kUnknown{0x70, 0xFF};

// One log entry as the host received it.
struct Entry {
    QString text;
    TAnnouncement how;
    bool announced = how != TAnnouncement::Silent;
};

// The window as the modes see it, recording every call.
class RecordingHost final : public TLearningModesHost {
public:
    bool IsClosing() const override { return closing; }
    void LogClear() override { log.clear(); }
    void LogAppend(const QString &entry, TAnnouncement how) override { log.push_back({entry, how}); }
    void LogCaretToLastLineStart() override { ++caretMoves; }
    QString LogText() const override
    {
        QStringList texts;
        for (const Entry &e : log)
            texts << e.text;
        return texts.join(u'\n');
    }
    void SetStatusText(const QString &text) override { status = text; }
    void ModeChanged(TModus modus) override { modeChanges.push_back(modus); }
    void FocusLogView() override {}
    void PlayCue(int cue) override { cues.push_back(cue); }
    bool VoiceInUse() const override { return voice; }
    bool SpeakWithVoice(const QString &text) override
    {
        if (voiceFails)
            return false;
        spoken << text;
        voiceAndScreenReader << QStringLiteral("voice: ") + text;
        return true;
    }
    void TellScreenReader(const QString &text) override { told << text; }
    void StopScreenReader() override
    {
        ++screenReaderStops;
        voiceAndScreenReader << QStringLiteral("screen reader silenced");
    }
    void RequestStop() override { ++stopRequests; }
    void RequestClose() override { ++closeRequests; }
    void Beep() override { ++beeps; }

    bool closing = false;
    bool voice = false;
    // The voice is in use but its server does not take texts.
    bool voiceFails = false;
    QStringList told;
    std::vector<Entry> log;
    int caretMoves = 0;
    QString status;
    std::vector<TModus> modeChanges;
    std::vector<int> cues;
    QStringList spoken;
    int screenReaderStops = 0;
    // Both of the above, in the order they came.
    QStringList voiceAndScreenReader;
    int stopRequests = 0;
    int closeRequests = 0;
    int beeps = 0;
};

class LearningModesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = Einstellungen;
        SetProgramFolderForTests(QStringLiteral(TASTAVOX_SOURCE_DIR));
        keyNames = std::make_unique<TKeyNames>();
        keyText = std::make_unique<TKeyText>();
        shortcuts = std::make_unique<TShortcuts>(keyNames.get());
        ASSERT_GT(keyNames->Count(), 2);
        ASSERT_GT(shortcuts->Count(), 0);
        modes = std::make_unique<TLearningModes>(host, *keyNames, *keyText, *shortcuts);
        SeedRandom(99);
        Einstellungen.KeyFragen = 0;
        Einstellungen.KeyTimeout = 0;
        Einstellungen.ShortcutFragen = 0;
        Einstellungen.ShortcutTimeout = 0;
        Einstellungen.ShortcutPruefart = 0;
        Einstellungen.SoundS = true;
        Einstellungen.Stimme.clear();
    }
    void TearDown() override
    {
        modes.reset();
        SetProgramFolderForTests(QString());
        Einstellungen = saved;
    }

    // Starts a mode as the window's controls do, with capture coming on.
    void Start(TModus modus)
    {
        modes->SetModus(modus);
        modes->StartedFromControl();
        modes->CaptureSwitchedOn();
    }
    // A stop request posted by the modes, delivered as the window does.
    void DeliverStopRequest()
    {
        ASSERT_GT(host.stopRequests, 0);
        host.stopRequests = 0;
        modes->SetModus(mStop);
    }

    QStringList Lines() const
    {
        QStringList lines;
        for (const Entry &e : host.log)
            lines << e.text.split(u'\r');
        return lines;
    }
    QString LastEntry() const { return host.log.empty() ? QString() : host.log.back().text; }
    QString LastLine() const { return Lines().last(); }

    void Press(Key key, bool ctrlHeld = false, bool altHeld = false)
    {
        modes->CapturedKey({key.vk, key.scan, key.extended ? LLKHF_EXTENDED : 0u}, false, ctrlHeld, altHeld);
    }
    void Release(Key key)
    {
        modes->CapturedKey({key.vk, key.scan, LLKHF_UP | (key.extended ? LLKHF_EXTENDED : 0u)}, true, false, false);
    }
    void Tap(Key key)
    {
        Press(key);
        Release(key);
    }
    void Chord(std::initializer_list<Key> keys)
    {
        for (const Key &k : keys)
            Press(k);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            Release(*it);
    }

    // The catalogue's codes for the key the test asks for, or for another one.
    Key AskedKey() const
    {
        for (const TKeyNameRec &rec : keyNames->Liste)
            if (rec.KeyName == modes->FindKey.KeyName)
                return {static_cast<std::uint32_t>(rec.ScanCodem), static_cast<std::uint32_t>(rec.vkCode),
                        rec.ExtendedS};
        ADD_FAILURE() << "asked key not in catalogue";
        return kA;
    }
    Key OtherKey() const { return modes->FindKey.KeyName == QStringLiteral("_A_") ? kC : kA; }
    QString OtherKeyDescription() const
    {
        return OtherKey().vk == kA.vk ? QStringLiteral("A wie Anton") : QStringLiteral("C wie Cäsar");
    }

    TEinstellungen saved;
    RecordingHost host;
    std::unique_ptr<TKeyNames> keyNames;
    std::unique_ptr<TKeyText> keyText;
    std::unique_ptr<TShortcuts> shortcuts;
    std::unique_ptr<TLearningModes> modes;
};

// ---- Switching and announcing --------------------------------------------------------

TEST_F(LearningModesTest, ExplorationAnnouncesEachNewPressOnce)
{
    Start(mErforschung);
    EXPECT_EQ(modes->Modus(), mErforschung);
    EXPECT_EQ(host.modeChanges, std::vector<TModus>{mErforschung});
    EXPECT_EQ(modes->ReText(),
              QStringLiteral("Starte Tastenerforschung - Steuerung+Leertaste stoppt; ALT+F4 beendet das Programm ..."));
    EXPECT_EQ(host.status, QStringLiteral("Tasten erforschen; Strg+Leertaste=Stoppen"));
    EXPECT_EQ(modes->PendingCue(), 1);
    modes->Timer5VoicePlayTimer();
    EXPECT_EQ(host.cues, std::vector<int>{1});

    Press(kA);
    Press(kA); // a held key repeats
    Press(kA);
    EXPECT_EQ(host.log.size(), 2u);
    EXPECT_EQ(LastEntry(), QStringLiteral("A wie Anton"));
    Press(kC); // a second key while the first is held
    EXPECT_EQ(LastEntry(), QStringLiteral("C wie Cäsar"));
    Release(kC);
    Release(kA);
    Press(kA);
    EXPECT_EQ(host.log.size(), 4u);

    Press(kUnknown);
    EXPECT_EQ(LastEntry(), QStringLiteral("Unbekannte Taste mit Scancode 112, Tastencode 255, erweitert 0"));
    EXPECT_EQ(modes->PendingCue(), 0) << "exploration has no cue of its own";

    Press(kCtrlL);
    Press(kSpace, true);
    DeliverStopRequest();
    EXPECT_EQ(modes->Modus(), mStop);
    EXPECT_EQ(LastEntry(), QStringLiteral("Erforschung beendet."));
    EXPECT_EQ(modes->PendingCue(), 2);
    EXPECT_EQ(host.status, QStringLiteral("Strg+E=Tasten erforschen; Strg+P=Tasten prüfen; Strg+R=Shortcuts "
                                          "erforschen; Strg+U=Shortcuts prüfen"));
}

TEST_F(LearningModesTest, CtrlSpaceStopsAndAltF4ClosesInBothKeyModesAlsoDuringTheBlockingTime)
{
    const struct {
        TModus modus;
        bool blocking;
        const char *summary;
    } cases[] = {
        {mErforschung, false, "Erforschung beendet."},
        {mPruefung, false, "Prüfung beendet."},
        {mPruefung, true, "Prüfung beendet. 0 von 1 richtig. 0 Punkte."},
    };
    for (const auto &c : cases) {
        Einstellungen.KeyTimeout = 1000;
        Start(c.modus);
        if (c.blocking) {
            modes->Timer4TimeoutTimer();
            ASSERT_TRUE(modes->TimeoutS);
        }
        // Ctrl alone first becomes the pending answer in the test; Ctrl+Space discards it.
        Press(kCtrlL);
        Press(kSpace, true);
        EXPECT_EQ(host.stopRequests, 1);
        Release(kSpace);
        Release(kCtrlL);
        Press(kAltL, false, true);
        Press(kF4, false, true);
        EXPECT_EQ(host.closeRequests, 1);
        Release(kF4);
        Release(kAltL);
        // In the blocking time the lone modifiers only beep.
        EXPECT_EQ(host.beeps, c.blocking ? 2 : 0);
        DeliverStopRequest();
        EXPECT_EQ(LastEntry(), QString::fromUtf8(c.summary)) << "a modifier was judged as an answer";
        host.closeRequests = 0;
        host.beeps = 0;
    }
}

TEST_F(LearningModesTest, StartingTheRunningModeAgainChangesNothing)
{
    Start(mPruefung);
    const std::size_t entries = host.log.size();
    const TKeyNameRec asked = modes->FindKey;
    modes->Timer5VoicePlayTimer();
    modes->SetModus(mPruefung);
    EXPECT_EQ(host.log.size(), entries);
    EXPECT_EQ(modes->FindKey, asked);
    EXPECT_EQ(modes->PendingCue(), 0);
    EXPECT_EQ(host.modeChanges.size(), 1u);

    // Another mode replaces it directly, without a stop announcement.
    modes->SetModus(mErforschung);
    EXPECT_EQ(host.log.size(), 1u);
    EXPECT_TRUE(LastEntry().startsWith(QStringLiteral("Starte Tastenerforschung")));
}

TEST_F(LearningModesTest, ShortcutModesDoNotStartWithoutShortcuts)
{
    SetProgramFolderForTests(QStringLiteral("/nonexistent-tastavox"));
    TShortcuts empty(keyNames.get());
    ASSERT_EQ(empty.Count(), 0);
    TLearningModes bare(host, *keyNames, *keyText, empty);
    bare.SetModus(mShortcutErforschung);
    bare.SetModus(mShortcutPruefung);
    EXPECT_EQ(bare.Modus(), mStop);
    EXPECT_TRUE(host.log.empty());
}

TEST_F(LearningModesTest, StartTextTellsLimitAndThinkingTime)
{
    const struct {
        int fragen;
        int timeout;
        QStringList lines;
    } cases[] = {
        {0, 0, {}},
        {5, 1000, {QStringLiteral("Es kommen 5 Fragen."), QStringLiteral("Bedenkzeit 1 Sekunde pro Frage.")}},
        {1, 5000, {QStringLiteral("Es kommt 1 Frage."), QStringLiteral("Bedenkzeit 5 Sekunden pro Frage.")}},
        {2, 1999, {QStringLiteral("Es kommen 2 Fragen."), QStringLiteral("Bedenkzeit 1 Sekunden pro Frage.")}},
    };
    for (const auto &c : cases) {
        Einstellungen.KeyFragen = c.fragen;
        Einstellungen.KeyTimeout = c.timeout;
        Start(mPruefung);
        ASSERT_EQ(host.log.size(), 1u) << "the start clears the log";
        QStringList lines = Lines();
        EXPECT_EQ(lines.takeFirst(),
                  QStringLiteral("Starte Tastenprüfung - Steuerung+Leertaste stoppt; ALT+F4 beendet das Programm ..."));
        EXPECT_TRUE(lines.takeLast().startsWith(QStringLiteral("Drücke ")));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(host.caretMoves, 1) << "the caret goes to the question";
        host.caretMoves = 0;
        modes->SetModus(mStop);
        EXPECT_EQ(LastEntry(), QStringLiteral("Prüfung beendet."));
    }
}

// ---- Key test --------------------------------------------------------------------------------

TEST_F(LearningModesTest, KeyTestJudgesCountsAndSummarises)
{
    Start(mPruefung);
    ASSERT_EQ(modes->Modus(), mPruefung);
    EXPECT_TRUE(LastLine().startsWith(QStringLiteral("Drücke "))) << LastLine().toStdString();

    Tap(AskedKey());
    ASSERT_GE(host.log.size(), 3u);
    EXPECT_EQ(host.log[host.log.size() - 2].text, QStringLiteral("Richtig!"));
    EXPECT_TRUE(LastEntry().startsWith(QStringLiteral("Richtig!\rDrücke ")));
    EXPECT_EQ(modes->PendingCue(), 4);

    const QString description = OtherKeyDescription();
    const Key wrong = OtherKey();
    Press(wrong);
    EXPECT_EQ(host.log[host.log.size() - 2].text, description + QStringLiteral(" ist falsch!"));
    EXPECT_EQ(modes->PendingCue(), 3);
    Release(wrong);

    modes->SetModus(mStop);
    EXPECT_EQ(LastEntry(), QStringLiteral("Prüfung beendet. 1 von 2 richtig. 1 Punkt."));
}

TEST_F(LearningModesTest, QuestionLimitEndsAfterTheLastAnswerIsAnnounced)
{
    for (bool right : {true, false}) {
        Einstellungen.KeyFragen = 1;
        Start(mPruefung);
        EXPECT_EQ(Lines()[1], QStringLiteral("Es kommt 1 Frage."));
        const QString wrongText = OtherKeyDescription() + QStringLiteral(" ist falsch!");
        const std::size_t before = host.log.size();
        Tap(right ? AskedKey() : OtherKey());
        // The answer is logged once, without a new question.
        ASSERT_EQ(host.log.size(), before + 1);
        EXPECT_EQ(LastEntry(), right ? QStringLiteral("Richtig!") : wrongText);
        EXPECT_TRUE(modes->PruefungEndPending());
        // Keys are not judged any more.
        Tap(AskedKey());
        EXPECT_EQ(host.log.size(), before + 1);
        EXPECT_EQ(modes->Modus(), mPruefung);
        EXPECT_EQ(host.stopRequests, 0);
        modes->Timer5VoicePlayTimer(); // without a voice the end follows at this tick
        DeliverStopRequest();
        EXPECT_EQ(modes->Modus(), mStop);
        EXPECT_EQ(LastEntry(), right ? QStringLiteral("Prüfung beendet. 1 von 1 richtig. 1 Punkt. Perfekt!")
                                     : QStringLiteral("Prüfung beendet. 0 von 1 richtig. 0 Punkte."));
    }
}

TEST_F(LearningModesTest, NoPerfectWhenATestWithEveryAnswerRightIsStoppedEarly)
{
    Einstellungen.KeyFragen = 3;
    Start(mPruefung);
    Tap(AskedKey());
    Tap(AskedKey());
    modes->SetModus(mStop);
    EXPECT_EQ(LastEntry(), QStringLiteral("Prüfung beendet. 2 von 2 richtig. 2 Punkte."));
}

TEST_F(LearningModesTest, TimeoutCountsWrongAndBlocksPressesBriefly)
{
    const struct {
        bool sounds;
        const char *voiceName;
        int blocking;
    } cases[] = {{false, "", 300}, {true, "", 600}, {false, "eine Stimme", 600}};
    for (const auto &c : cases) {
        Einstellungen.KeyTimeout = 2000;
        Einstellungen.SoundS = c.sounds;
        Einstellungen.Stimme = QString::fromUtf8(c.voiceName);
        Start(mPruefung);
        EXPECT_TRUE(modes->Timer4Timeout.isActive()); // no voice: the time counts from the written question
        EXPECT_EQ(modes->Timer4Timeout.interval(), 2000);

        modes->Timer4TimeoutTimer();
        EXPECT_EQ(host.log[host.log.size() - 2].text, QStringLiteral("Zeit ist abgelaufen!"));
        EXPECT_EQ(modes->PendingCue(), 5);
        EXPECT_TRUE(modes->TimeoutS);
        EXPECT_EQ(modes->Timer6TimeoutS.interval(), c.blocking);
        const std::size_t before = host.log.size();
        Tap(AskedKey()); // only beeps
        EXPECT_EQ(host.log.size(), before);
        EXPECT_EQ(host.beeps, 1);
        host.beeps = 0;
        modes->Timer6TimeoutSTimer();
        EXPECT_FALSE(modes->TimeoutS);
        Tap(AskedKey());
        EXPECT_EQ(host.log[host.log.size() - 2].text, QStringLiteral("Richtig!"));

        modes->SetModus(mStop);
        EXPECT_EQ(LastEntry(), QStringLiteral("Prüfung beendet. 1 von 2 richtig. 1 Punkt."));
        EXPECT_FALSE(modes->Timer4Timeout.isActive());
    }
}

TEST_F(LearningModesTest, WithoutThinkingTimeAQuestionWaitsForEver)
{
    Start(mPruefung);
    EXPECT_FALSE(modes->Timer4Timeout.isActive());
    modes->SpeechEndStream();
    EXPECT_FALSE(modes->Timer4Timeout.isActive());
}

TEST_F(LearningModesTest, ModifierIsJudgedAtItsReleaseUnlessAnotherKeyCame)
{
    Start(mPruefung);
    const TKeyNameRec leftShift = keyNames->FindKey({kShiftL.vk, kShiftL.scan, 0});
    ASSERT_FALSE(leftShift.KeyName.isEmpty());
    modes->FindKey = leftShift;

    Press(kShiftL);
    const std::size_t before = host.log.size();
    Press(kShiftL); // repeats of a held modifier
    EXPECT_EQ(host.log.size(), before);
    Release(kShiftL);
    EXPECT_EQ(host.log[host.log.size() - 2].text, QStringLiteral("Richtig!"));

    modes->FindKey = leftShift;
    Press(kShiftL);
    Press(kA); // Shift held while A is pressed answers with A
    EXPECT_EQ(host.log[host.log.size() - 2].text, QStringLiteral("A wie Anton ist falsch!"));
    Release(kA);
    const std::size_t afterA = host.log.size();
    Release(kShiftL);
    EXPECT_EQ(host.log.size(), afterA);

    Einstellungen.KeyTimeout = 3000;
    modes->Timer4Timeout.stop();
    Press(kShiftL);
    EXPECT_FALSE(modes->Timer4Timeout.isActive()) << "a pending modifier stops the thinking time";
    Press(kUnknown); // not in the catalogue: the modifier is spoiled, nothing judged
    Release(kUnknown);
    Release(kShiftL);
    EXPECT_EQ(host.log.size(), afterA);
    EXPECT_TRUE(modes->Timer4Timeout.isActive());
}

// ---- Thinking time and the voice -------------------------------------------------------------

TEST_F(LearningModesTest, ArmingTheRunningThinkingTimeKeepsItsCount)
{
    // Each of these happens during a question without answering it.
    const struct {
        const char *what;
        bool voice;
        std::function<void(TLearningModes &)> act;
    } cases[] = {
        {"capture switched on again", false, [](TLearningModes &m) { m.CaptureSwitchedOn(); }},
        {"end of an utterance", true, [](TLearningModes &m) { m.SpeechEndStream(); }},
        {"settings loaded", false, [](TLearningModes &m) { m.SetThinkingTime(9000); }},
    };
    for (const auto &c : cases) {
        Einstellungen.KeyTimeout = 5000;
        host.voice = c.voice;
        Start(mPruefung);
        if (c.voice)
            modes->SpeechEndStream(); // the question has been spoken
        ASSERT_TRUE(modes->Timer4Timeout.isActive()) << c.what;
        const int timerId = modes->Timer4Timeout.timerId();
        c.act(*modes);
        EXPECT_TRUE(modes->Timer4Timeout.isActive()) << c.what;
        EXPECT_EQ(modes->Timer4Timeout.timerId(), timerId) << c.what << ": the thinking time started afresh";
        EXPECT_EQ(modes->Timer4Timeout.interval(), 5000) << c.what;
        modes->SetModus(mStop);
    }
}

TEST_F(LearningModesTest, WithAVoiceTheThinkingTimeStartsWhenTheQuestionHasBeenSpoken)
{
    host.voice = true;
    Einstellungen.Stimme = QStringLiteral("eine Stimme");
    Einstellungen.KeyTimeout = 4000;
    Start(mPruefung);
    EXPECT_FALSE(modes->Timer4Timeout.isActive()) << "capture on leaves the time to the end of speech";
    modes->Timer5VoicePlayTimer();
    modes->Timer7TolkStopTimer();
    ASSERT_EQ(host.spoken.size(), 1);
    EXPECT_EQ(host.spoken[0], modes->ReText());
    modes->SpeechStartStream();
    EXPECT_FALSE(modes->Timer4Timeout.isActive());
    modes->SpeechEndStream();
    EXPECT_TRUE(modes->Timer4Timeout.isActive());
    EXPECT_EQ(modes->Timer4Timeout.interval(), 4000);

    // While capture is off (a menu is open) the end of speech starts nothing.
    modes->CaptureSwitchedOff();
    EXPECT_FALSE(modes->Timer4Timeout.isActive());
    modes->SpeechEndStream();
    EXPECT_FALSE(modes->Timer4Timeout.isActive());
}

TEST_F(LearningModesTest, AVoiceChosenWhileAQuestionWaitsLeavesItsThinkingTime)
{
    // The voice dialog opens during a key test (capture goes off), a voice is
    // confirmed there, the dialog closes (capture comes back). The question
    // was already said, so no end of speech will start its time.
    const struct {
        const char *what;
        bool voiceBefore;
    } cases[] = {
        {"screen reader, then a voice", false},
        {"one voice, then another", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Einstellungen.KeyTimeout = 3000;
        host.voice = c.voiceBefore;
        Einstellungen.Stimme = c.voiceBefore ? QStringLiteral("eine Stimme") : QString();
        Start(mPruefung);
        if (c.voiceBefore) {
            modes->Timer5VoicePlayTimer();
            modes->SpeechStartStream();
            modes->SpeechEndStream();
        }
        ASSERT_TRUE(modes->Timer4Timeout.isActive());

        modes->CaptureSwitchedOff();
        host.voice = true;
        Einstellungen.Stimme = QStringLiteral("andere Stimme");
        modes->VoiceApplied();
        EXPECT_FALSE(modes->Timer4Timeout.isActive()) << "no time runs while the dialog holds the keyboard";
        modes->CaptureSwitchedOn();
        EXPECT_TRUE(modes->Timer4Timeout.isActive()) << "the waiting question got no thinking time";
        EXPECT_EQ(modes->Timer4Timeout.interval(), 3000);
        // Leaving the window and coming back during that question: still owed.
        modes->CaptureSwitchedOff();
        modes->CaptureSwitchedOn();
        EXPECT_TRUE(modes->Timer4Timeout.isActive());

        // The next question is the new voice's again: its time starts when
        // it has been spoken.
        Tap(AskedKey());
        modes->CaptureSwitchedOff();
        modes->CaptureSwitchedOn();
        EXPECT_FALSE(modes->Timer4Timeout.isActive());
        modes->Timer5VoicePlayTimer();
        modes->SpeechStartStream();
        EXPECT_FALSE(modes->Timer4Timeout.isActive());
        modes->SpeechEndStream();
        EXPECT_TRUE(modes->Timer4Timeout.isActive());
        modes->SetModus(mStop);
        host.spoken.clear();
    }

    // Between modes there is no question to time.
    modes->VoiceApplied();
    modes->CaptureSwitchedOn();
    EXPECT_FALSE(modes->Timer4Timeout.isActive());
}

TEST_F(LearningModesTest, TheStoredVoiceComingAfterTheStartLosesNothingAndTakesOver)
{
    // The stored voice is still awaited when a key test starts (its voices
    // are being read): the start goes to the screen reader. The voice comes
    // before or after the start's cue; either way the question has its
    // thinking time, and from then on the voice speaks.
    const struct {
        const char *what;
        bool beforeCue;
    } cases[] = {
        {"before the start cue", true},
        {"after the start cue", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Einstellungen.KeyTimeout = 3000;
        Einstellungen.Stimme = QStringLiteral("eine Stimme");
        host.voice = false;
        host.spoken.clear();
        Start(mPruefung);
        ASSERT_EQ(host.log.size(), 1u);
        EXPECT_TRUE(host.log.front().announced) << "the start reached nobody";
        const QString start = modes->ReText();
        EXPECT_TRUE(modes->Timer4Timeout.isActive());

        if (c.beforeCue) {
            host.voice = true;
            modes->VoiceApplied();
            modes->Timer5VoicePlayTimer();
            modes->Timer7TolkStopTimer();
            // The voice says the start once more, cutting the screen reader off.
            EXPECT_EQ(host.spoken, QStringList{start});
            EXPECT_GT(host.screenReaderStops, 0);
        } else {
            modes->Timer5VoicePlayTimer();
            modes->Timer7TolkStopTimer();
            EXPECT_TRUE(host.spoken.isEmpty());
            host.voice = true;
            const int stops = host.screenReaderStops;
            modes->VoiceApplied();
            EXPECT_EQ(host.screenReaderStops, stops) << "the question the screen reader is saying was cut off";
        }
        const int stopsBeforeTheVoiceSpeaks = host.screenReaderStops;
        EXPECT_TRUE(modes->Timer4Timeout.isActive()) << "the question said before the voice came has no thinking time";
        EXPECT_EQ(modes->Timer4Timeout.interval(), 3000);
        // Leaving the window and coming back: the voice is in use now, but
        // that question still has its time.
        modes->CaptureSwitchedOff();
        modes->CaptureSwitchedOn();
        EXPECT_TRUE(modes->Timer4Timeout.isActive());

        const std::size_t before = host.log.size();
        Tap(AskedKey());
        ASSERT_GT(host.log.size(), before);
        for (std::size_t i = before; i < host.log.size(); ++i)
            EXPECT_FALSE(host.log[i].announced) << "the screen reader still gets " << host.log[i].text.toStdString();
        modes->Timer5VoicePlayTimer();
        ASSERT_FALSE(host.spoken.isEmpty());
        EXPECT_EQ(host.spoken.last(), modes->ReText());
        if (!c.beforeCue)
            EXPECT_EQ(host.screenReaderStops, stopsBeforeTheVoiceSpeaks + 1)
                << "the voice's first entry was spoken over the screen reader";
        modes->SpeechStartStream();
        modes->SpeechEndStream();
        EXPECT_TRUE(modes->Timer4Timeout.isActive());
        modes->SetModus(mStop);
    }
}

// A voice whose server stopped answering takes no text: each goes to the
// screen reader instead, a question's thinking time starts at once (no end
// of speech will come), and a test whose last answer it was ends.
TEST_F(LearningModesTest, WhatTheVoiceCannotTakeTheScreenReaderSays)
{
    host.voice = true;
    host.voiceFails = true;
    Einstellungen.Stimme = QStringLiteral("eine Stimme");
    Einstellungen.KeyFragen = 2;
    Einstellungen.KeyTimeout = 3000;
    Start(mPruefung);
    EXPECT_FALSE(modes->Timer4Timeout.isActive());
    modes->Timer5VoicePlayTimer();
    modes->Timer7TolkStopTimer();
    EXPECT_EQ(host.told, QStringList{modes->ReText()});
    EXPECT_TRUE(modes->Timer4Timeout.isActive()) << "the question has no thinking time";
    EXPECT_EQ(modes->Timer4Timeout.interval(), 3000);

    // The server answers again: the voice says the next entry.
    host.voiceFails = false;
    Tap(AskedKey());
    modes->Timer5VoicePlayTimer();
    EXPECT_EQ(host.spoken, QStringList{modes->ReText()});
    EXPECT_EQ(host.told.size(), 1);

    // And fails with the last answer: the test ends all the same.
    host.voiceFails = true;
    modes->SpeechEndStream();
    Tap(AskedKey());
    modes->Timer5VoicePlayTimer();
    EXPECT_EQ(host.told.size(), 2);
    EXPECT_EQ(host.told.last(), QStringLiteral("Richtig!"));
    DeliverStopRequest();
}

TEST_F(LearningModesTest, WithAVoiceATestEndsOnlyAfterItsLastUtterance)
{
    host.voice = true;
    Einstellungen.Stimme = QStringLiteral("eine Stimme");
    Einstellungen.KeyFragen = 1;
    Start(mPruefung);
    modes->Timer5VoicePlayTimer();
    modes->Timer7TolkStopTimer();
    modes->SpeechEndStream();
    Tap(AskedKey());
    EXPECT_EQ(LastEntry(), QStringLiteral("Richtig!"));
    modes->Timer5VoicePlayTimer();
    EXPECT_EQ(host.spoken.last(), QStringLiteral("Richtig!"));
    EXPECT_EQ(host.stopRequests, 0) << "the test ended before its last answer was spoken";
    modes->SpeechEndStream();
    DeliverStopRequest();
    EXPECT_EQ(LastEntry(), QStringLiteral("Prüfung beendet. 1 von 1 richtig. 1 Punkt. Perfekt!"));
}

TEST_F(LearningModesTest, ScreenReaderIsSilencedOnlyWhileAVoiceSpeaks)
{
    for (bool voice : {true, false}) {
        host.voice = voice;
        host.screenReaderStops = 0;
        host.voiceAndScreenReader.clear();
        host.log.clear();
        Start(mErforschung);
        modes->Timer5VoicePlayTimer(); // the start cue
        modes->Timer7TolkStopTimer();
        Press(kA);
        Release(kA);
        modes->SetModus(mStop);

        if (voice) {
            // Log entries go to assistive technology only when no voice of ours speaks.
            for (const Entry &e : host.log)
                EXPECT_EQ(e.how, TAnnouncement::Silent) << e.text.toStdString();
            // Twice in the mode switch and once 100 ms after the control.
            // Silencing the screen reader cuts the voice too, so the voice's
            // start text waits for the last of them.
            const QString silenced = QStringLiteral("screen reader silenced");
            EXPECT_EQ(host.voiceAndScreenReader,
                      (QStringList{silenced, silenced, silenced,
                                   QStringLiteral("voice: Starte Tastenerforschung - Steuerung+Leertaste stoppt; "
                                                  "ALT+F4 beendet das Programm ...")}));
        } else {
            // The start entry waits for what the screen reader says (its echo
            // of the start key); the key's entry and the stop entry cut off
            // the one before, as a voice would. The log is not read again
            // 100 ms after the start: that would cut off and repeat the start entry.
            const std::vector<std::pair<QString, TAnnouncement>> expected{
                {QStringLiteral(
                     "Starte Tastenerforschung - Steuerung+Leertaste stoppt; ALT+F4 beendet das Programm ..."),
                 TAnnouncement::AfterCurrentSpeech},
                {QStringLiteral("A wie Anton"), TAnnouncement::ReplacingPrevious},
                {QStringLiteral("Erforschung beendet."), TAnnouncement::ReplacingPrevious},
            };
            ASSERT_EQ(host.log.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(host.log[i].text, expected[i].first);
                EXPECT_EQ(host.log[i].how, expected[i].second) << host.log[i].text.toStdString();
            }
            EXPECT_EQ(host.screenReaderStops, 2) << "the host is asked; it ignores the request without a voice";
        }
        modes->SetModus(mStop);
    }
}

TEST_F(LearningModesTest, AJudgedAnswerReachesTheScreenReaderOnceTogetherWithTheNextQuestion)
{
    Einstellungen.KeyFragen = 3;
    Einstellungen.KeyTimeout = 1000;
    Start(mPruefung);
    // What each answer writes to the log.
    const auto entriesOf = [this](const std::function<void()> &answer) {
        const std::size_t before = host.log.size();
        answer();
        return std::vector<Entry>(host.log.begin() + static_cast<std::ptrdiff_t>(before), host.log.end());
    };
    const struct {
        const char *verdict;
        std::function<void()> answer;
    } cases[] = {
        {"Richtig!", [this] { Tap(AskedKey()); }},
        {"Zeit ist abgelaufen!", [this] { modes->Timer4TimeoutTimer(); }},
    };
    // The answer alone is logged but not announced; answer and question are
    // announced as one entry, the one a voice would speak.
    for (const auto &c : cases) {
        const QString verdict = QString::fromUtf8(c.verdict);
        const std::vector<Entry> written = entriesOf(c.answer);
        ASSERT_EQ(written.size(), 2u) << c.verdict;
        EXPECT_EQ(written[0].text, verdict);
        EXPECT_FALSE(written[0].announced) << c.verdict;
        EXPECT_TRUE(written[1].text.startsWith(verdict + QStringLiteral("\rDrücke "))) << c.verdict;
        // It cuts off the question still being said, as a voice would.
        EXPECT_EQ(written[1].how, TAnnouncement::ReplacingPrevious) << c.verdict;
        modes->Timer6TimeoutSTimer();
    }
    // The answer that ends the test stands alone and is announced.
    const std::vector<Entry> last = entriesOf([this] { Tap(AskedKey()); });
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].text, QStringLiteral("Richtig!"));
    EXPECT_EQ(last[0].how, TAnnouncement::ReplacingPrevious);
}

TEST_F(LearningModesTest, AKeyboardLetGoByTheHookThreadEndsTheModeAsTheUserWould)
{
    const struct {
        TModus modus;
        TKeyboardRelease release;
        int stops;
        int closes;
    } cases[] = {
        {mErforschung, {TKeyboardReleaseReason::MainThreadStalled, TExitGesture::None}, 1, 0},
        {mPruefung, {TKeyboardReleaseReason::KeyQueueFull, TExitGesture::Stop}, 1, 0},
        {mPruefung, {TKeyboardReleaseReason::MainThreadStalled, TExitGesture::Close}, 0, 1},
        {mShortcutPruefung, {TKeyboardReleaseReason::ExitNotTaken, TExitGesture::Stop}, 1, 0},
        {mStop, {TKeyboardReleaseReason::MainThreadStalled, TExitGesture::None}, 0, 0},
    };
    for (const auto &c : cases) {
        if (c.modus != mStop)
            Start(c.modus);
        modes->CaptureSwitchedOff();
        modes->KeyboardReleased(c.release);
        EXPECT_EQ(host.stopRequests, c.stops) << static_cast<int>(c.modus);
        EXPECT_EQ(host.closeRequests, c.closes) << static_cast<int>(c.modus);
        if (host.stopRequests > 0) {
            DeliverStopRequest();
            EXPECT_TRUE(LastEntry().endsWith(u'.')) << "no stop announcement";
        }
        modes->SetModus(mStop);
        host.closeRequests = 0;
    }
}

TEST_F(LearningModesTest, ClosingSilencesTheModes)
{
    Start(mErforschung);
    host.closing = true;
    const std::size_t before = host.log.size();
    modes->Speak(smStop);
    modes->Timer5VoicePlayTimer();
    modes->Timer7TolkStopTimer();
    EXPECT_EQ(host.log.size(), before);
    EXPECT_TRUE(host.cues.empty());
}

// ---- Shortcut modes ---------------------------------------------------------------------------

TEST_F(LearningModesTest, ShortcutExplorationNamesTheCombinationAtTheLastRelease)
{
    Start(mShortcutErforschung);
    ASSERT_EQ(modes->Modus(), mShortcutErforschung);
    EXPECT_EQ(LastEntry(), QStringLiteral("Starte Shortcut-Erforschung - Escape lange gedrückt halten stoppt ..."));

    Press(kCtrlL);
    Press(kC);
    Press(kC);
    Release(kC);
    Press(kV);
    Release(kV);
    EXPECT_EQ(host.log.size(), 1u);
    Release(kCtrlL);
    EXPECT_EQ(LastEntry(), QStringLiteral("Steuerung links plus C plus V - keine Beschreibung vorhanden."));

    Chord({kCtrlL, kC});
    EXPECT_EQ(LastEntry(), QStringLiteral("Steuerung links plus C - Kopieren"));

    // Ctrl+Space and Alt+F4 are combinations like any other here.
    Chord({kCtrlL, kSpace});
    Chord({kAltL, kF4});
    EXPECT_EQ(host.stopRequests, 0);
    EXPECT_EQ(host.closeRequests, 0);
    EXPECT_EQ(host.log.size(), 5u);
}

TEST_F(LearningModesTest, EscapeHeldAloneStopsAtItsRelease)
{
    Start(mShortcutErforschung);
    Press(kEsc);
    EXPECT_TRUE(modes->Timer8ShortcutStop.isActive());
    modes->Timer8ShortcutStopTimer();
    Press(kA); // another key afterwards does not cancel the stop
    Release(kEsc);
    EXPECT_EQ(modes->Modus(), mShortcutErforschung);
    Release(kA);
    EXPECT_EQ(modes->Modus(), mStop);
    EXPECT_EQ(LastEntry(), QStringLiteral("Erforschung beendet."));

    // Escape after another key never arms the stop.
    Start(mShortcutErforschung);
    Press(kA);
    Press(kEsc);
    EXPECT_FALSE(modes->Timer8ShortcutStop.isActive());
}

TEST_F(LearningModesTest, EscapeStopsByItsCodesWhateverTheCatalogueCallsIt)
{
    // The shipped catalogue without its Escape line, and with Escape's codes
    // claimed by an earlier line under another name.
    const QStringList shipped = [] {
        QFile file(QStringLiteral(TASTAVOX_SOURCE_DIR "/Daten/KeyNames.txt"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll()).split(u'\n');
    }();
    QStringList withoutEscape;
    for (const QString &line : shipped)
        if (!line.startsWith(QStringLiteral("_ESC_ ")))
            withoutEscape << line;
    ASSERT_EQ(withoutEscape.size(), shipped.size() - 1);
    QStringList renamed = withoutEscape;
    renamed.prepend(QStringLiteral("_ABBRUCH_ 4 = 0x01,0x1B,0"));

    for (const QStringList &lines : {withoutEscape, renamed}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("KeyNames.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join(u'\n').toUtf8());
        file.close();
        TKeyNames catalogue(path);
        ASSERT_GT(catalogue.Count(), 2);
        ASSERT_NE(catalogue.FindKey({kEsc.vk, kEsc.scan, 0}).KeyName, QStringLiteral("_ESC_"));
        TLearningModes bare(host, catalogue, *keyText, *shortcuts);
        bare.SetModus(mShortcutErforschung);
        bare.CaptureSwitchedOn();
        bare.CapturedKey({kEsc.vk, kEsc.scan, 0}, false, false, false);
        ASSERT_TRUE(bare.Timer8ShortcutStop.isActive());
        bare.Timer8ShortcutStopTimer();
        bare.CapturedKey({kEsc.vk, kEsc.scan, LLKHF_UP}, true, false, false);
        EXPECT_EQ(bare.Modus(), mStop) << lines.first().toStdString();
    }
}

TEST_F(LearningModesTest, ShortcutTestByMeaningAndByCombination)
{
    for (int kind : {0, 1}) {
        Einstellungen.ShortcutPruefart = kind;
        Start(mShortcutPruefung);
        ASSERT_EQ(modes->Modus(), mShortcutPruefung);
        const QString question = LastLine();
        EXPECT_TRUE(question.startsWith(kind == 0 ? QStringLiteral("Führe aus: ") : QStringLiteral("Drücke ")))
            << question.toStdString();

        // A wrong combination names what was pressed.
        Tap(kEsc);
        EXPECT_EQ(host.log[host.log.size() - 2].text, QStringLiteral("Escape ist falsch!"));

        Press(kEsc);
        modes->Timer8ShortcutStopTimer();
        Release(kEsc);
        EXPECT_EQ(LastEntry(), QStringLiteral("Prüfung beendet. 0 von 1 richtig. 0 Punkte."));
    }
}

TEST_F(LearningModesTest, EscapeDuringTheBlockingTimeDiscardsItsCombinationButALongHoldStillStops)
{
    Einstellungen.ShortcutTimeout = 3000;
    Start(mShortcutPruefung);
    modes->Timer4TimeoutTimer();
    ASSERT_TRUE(modes->TimeoutS);
    const std::size_t afterTimeout = host.log.size();

    Press(kA); // any other key only beeps
    Release(kA);
    EXPECT_EQ(host.beeps, 1);
    Tap(kEsc); // begins a combination that is discarded
    EXPECT_EQ(host.log.size(), afterTimeout);
    modes->Timer6TimeoutSTimer();
    Tap(kEsc); // after the blocking time Escape is an answer again
    EXPECT_EQ(host.log[host.log.size() - 2].text, QStringLiteral("Escape ist falsch!"));

    modes->Timer4TimeoutTimer();
    Press(kEsc);
    ASSERT_TRUE(modes->Timer8ShortcutStop.isActive());
    modes->Timer8ShortcutStopTimer();
    Release(kEsc);
    EXPECT_EQ(modes->Modus(), mStop);
    EXPECT_EQ(LastEntry(), QStringLiteral("Prüfung beendet. 0 von 3 richtig. 0 Punkte."));
}

TEST_F(LearningModesTest, RandomKindAlternatesAndDecidesQuestionAndJudging)
{
    Einstellungen.ShortcutPruefart = 2;
    Start(mShortcutPruefung);
    int byMeaning = 0;
    int byCombination = 0;
    for (int i = 0; i < 40; ++i) {
        const QString question = LastLine();
        const int kind = modes->ShortcutFragePruefart();
        if (kind == 0) {
            ++byMeaning;
            EXPECT_TRUE(question.startsWith(QStringLiteral("Führe aus: "))) << question.toStdString();
        } else {
            ++byCombination;
            EXPECT_TRUE(question.startsWith(QStringLiteral("Drücke "))) << question.toStdString();
        }
        // The exact combination asked for is right whichever kind was drawn.
        const QStringList keys = modes->ShortcutExpected().KeyCombo.split(u'+');
        ASSERT_FALSE(keys.isEmpty());
        std::vector<Key> chord;
        for (const QString &id : keys) {
            TKeyNameRec rec;
            for (const TKeyNameRec &r : keyNames->Liste)
                if (r.KeyName == id || (id == QStringLiteral("_STRG_") && r.KeyName == QStringLiteral("_STRGL_")) ||
                    (id == QStringLiteral("_ALT_") && r.KeyName == QStringLiteral("_ALTL_")) ||
                    (id == QStringLiteral("_UMSCH_") && r.KeyName == QStringLiteral("_UMSCHL_")) ||
                    (id == QStringLiteral("_WIN_") && r.KeyName == QStringLiteral("_WINL_"))) {
                    rec = r;
                    break;
                }
            ASSERT_FALSE(rec.KeyName.isEmpty()) << id.toStdString();
            chord.push_back(
                {static_cast<std::uint32_t>(rec.ScanCodem), static_cast<std::uint32_t>(rec.vkCode), rec.ExtendedS});
        }
        for (const Key &k : chord)
            Press(k);
        for (auto it = chord.rbegin(); it != chord.rend(); ++it)
            Release(*it);
        EXPECT_EQ(host.log[host.log.size() - 2].text, QStringLiteral("Richtig!"))
            << modes->ShortcutExpected().KeyCombo.toStdString();
    }
    EXPECT_GT(byMeaning, 5);
    EXPECT_GT(byCombination, 5);
}

TEST_F(LearningModesTest, ShortcutKeysAreNotJudgedWhileTheTestEndIsPending)
{
    Einstellungen.ShortcutFragen = 1;
    Start(mShortcutPruefung);
    Tap(kEsc);
    ASSERT_TRUE(modes->PruefungEndPending());
    const std::size_t before = host.log.size();
    Tap(kA);
    Press(kEsc);
    EXPECT_FALSE(modes->Timer8ShortcutStop.isActive());
    EXPECT_EQ(host.log.size(), before);
}

TEST_F(LearningModesTest, CaptureGoingOffLosesTheCombinationInProgress)
{
    Start(mShortcutErforschung);
    Press(kCtrlL);
    Press(kC);
    modes->CaptureSwitchedOff();
    modes->CaptureSwitchedOn();
    Release(kC); // releases whose presses were forgotten complete nothing
    Release(kCtrlL);
    EXPECT_EQ(host.log.size(), 1u);
    Chord({kCtrlL, kV});
    EXPECT_EQ(LastEntry(), QStringLiteral("Steuerung links plus V - Einfügen"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
