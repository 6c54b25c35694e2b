// The help menu's parts that need no window: which editor titles show a
// file, the update configuration's bytes and how it reaches the shared
// temporary folder, the mail link and the About text.

#include "app/HelpMenu.h"

#include "app/EditorWindowTitle.h"
#include "data/DataFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// ---- the title rule ----

struct TitleCase {
    // Label used for the printed parameter and the generated test name.
    const char *name;
    const char *title;
    // Whether IsEditorTitleOf must accept the title as showing kFile.
    bool shows;
};

// Lets GoogleTest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const TitleCase &c, std::ostream *out)
{
    *out << c.name;
}

class EditorTitleTest : public ::testing::TestWithParam<TitleCase> {};

// The file as the cases see it: in a folder with a blank, below the home folder.
const QString kHome = QStringLiteral("/home/anna");
// The folder has a blank and lies below kHome, so a title may show it in full or with ~ for the
// home folder; both forms must match.
const QString kFile = QStringLiteral("/home/anna/Mein Tastavox/Tastavox-Hilfe.txt");

TEST_P(EditorTitleTest, SaysWhetherTheWindowShowsTheFile)
{
    EXPECT_EQ(IsEditorTitleOf(QString::fromUtf8(GetParam().title), kFile, kHome), GetParam().shows);
}

