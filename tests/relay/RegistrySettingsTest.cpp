// The relay's store: what a second start writes, what the running instance
// takes, and that neither side loses or jams a command.

#include "relay/RegistrySettings.h"

#include "../settings/QtPrinters.h"
#include "RelayFolder.h"

#include <QThread>
#include <gtest/gtest.h>
#include <thread>

void PrintTo(const TRegistrySettings &settings, std::ostream *out)
{
    *out << "{Parameters ";
    PrintTo(settings.Parameters, out);
    *out << ", SetFocus ";
    PrintTo(settings.SetFocus, out);
    *out << ", Close ";
    PrintTo(settings.Close, out);
    *out << ", ActivationToken ";
    PrintTo(settings.ActivationToken, out);
    *out << '}';
}

namespace {

const QString kApp = QStringLiteral("Tastavox");

class RegistrySettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }

    RelayFolder folder;
};

TEST_F(RegistrySettingsTest, ASecondStartsCommandIsTakenOnceAndTheKeyGoesWithIt)
{
    ASSERT_TRUE(WriteRegistryCommand(QStringLiteral("\\Tastavox"), TRegistrySettings{{}, QStringLiteral("1"), {}}));
    EXPECT_EQ(RelayFolder::Content(), QByteArray("ProgramSetFocus=s:1\n"));

    TRegistrySettings taken{QStringLiteral("alt"), QStringLiteral("alt"), QStringLiteral("alt")};
    ASSERT_TRUE(TakeRegistryCommand(kApp, taken));
    EXPECT_EQ(taken, (TRegistrySettings{{}, QStringLiteral("1"), {}}));
    EXPECT_EQ(RelayFolder::Content(), QByteArray("<missing>"));

    EXPECT_FALSE(TakeRegistryCommand(kApp, taken));
    EXPECT_EQ(taken, TRegistrySettings{}) << "the record is cleared even when nothing is found";
}

TEST_F(RegistrySettingsTest, NothingToWriteTouchesNothing)
{
    EXPECT_TRUE(WriteRegistryCommand(kApp, TRegistrySettings{}));
    EXPECT_FALSE(QFileInfo::exists(RelayFolder::Folder()));
}

TEST_F(RegistrySettingsTest, AllThreeAreWrittenInTheirOrder)
{
    ASSERT_TRUE(
        WriteRegistryCommand(kApp, TRegistrySettings{QStringLiteral("a b"), QStringLiteral("1"), QStringLiteral("1")}));
    EXPECT_EQ(RelayFolder::Content(), QByteArray("ProgramParameters=s:a b\nProgramSetFocus=s:1\nProgramClose=s:1\n"));
}

// A second start that a launcher gave an activation token passes it on with
// the bring-to-front command, in the same write, so that the watcher never
// takes one without the other.
TEST_F(RegistrySettingsTest, TheLaunchersTokenTravelsWithTheBringToFrontCommand)
{
    const TRegistrySettings command{{}, QStringLiteral("1"), {}, QStringLiteral("mutter-token_7")};
    ASSERT_TRUE(WriteRegistryCommand(kApp, command));
    EXPECT_EQ(RelayFolder::Content(), QByteArray("ProgramSetFocus=s:1\nProgramActivationToken=s:mutter-token_7\n"));
    TRegistrySettings taken;
    ASSERT_TRUE(TakeRegistryCommand(kApp, taken));
    EXPECT_EQ(taken, command);
    EXPECT_EQ(RelayFolder::Content(), QByteArray("<missing>"));
}

// Relay files as a second start, an older program or a user may leave them.
struct TakeCase {
    const char *what;
    const char *file;
    bool found;
    TRegistrySettings taken;
    const char *left; // the file afterwards
};

void PrintTo(const TakeCase &c, std::ostream *out)
{
    *out << c.what;
}

class TakeTable : public RegistrySettingsTest, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(TakeTable, TakesTheFourValuesAndLeavesTheRest)
{
    const TakeCase &c = GetParam();
    RelayFolder::Put(c.file);
    TRegistrySettings taken;
    EXPECT_EQ(TakeRegistryCommand(kApp, taken), c.found);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(RelayFolder::Content(), QByteArray(c.left));
}

const QString k1 = QStringLiteral("1");

