#include "data/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolderForTests(program.path()); }
    void TearDown() override { SetProgramFolderForTests(QString()); }
    void Touch(const QString &relative)
    {
        QDir(program.path()).mkpath(QFileInfo(relative).path());
        QFile file(program.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QTemporaryDir program;
};

TEST_F(DataFolderTest, DatenBesideTheProgramComesFirst)
{
    Touch(QStringLiteral("Daten/KeyNames.txt"));
    Touch(QStringLiteral("KeyNames.txt"));
    EXPECT_EQ(StandardDataPath(QStringLiteral("KeyNames.txt")), program.filePath(QStringLiteral("Daten/KeyNames.txt")));
}

TEST_F(DataFolderTest, ProgramFolderIsTheFallbackEvenWhenMissing)
{
    Touch(QStringLiteral("Daten/KeyNames.txt"));
    EXPECT_EQ(StandardDataPath(QStringLiteral("KeyText.txt")), program.filePath(QStringLiteral("KeyText.txt")));
}

TEST_F(DataFolderTest, NumberedVariantsLieBesideTheCurrentFile)
{
    const QString current = program.filePath(QStringLiteral("KeyText.txt"));
    EXPECT_EQ(NumberedDataPath(current, QStringLiteral("KeyText%s.txt"), 3),
              program.filePath(QStringLiteral("KeyText3.txt")));
    EXPECT_EQ(NumberedDataPath(current, QStringLiteral("KeyText%s.txt"), 0), current);
    EXPECT_EQ(NumberedDataPath(current, QStringLiteral("KeyText%s.txt"), -2), current);
}

} // namespace