// The rule by example: the exact file name, at most one leading *, then an optional closed [...]
// note or trailing " *". Next comes an optional folder, in parentheses or between dashes, that
// must be this file's folder, then a dash or long dash before a known editor name in any letter
// case. A longer or shorter name, two stars, an unclosed bracket, another folder, no program or an
// unknown one after the dash all fail. The lambda makes the case name the test name, so names keep
// to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Titles, EditorTitleTest,
    ::testing::Values(TitleCase{"Mousepad", "Tastavox-Hilfe.txt - Mousepad", true},
                      TitleCase{"MousepadUnsaved", "*Tastavox-Hilfe.txt - Mousepad", true},
                      TitleCase{"MousepadReadOnly", "Tastavox-Hilfe.txt [Schreibgeschützt] - Mousepad", true},
                      TitleCase{"MousepadFullPath", "/home/anna/Mein Tastavox/Tastavox-Hilfe.txt - Mousepad", true},
                      TitleCase{"MousepadTildePath", "*~/Mein Tastavox/Tastavox-Hilfe.txt - Mousepad", true},
                      TitleCase{"GeditWithFolder", "Tastavox-Hilfe.txt (~/Mein Tastavox) - gedit", true},
                      TitleCase{"GeditUnsaved", "*Tastavox-Hilfe.txt (~/Mein Tastavox) - gedit", true},
                      TitleCase{"GeditOtherFolder", "Tastavox-Hilfe.txt (~/Downloads) - gedit", false},
                      TitleCase{"PlumaFullFolder", "Tastavox-Hilfe.txt (/home/anna/Mein Tastavox) - Pluma", true},
                      TitleCase{"Xed", "*Tastavox-Hilfe.txt (~/Mein Tastavox) - xed", true},
                      TitleCase{"Leafpad", "*Tastavox-Hilfe.txt - Leafpad", true},
                      TitleCase{"Geany", "*Tastavox-Hilfe.txt - ~/Mein Tastavox - Geany", true},
                      TitleCase{"GeanyOtherFolder", "Tastavox-Hilfe.txt - ~/Downloads - Geany", false},
                      TitleCase{"KateEmDash", "Tastavox-Hilfe.txt \xE2\x80\x94 Kate", true},
                      TitleCase{"KWriteModified", "Tastavox-Hilfe.txt * \xE2\x80\x94 KWrite", true},
                      TitleCase{"EditorNameInOtherCase", "Tastavox-Hilfe.txt - MOUSEPAD", true},
                      TitleCase{"Browser", "Tastavox-Hilfe.txt - Mozilla Firefox", false},
                      TitleCase{"OtherFile", "Kurztasten.txt - Mousepad", false},
                      TitleCase{"NameOnlyBeginsTheSame", "Tastavox-Hilfe.txt.bak - Mousepad", false},
                      TitleCase{"NameOnlyEndsTheSame", "Alte-Tastavox-Hilfe.txt - Mousepad", false},
                      TitleCase{"NoEditorName", "Tastavox-Hilfe.txt", false},
                      TitleCase{"TwoStars", "**Tastavox-Hilfe.txt - Mousepad", false},
                      TitleCase{"OpenBracket", "Tastavox-Hilfe.txt [Schreibgeschützt - Mousepad", false},
                      TitleCase{"Terminal", "anna@pc: ~/Mein Tastavox", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EditorTitle, FileNameAloneMatchesWhateverTheFolder)
{
    // An editor that shows only the name cannot tell the folder; the first
    // such window is taken, which is what a user who opened it wants.
    EXPECT_TRUE(IsEditorTitleOf(QStringLiteral("Kurztasten.txt - Mousepad"), QStringLiteral("/opt/x/Kurztasten.txt"),
                                QString()));
    // Without a file path no title matches, not even one carrying a file name.
    EXPECT_FALSE(IsEditorTitleOf(QStringLiteral("Kurztasten.txt - Mousepad"), QString(), kHome));
}

// ---- the update configuration ----

TEST(UpdateConfig, StartSettingsGiveTheSixLinesInWindows1252WithCrLf)
{
    const TDisplayFont font; // the start settings
    // Six CR LF lines: the title twice, the program path in a one-byte code page (the Ü is the
    // single byte 0xDC, not two UTF-8 bytes), then "Tastavox", the font size before its name, and
    // a last line of bold flag, font colour and background. -16777208 is 0xFF000008 read as a
    // signed 32-bit number; 16777215 is the clWhite passed in.
    const QByteArray bytes = THelpMenu::UpdateConfigBytes(QStringLiteral("Tastavox V1.22"),
                                                          QStringLiteral("/opt/Übungen/tastavox"), font, clWhite);
    EXPECT_EQ(bytes, QByteArray("Tastavox V1.22\r\n"
                                "Tastavox V1.22\r\n"
                                "/opt/\xDC"
                                "bungen/tastavox\r\n"
                                "Tastavox\r\n"
                                "12 Arial\r\n"
                                "0 -16777208 16777215\r\n"));
}

TEST(UpdateConfig, BoldFontAndOwnColours)
{
    TDisplayFont font;
    font.Name = QStringLiteral("DejaVu Sans");
    font.Size = 28;
    font.Bold = true;
    // Bold gives 1 in the last line's first field, this colour is written as 255, and clBlack
    // follows as 0.
    font.Color = 0x000000FF; // red
    const QList<QByteArray> lines =
        THelpMenu::UpdateConfigBytes(QStringLiteral("Titel"), QStringLiteral("/p"), font, clBlack).split('\n');
    ASSERT_EQ(lines.size(), 7); // six lines and nothing after the last CR LF
    EXPECT_EQ(lines[4], "28 DejaVu Sans\r");
    EXPECT_EQ(lines[5], "1 255 0\r");
    EXPECT_EQ(lines[6], "");
}

class UpdateWriteTest : public ::testing::Test {
protected:
    // TMPDIR points at one private folder, where the configuration must land. The program folder
    // points at another, where ProgramFile looks for the update program. TearDown puts both back,
    // removing TMPDIR if it was unset before.
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        ASSERT_TRUE(program.isValid());
        oldTmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        SetProgramFolderForTests(program.path());
    }
    void TearDown() override
    {
        SetProgramFolderForTests(QString());
        if (oldTmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmpdir);
    }
    // Where StartUpdate must write: Tastavox.cfg directly in the folder TMPDIR names.
    QString Config() const { return QDir(temporary.path()).filePath(QStringLiteral("Tastavox.cfg")); }
    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        // A marker in place of the contents, so a missing file cannot match an empty expectation.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    static void WriteFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Nothing of ours left beside the configuration.
    QStringList Leftovers() const
    {
        // Hidden entries are listed too, so a dot-named file left over from writing would show
        // here.
        QStringList names = QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("Tastavox.cfg"));
        return names;
    }

    QTemporaryDir temporary;
    QTemporaryDir program;
    QByteArray oldTmpdir;
    // Arbitrary content with CR LF that the written file must match byte for byte.
    const QByteArray config{"eins\r\nzwei\r\n"};
};