INSTANTIATE_TEST_SUITE_P(
    Files, TakeTable,
    ::testing::Values(
        TakeCase{"SetFocus", "ProgramSetFocus=s:1\n", true, {{}, k1, {}}, "<missing>"},
        TakeCase{"AllThree",
                 "ProgramClose=s:ja\nProgramSetFocus=s:1\nProgramParameters=s: -x \n",
                 true,
                 {QStringLiteral(" -x "), k1, QStringLiteral("ja")},
                 "<missing>"},
        TakeCase{"SetFocusWithToken",
                 "ProgramActivationToken=s:abc\nProgramSetFocus=s:1\n",
                 true,
                 {{}, k1, {}, QStringLiteral("abc")},
                 "<missing>"},
        // An older running instance leaves the token; a newer one takes it
        // with the next command, or deletes it unread when it starts.
        TakeCase{
            "TokenAlone", "ProgramActivationToken=s:abc\n", true, {{}, {}, {}, QStringLiteral("abc")}, "<missing>"},
        TakeCase{"NamesInAnyCase", "programsetfocus=s:1\nPROGRAMCLOSE=s:1\n", true, {{}, k1, k1}, "<missing>"},
        TakeCase{"ForeignValueStays", "Fremd=s:x\nProgramSetFocus=s:1\n", true, {{}, k1, {}}, "Fremd=s:x\n"},
        TakeCase{"OnlyForeignValue", "Fremd=s:x\n", false, {}, "Fremd=s:x\n"},
        TakeCase{"EmptyFileGoes", "", false, {}, "<missing>"},
        TakeCase{"EmptyText", "ProgramSetFocus=s:\n", true, {}, "<missing>"},
        // Left where it is, a value that cannot be read as text would be met
        // again by every poll, and every command after it with it.
        TakeCase{"NumberIsDeletedUnread", "ProgramSetFocus=i:1\n", true, {}, "<missing>"},
        TakeCase{"UnknownTypeIsDeletedUnread", "ProgramClose=z:1\n", true, {}, "<missing>"},
        TakeCase{"NumberBesideText",
                 "ProgramSetFocus=i:1\nProgramClose=s:1\nFremd=i:7\n",
                 true,
                 {{}, {}, k1},
                 "Fremd=i:7\n"}),
    [](const ::testing::TestParamInfo<TakeCase> &info) { return std::string(info.param.what); });

TEST_F(RegistrySettingsTest, WhileAnotherHoldsTheStoreNothingIsTakenAndNothingLost)
{
    RelayFolder::Put("ProgramSetFocus=s:1\n");
    HeldFolderLock writer(RelayFolder::Folder());
    ASSERT_TRUE(writer.Held());
    TRegistrySettings taken;
    EXPECT_FALSE(TakeRegistryCommand(kApp, taken)) << "a stuck holder costs one poll, not the command";
    EXPECT_EQ(RelayFolder::Content(), QByteArray("ProgramSetFocus=s:1\n"));

    writer.Release();
    EXPECT_TRUE(TakeRegistryCommand(kApp, taken));
    EXPECT_EQ(taken.SetFocus, k1);
}

// A writer adds a command while a take is under way: it must reach the
// running instance, now or at the next poll. Reading the values, deleting
// them and then deleting the file as a second step would throw the new
// command away with the file.
TEST_F(RegistrySettingsTest, ACommandWrittenDuringATakeIsNotLost)
{
    RelayFolder::Put("ProgramSetFocus=s:1\n");
    HeldFolderLock writer(RelayFolder::Folder());
    ASSERT_TRUE(writer.Held());

    TRegistrySettings first;
    std::thread taker([&first] { TakeRegistryCommand(kApp, first); });
    // Gives a taker that reads before it locks the time to read the old file.
    QThread::msleep(20);
    RelayFolder::Put("ProgramSetFocus=s:1\nProgramClose=s:1\n");
    writer.Release();
    taker.join();

    TRegistrySettings second;
    TakeRegistryCommand(kApp, second);
    EXPECT_EQ(first.Close + second.Close, k1) << "the close command was lost or taken twice";
    EXPECT_EQ(RelayFolder::Content(), QByteArray("<missing>"));
}

} // namespace
