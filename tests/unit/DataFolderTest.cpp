/*
 * Checks where data, sound and help files are looked up, on a throwaway tree whose program and
 * user data folders are set through the test hooks before each test and cleared after it. The
 * standard path tries the user's file, then Daten below the program folder, then the program
 * folder itself. Numbered variants also search the folder of the file now in use. Installed and
 * built layouts are told apart by where the shipped files lie, and the real user folder comes from
 * XDG_DATA_HOME or HOME.
 */
#include "data/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A temporary tree with a program folder ("prog"), maybe an installed prefix
// around it, and a user's own data folder ("user").
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolderForTests(Path(QStringLiteral("prog")));
        SetUserDataFolderForTests(Path(QStringLiteral("user")));
    }
    // Both overrides go back to empty strings after each test.
    void TearDown() override
    {
        SetProgramFolderForTests(QString());
        SetUserDataFolderForTests(QString());
    }
    // Creates the parent folders first, at any depth, then an empty file: "prog/Daten/KeyText.txt"
    // yields root/prog/Daten with the file in it.
    void Touch(const QString &relative)
    {
        QDir(root.path()).mkpath(QFileInfo(relative).path());
        QFile file(root.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Absolute, cleaned path of a path relative to the tree's root, the form the expectations are
    // compared in.
    QString Path(const QString &relative) const { return QDir::cleanPath(root.filePath(relative)); }
    QTemporaryDir root;
};

TEST_F(DataFolderTest, StandardPathTakesTheUsersFileThenDatenThenTheProgramFolder)
{
    // The first existing file in the order user, prog/Daten, prog wins. With none of them, the
    // program folder's path comes back anyway, and a folder named KeyText.txt in the user's folder
    // is passed over as no file.
    struct Case {
        const char *name;
        QStringList present;
        QString expected;
    } cases[] = {
        {"user's file first", {"user/KeyText.txt", "prog/Daten/KeyText.txt", "prog/KeyText.txt"}, "user/KeyText.txt"},
        {"then Daten/", {"prog/Daten/KeyText.txt", "prog/KeyText.txt"}, "prog/Daten/KeyText.txt"},
        {"then the program folder", {"prog/KeyText.txt"}, "prog/KeyText.txt"},
        {"program folder even when missing", {"prog/Daten/KeyNames.txt"}, "prog/KeyText.txt"},
        {"a folder of the name in the user's is no file",
         {"user/KeyText.txt/x", "prog/Daten/KeyText.txt"},
         "prog/Daten/KeyText.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty tree: removeRecursively deletes the root folder too, and
        // Touch's mkpath builds it again.
        QDir(root.path()).removeRecursively();
        for (const QString &file : c.present)
            Touch(file);
        EXPECT_EQ(StandardDataPath(QStringLiteral("KeyText.txt")), Path(c.expected));
    }
}

// The number replaces %s in the pattern: nr 3 turns "KeyText%s.txt" into KeyText3.txt. The search
// goes user folder, then the current file's folder, then prog/Daten. If none has the file, the
// path beside the current file is returned. A number below 1 gives the standard file as
// StandardDataPath finds it. In the third case the current file is the user's, so both first
// folders lack KeyText1.txt and prog/Daten/KeyText1.txt is taken.
TEST_F(DataFolderTest, NumberedVariantsComeFromTheUserThenBesideTheCurrentFileThenTheProgram)
{
    struct Case {
        const char *name;
        QStringList present;
        QString current;
        int nr;
        QString expected;
    } cases[] = {
        {"beside the current file",
         {"prog/Daten/KeyText3.txt"},
         "prog/Daten/KeyText.txt",
         3,
         "prog/Daten/KeyText3.txt"},
        {"the user's own before the shipped one",
         {"user/KeyText3.txt", "prog/Daten/KeyText3.txt"},
         "prog/Daten/KeyText.txt",
         3,
         "user/KeyText3.txt"},
        {"the shipped one while the current file is the user's",
         {"user/KeyText.txt", "prog/Daten/KeyText1.txt"},
         "user/KeyText.txt",
         1,
         "prog/Daten/KeyText1.txt"},
        {"back to the user's standard file",
         {"user/KeyText.txt", "prog/Daten/KeyText.txt"},
         "prog/Daten/KeyText2.txt",
         0,
         "user/KeyText.txt"},
        {"back to the shipped standard file from the user's list",
         {"prog/Daten/KeyText.txt", "user/KeyText5.txt"},
         "user/KeyText5.txt",
         0,
         "prog/Daten/KeyText.txt"},
        {"a list loaded from elsewhere keeps its folder",
         {"other/KeyText4.txt", "prog/Daten/KeyText4.txt"},
         "other/KeyText.txt",
         4,
         "other/KeyText4.txt"},
        {"nowhere: beside the current file",
         {"prog/Daten/KeyText.txt"},
         "prog/Daten/KeyText.txt",
         9,
         "prog/Daten/KeyText9.txt"},
        {"numbers below 1 mean the standard file",
         {"prog/Daten/KeyText.txt"},
         "prog/Daten/KeyText.txt",
         -2,
         "prog/Daten/KeyText.txt"},
    };
    // In the "elsewhere" case, other/KeyText4.txt is found beside the current file before the
    // program's Daten copy is tried.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root.path()).removeRecursively();
        for (const QString &file : c.present)
            Touch(file);
        EXPECT_EQ(NumberedDataPath(Path(c.current), QStringLiteral("KeyText%s.txt"), c.nr), Path(c.expected));
    }
}

// With the program in prefix/bin, the shipped files are looked for in prefix/share/tastavox. Sound
// paths are built there though no sound file exists. Help paths point into its Hilfe folder, even
// for History.txt, which exists nowhere.
TEST_F(DataFolderTest, InstalledFilesAreFoundFromTheProgramsOwnFolder)
{
    SetProgramFolderForTests(Path(QStringLiteral("prefix/bin")));
    Touch(QStringLiteral("prefix/bin/tastavox"));
    Touch(QStringLiteral("prefix/bin/Tastavox-Hilfe.txt"));
    Touch(QStringLiteral("prefix/share/tastavox/Daten/KeyNames.txt"));
    Touch(QStringLiteral("prefix/share/tastavox/Hilfe/Tastavox-Hilfe.txt"));
    EXPECT_EQ(ProgramFilesFolder(), Path(QStringLiteral("prefix/share/tastavox")));
    EXPECT_EQ(StandardDataPath(QStringLiteral("KeyNames.txt")),
              Path(QStringLiteral("prefix/share/tastavox/Daten/KeyNames.txt")));
    EXPECT_EQ(SoundFilePath(QStringLiteral("Starten.wav")),
              Path(QStringLiteral("prefix/share/tastavox/Sounds/Starten.wav")));
    EXPECT_EQ(HelpFilePath(QStringLiteral("Tastavox-Hilfe.txt")),
              Path(QStringLiteral("prefix/share/tastavox/Hilfe/Tastavox-Hilfe.txt")));
    // Installed, a help text beside the program is a stray copy, not the
    // one that ships.
    EXPECT_EQ(HelpFilePath(QStringLiteral("History.txt")),
              Path(QStringLiteral("prefix/share/tastavox/Hilfe/History.txt")));
}

// When Daten lies beside the program, that folder is the program files folder. Help texts are then
// expected directly beside the program, not in the Hilfe folder that also holds one.
TEST_F(DataFolderTest, BuiltFilesLieBesideTheProgram)
{
    Touch(QStringLiteral("prog/tastavox"));
    Touch(QStringLiteral("prog/Daten/KeyNames.txt"));
    Touch(QStringLiteral("prog/Hilfe/Kurztasten.txt"));
    EXPECT_EQ(ProgramFilesFolder(), Path(QStringLiteral("prog")));
    EXPECT_EQ(StandardDataPath(QStringLiteral("KeyNames.txt")), Path(QStringLiteral("prog/Daten/KeyNames.txt")));
    EXPECT_EQ(SoundFilePath(QStringLiteral("Falsch.wav")), Path(QStringLiteral("prog/Sounds/Falsch.wav")));
    EXPECT_EQ(HelpFilePath(QStringLiteral("Kurztasten.txt")), Path(QStringLiteral("prog/Kurztasten.txt")));
}

// The real folder comes from the environment, as the base directory rules
// give it.
TEST(UserDataFolder, FollowsXdgDataHomeElseTheHomeFolder)
{
    // Both variables are saved before and set back after the cases, as the process environment is
    // shared with every other test.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    // An absolute XDG_DATA_HOME is taken with a trailing slash dropped. Unset, empty or relative
    // values fall back to .local/share below HOME, and Tastavox/Daten is appended in every case.
    struct Case {
        const char *dataHome; // nullptr: unset
        const char *expected;
    } cases[] = {
        {"/srv/daten", "/srv/daten/Tastavox/Daten"},
        {"/srv/daten/", "/srv/daten/Tastavox/Daten"},
        {nullptr, "/home/anna/.local/share/Tastavox/Daten"},
        {"", "/home/anna/.local/share/Tastavox/Daten"},
        {"relativ/daten", "/home/anna/.local/share/Tastavox/Daten"},
    };
    qputenv("HOME", "/home/anna");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dataHome ? c.dataHome : "(unset)");
        // nullptr removes the variable instead of setting it empty, which the "" case checks on
        // its own.
        if (c.dataHome)
            qputenv("XDG_DATA_HOME", c.dataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        EXPECT_EQ(UserDataFolder(), QString::fromLatin1(c.expected));
    }
    qputenv("HOME", oldHome);
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

} // namespace