TEST_F(UpdateWriteTest, GoesIntoTheTemporaryFolderPrivately)
{
    EXPECT_EQ(THelpMenu::UpdateConfigPath(), Config());
    ASSERT_TRUE(THelpMenu::StartUpdate(config));
    EXPECT_EQ(Read(Config()), config);
    // No read or write bit for group or others may be set on the written configuration.
    EXPECT_EQ(QFileInfo(Config()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(UpdateWriteTest, PlantedLinkIsReplacedNotFollowed)
{
    // A link at the configuration's name must not lead the write into its target: the target keeps
    // its bytes and the name becomes a plain file with the new content.
    const QString victim = QDir(program.path()).filePath(QStringLiteral("fremd.txt"));
    WriteFile(victim, "unberührt");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(Config()).constData()), 0);
    ASSERT_TRUE(THelpMenu::StartUpdate(config));
    EXPECT_EQ(Read(victim), QByteArray("unberührt"));
    EXPECT_FALSE(QFileInfo(Config()).isSymLink());
    EXPECT_EQ(Read(Config()), config);

    // A dangling link, as one planted for a file not there yet.
    ASSERT_TRUE(QFile::remove(Config()));
    const QString absent = QDir(program.path()).filePath(QStringLiteral("neu.txt"));
    ASSERT_EQ(::symlink(QFile::encodeName(absent).constData(), QFile::encodeName(Config()).constData()), 0);
    ASSERT_TRUE(THelpMenu::StartUpdate(config));
    EXPECT_FALSE(QFileInfo::exists(absent));
    EXPECT_EQ(Read(Config()), config);
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(UpdateWriteTest, ReadOnlyFileLeftFromBeforeIsOverwritten)
{
    // The owner may only read the old file, and the new content must still arrive.
    WriteFile(Config(), "alt");
    ASSERT_TRUE(QFile::setPermissions(Config(), QFile::ReadOwner));
    ASSERT_TRUE(THelpMenu::StartUpdate(config));
    EXPECT_EQ(Read(Config()), config);
}

TEST_F(UpdateWriteTest, ConfigurationThatCannotBeReplacedFails)
{
    // A folder in its place cannot be replaced by a file, not even by root.
    ASSERT_TRUE(QDir(temporary.path()).mkpath(QStringLiteral("Tastavox.cfg/inhalt")));
    EXPECT_FALSE(THelpMenu::StartUpdate(config));
    EXPECT_TRUE(QFileInfo(Config()).isDir());
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(UpdateWriteTest, MissingTemporaryFolderFails)
{
    // TMPDIR names a folder that does not exist, and StartUpdate must report failure.
    qputenv("TMPDIR", QFile::encodeName(QDir(temporary.path()).filePath(QStringLiteral("fehlt"))));
    EXPECT_FALSE(THelpMenu::StartUpdate(config));
}

TEST_F(UpdateWriteTest, UpdateProgramGetsTheBareFileName)
{
    const QString trace = QDir(program.path()).filePath(QStringLiteral("argumente"));
    const QString updater = THelpMenu::ProgramFile(THelpMenu::kUpdateProgram);
    // The shell script placed as the update program writes its argument count and each argument,
    // each followed by |, into a side file. It then renames that file to the trace path, so the
    // trace appears complete or not at all.
    WriteFile(
        updater,
        QStringLiteral("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '%1.neu'\nmv '%1.neu' '%1'\n").arg(trace).toUtf8());
    // UpdateProgramPresent wants an executable file: the fresh script only counts once the owner's
    // execute bit is set.
    EXPECT_FALSE(THelpMenu::UpdateProgramPresent()); // not executable yet
    ASSERT_TRUE(QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_TRUE(THelpMenu::UpdateProgramPresent());
    ASSERT_TRUE(THelpMenu::StartUpdate(config));
    // The program runs on its own; its trace appears whole once it ran.
    QElapsedTimer waited;
    waited.start();
    // StartUpdate does not wait for the program, so the trace is polled every 10 ms for at most
    // ten seconds.
    while (!QFileInfo::exists(trace) && waited.elapsed() < 10000)
        QThread::msleep(10);
    // One argument: the configuration's file name without its folder.
    EXPECT_EQ(Read(trace), QByteArray("1|Tastavox.cfg|"));
}

// ---- the shipped texts ----

TEST(ShippedHelpTexts, PlainUtf8WithShortLinesAndBesideTheBuiltProgram)
{
    // Each shipped help text must be UTF-8 without a byte order mark, with LF endings and lines of
    // at most 72 characters. It must begin with the program's name, and its copy in the build's
    // program folder must be byte for byte the same. TASTAVOX_SOURCE_DIR and TASTAVOX_PROGRAM_DIR
    // are string literals from the build.
    for (const char *name : {THelpMenu::kHelpFile, THelpMenu::kShortcutsFile, THelpMenu::kHistoryFile}) {
        SCOPED_TRACE(name);
        QFile source(QStringLiteral(TASTAVOX_SOURCE_DIR "/Hilfe/") + QString::fromUtf8(name));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "a mark some editors show as a character";
        EXPECT_FALSE(bytes.contains('\r'));
        const QString text = QString::fromUtf8(bytes);
        // Decoding and encoding again reproduce the bytes only if they were valid UTF-8, as
        // invalid sequences turn into replacement characters.
        EXPECT_EQ(text.toUtf8(), bytes) << "not UTF-8";
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_LE(lines[i].size(), 72) << "line " << i + 1;
        // The first line names the program, as a screen reader meets it first.
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Tastavox V1.22 - ")));

        QFile built(QStringLiteral(TASTAVOX_PROGRAM_DIR "/") + QString::fromUtf8(name));
        ASSERT_TRUE(built.open(QIODevice::ReadOnly)) << "not copied beside the program";
        EXPECT_EQ(built.readAll(), bytes);
    }
}

TEST(ShippedHelpTexts, ContentsOfTheGuideNameItsHeadings)
{
    // Lines after the one reading exactly "Inhalt" belong to the contents until the first empty
    // line. Each "Kapitel " line there is a promise and each one elsewhere is a heading; both
    // lists must agree in order and wording, with at least ten chapters. A "Kapitel " line before
    // "Inhalt" counts as a heading.
    QFile file(QStringLiteral(TASTAVOX_SOURCE_DIR "/Hilfe/Tastavox-Hilfe.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QStringList promised;
    QStringList headings;
    bool inContents = false;
    for (const QString &line : lines) {
        if (line == QStringLiteral("Inhalt")) {
            inContents = true;
            continue;
        }
        if (inContents && line.isEmpty())
            inContents = false;
        if (!line.startsWith(QStringLiteral("Kapitel ")))
            continue;
        (inContents ? promised : headings) << line;
    }
    EXPECT_GE(promised.size(), 10);
    EXPECT_EQ(headings, promised);
}

// ---- mail link and About text ----

TEST(MakerAddresses, MailLinkCarriesTheSubjectAndNoAddressNoLink)
{
    // An address gives a mailto link whose subject is the title, its blank written as %20. With no
    // address the URL is empty, and nullopt ends the override so later tests see the real
    // addresses.
    THelpMenu::SetMakerAddressesForTests(TMakerAddresses{QStringLiteral("info@example.org"), {}, {}});
    EXPECT_EQ(THelpMenu::MailUrl().toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:info@example.org?subject=Tastavox%20V1.22"));
    THelpMenu::SetMakerAddressesForTests(TMakerAddresses{});
    EXPECT_TRUE(THelpMenu::MailUrl().isEmpty());
    THelpMenu::SetMakerAddressesForTests(std::nullopt);
}

TEST(AboutText, ThirteenLinesWithWhatSupportNeeds)
{
    TAboutFacts facts;
    facts.ProgramFile = QStringLiteral("/opt/tastavox/tastavox");
    facts.KeyTextFile = QStringLiteral("/opt/tastavox/Daten/KeyText1.txt");
    facts.ShortcutFile = QStringLiteral("/opt/tastavox/Daten/Shortcuts3.txt");
    facts.SettingsFile = QStringLiteral("/home/anna/.config/Tastavox/Tastavox.conf");
    facts.Voice = QStringLiteral("eSpeak NG German (de)");
    facts.EspeakVoices = 1;
    facts.SpeechdVoices = -1;
    facts.ScreenReader = QStringLiteral("Orca\nmit Zeilenumbruch");
    // Thirteen lines joined by CR LF: name, purpose, ten lines of facts and the Qt version built
    // with. A line break inside a fact must not add a line: the screen reader's name shows a ? in
    // its place. A voice count of 1 takes the singular, and -1 for the speech service reads as not
    // built in.
    const QStringList lines = THelpMenu::AboutText(facts).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[0], QStringLiteral("Tastavox V1.22"));
    EXPECT_EQ(lines[1],
              QStringLiteral("Mit diesem Programm können PC-Tastatur und Shortcuts erforscht und geprüft werden."));
    EXPECT_EQ(lines[12], QStringLiteral("Dieses Programm wurde mit C++ und Qt " QT_VERSION_STR " programmiert."));
    const QString middle = lines.mid(2, 10).join(u'\n');
    for (const QString &fact : {facts.ProgramFile, facts.KeyTextFile, facts.ShortcutFile, facts.SettingsFile,
                                facts.Voice, QStringLiteral("espeak-ng mit 1 Stimme"),
                                QStringLiteral("speech-dispatcher nicht eingebaut"), QStringLiteral("Orca?mit")})
        EXPECT_TRUE(middle.contains(fact)) << fact.toStdString();

    // No voice of ours and no screen reader: said so, not left blank.
    const QString plain = THelpMenu::AboutText(TAboutFacts{});
    // Empty facts still give thirteen lines, with words for no own voice and no screen reader
    // instead of blanks.
    EXPECT_TRUE(plain.contains(QStringLiteral("Stimme: keine eigene, es spricht der Bildschirmleser")));
    EXPECT_TRUE(plain.contains(QStringLiteral("Bildschirmleser: keiner gefunden")));
    EXPECT_EQ(plain.split(QStringLiteral("\r\n")).size(), 13);
}

} // namespace
