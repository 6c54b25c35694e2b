/*
 * Tests TSoundCues with a RecordingSoundPlayer that appends each request to a shared string list
 * instead of playing anything, inside a temporary program folder whose Sounds/ holds empty
 * Starten.wav and Richtig.wav. Each test drives the cues and compares the list: a play request
 * must log "stop" first, then "play <full path>" only when sounds are on and the file exists.
 * SetUp points the program folder at the temporary one and resets the global settings; TearDown
 * destroys the cues, then restores both.
 */
#include "speech/SoundCues.h"

#include "RecordingSoundPlayer.h"
#include "data/DataFolder.h"
#include "settings/DatenC.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace SoundTest;

namespace {

// A program folder whose Sounds/ holds only Starten.wav and Richtig.wav.
class SoundCuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("Sounds")));
        // Empty files are enough: the recording player never opens them, so only whether a file
        // exists can matter.
        for (const char *name : {"Starten.wav", "Richtig.wav"}) {
            QFile f(Sound(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        SetProgramFolderForTests(FDir.path());
        ResetSettingsToDefaults();
        // Shared rather than owned by the player, so the list outlives the player that the cues
        // own and still holds the stop logged at destruction.
        FCalls = std::make_shared<QStringList>();
        FCues = std::make_unique<TSoundCues>(std::make_unique<RecordingSoundPlayer>(FCalls));
    }
    void TearDown() override
    {
        // Destroyed first, while folder and settings are still those of the test.
        FCues.reset();
        SetProgramFolderForTests(QString());
        ResetSettingsToDefaults();
    }

    QString Sound(const QString &name) const { return FDir.path() + QStringLiteral("/Sounds/") + name; }
    QString Play(const QString &name) const { return QStringLiteral("play ") + Sound(name); }

    QTemporaryDir FDir;
    std::shared_ptr<QStringList> FCalls;
    std::unique_ptr<TSoundCues> FCues;
};

// One row of the play table; file is a name inside Sounds/, and plays says whether a play entry
// must follow the stop.
struct PlayCase {
    std::string name;
    bool soundOn;
    QString file;
    bool plays; // else only stops
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const PlayCase &c, std::ostream *os)
{
    *os << c.name;
}

class SoundCuesPlay : public SoundCuesTest, public ::testing::WithParamInterface<PlayCase> {};

// Whatever the settings and the file, the cue still playing is stopped
// first; only a present file with sounds on is then played.
TEST_P(SoundCuesPlay, StopsFirstThenPlaysOnlyWhatIsAllowed)
{
    const PlayCase &c = GetParam();
    // Einstellungen is global state, so SetUp and TearDown reset it to defaults around each case.
    Einstellungen.SoundS = c.soundOn;
    FCues->PlaySound(c.file);
    QStringList expected{QStringLiteral("stop")};
    if (c.plays)
        expected << Play(c.file);
    EXPECT_EQ(*FCalls, expected);
}

// Timeout.wav is never created, so the Missing rows ask for a file that does not exist.
INSTANTIATE_TEST_SUITE_P(Cues, SoundCuesPlay,
                         ::testing::Values(PlayCase{"OnPresent", true, QStringLiteral("Starten.wav"), true},
                                           PlayCase{"OffPresent", false, QStringLiteral("Starten.wav"), false},
                                           PlayCase{"OnMissing", true, QStringLiteral("Timeout.wav"), false},
                                           PlayCase{"OffMissing", false, QStringLiteral("Timeout.wav"), false},
                                           PlayCase{"OnEmptyName", true, QString(), false},
                                           PlayCase{"OffEmptyName", false, QString(), false}),
                         [](const ::testing::TestParamInfo<PlayCase> &info) { return info.param.name; });

TEST_F(SoundCuesTest, CueNumbersNameTheFiles)
{
    EXPECT_EQ(TSoundCues::CueFileName(1), QStringLiteral("Starten.wav"));
    EXPECT_EQ(TSoundCues::CueFileName(2), QStringLiteral("Stoppen.wav"));
    EXPECT_EQ(TSoundCues::CueFileName(3), QStringLiteral("Falsch.wav"));
    EXPECT_EQ(TSoundCues::CueFileName(4), QStringLiteral("Richtig.wav"));
    EXPECT_EQ(TSoundCues::CueFileName(5), QStringLiteral("Timeout.wav"));
    // Numbers outside 1 to 5 name no file.
    for (int none : {0, -1, 6, 100})
        EXPECT_TRUE(TSoundCues::CueFileName(none).isEmpty()) << none;
}

TEST_F(SoundCuesTest, PlayCuePlaysItsFileAndOtherNumbersOnlyStop)
{
    // Expected log: cue 4 gives stop and play Richtig.wav, cue 0 only stop, cue 1 stop and play
    // Starten.wav, cue 6 only stop, and Stop one more stop, seven entries in all.
    FCues->PlayCue(4);
    FCues->PlayCue(0);
    FCues->PlayCue(1);
    FCues->PlayCue(6);
    FCues->Stop();
    EXPECT_EQ(*FCalls, (QStringList{QStringLiteral("stop"), Play(QStringLiteral("Richtig.wav")), QStringLiteral("stop"),
                                    QStringLiteral("stop"), Play(QStringLiteral("Starten.wav")), QStringLiteral("stop"),
                                    QStringLiteral("stop")}));
}

// The folder is looked up at each call, not remembered from the first.
TEST_F(SoundCuesTest, FollowsTheProgramFolder)
{
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    ASSERT_TRUE(QDir(other.path()).mkdir(QStringLiteral("Sounds")));
    QFile f(other.path() + QStringLiteral("/Sounds/Falsch.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    SetProgramFolderForTests(other.path());
    FCues->PlayCue(3);
    // Only the last entry is checked, since the stop logged before it comes first.
    EXPECT_EQ(FCalls->last(), QStringLiteral("play ") + other.path() + QStringLiteral("/Sounds/Falsch.wav"));
}

TEST_F(SoundCuesTest, StopsWhenDestroyed)
{
    // The only entry is the stop logged while the cues are destroyed; nothing had been played
    // before.
    FCues.reset();
    EXPECT_EQ(*FCalls, QStringList{QStringLiteral("stop")});
}

} // namespace
