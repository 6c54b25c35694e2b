/*
 * Exercises RegistryKey, which maps registry-style key paths to files and reads and writes typed
 * values in them. Each test points XDG_CONFIG_HOME and XDG_RUNTIME_DIR into a fresh temporary
 * folder, the runtime one made owner-only, and puts them back afterwards. The tests follow a key's
 * life: OpenKey or OpenFile loads the file, writes, deletes and reads work on the key's own copy,
 * and Flush or CloseKey merges the pending changes into what is on disk at that moment and writes
 * it in one go. They also cover files that must not be opened or replaced, leftover temporary
 * files of writers, links and access rights, and setting a too large file aside.
 */
#include "platform/registry/RegistryKey.h"

#include "FileSizeLimit.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class RegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every later path lives in this folder, so nothing else can run without it.
        ASSERT_TRUE(FDir.isValid());
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toLocal8Bit());
        const QString runtime = FDir.filePath(QStringLiteral("runtime"));
        // The runtime folder is made owner-only so that it counts as private; otherwise the bare
        // key name would not map into it.
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", FOldConfig);
        qputenv("XDG_RUNTIME_DIR", FOldRuntime);
    }

    // The file the settings key is expected to use under the config folder.
    QString FileName() const { return FDir.filePath(QStringLiteral("config/Tastavox/Tastavox.conf")); }
    // A missing file reads as "<missing>", so it cannot be mistaken for an empty one.
    QByteArray OnDisk() const
    {
        QFile file(FileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Creates the parent folders first and truncates, so each call leaves exactly the given bytes.
    void PutOnDisk(const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(FileName()).absolutePath());
        QFile file(FileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir FDir;
    QByteArray FOldConfig;
    QByteArray FOldRuntime;
};

TEST_F(RegistryKeyTest, SettingsKeyLivesInTheUsersConfigFolder)
{
    // A leading or trailing backslash and letter case do not matter for the settings path.
    for (const char *path : {"\\Software\\Tastavox", "Software\\Tastavox", "\\SOFTWARE\\tastavox\\"})
        EXPECT_EQ(RegistryKey::FileForKey(QString::fromLatin1(path)), FileName()) << path;
    // An empty path, a parent of the key, another key, a subkey or a parent step map to no file.
    for (const char *path : {"", "\\Software", "\\Software\\Other", "\\Software\\Tastavox\\Sub", "..\\Tastavox"})
        EXPECT_TRUE(RegistryKey::FileForKey(QString::fromLatin1(path)).isEmpty()) << path;
    // The bare name is the relay key, which lives in the runtime folder instead of the config
    // folder.
    EXPECT_EQ(RegistryKey::FileForKey(QStringLiteral("Tastavox")),
              FDir.filePath(QStringLiteral("runtime/Tastavox/relay.conf")));
}

// Without create, a missing key fails to open and no folder is made; the unopened key refuses
// writes, and an unknown path fails even with create.
TEST_F(RegistryKeyTest, OpeningWithoutCreatingLeavesAMissingKeyMissing)
{
    RegistryKey key;
    EXPECT_FALSE(key.OpenKey(QStringLiteral("\\Software\\Tastavox"), false));
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(FileName()).absolutePath()));
    EXPECT_FALSE(key.WriteInteger(QStringLiteral("a"), 1));
    EXPECT_FALSE(key.OpenKey(QStringLiteral("\\Software\\Unknown"), true));
}

// A created key has no values; closing it writes an empty file, which then opens without create.
TEST_F(RegistryKeyTest, CreatingMakesAnEmptyKey)
{
    RegistryKey key;
    ASSERT_TRUE(key.OpenKey(QStringLiteral("\\Software\\Tastavox"), true));
    EXPECT_TRUE(key.GetValueNames().isEmpty());
    EXPECT_TRUE(key.CloseKey());
    EXPECT_EQ(OnDisk(), QByteArray());
    EXPECT_TRUE(key.OpenKey(QStringLiteral("\\Software\\Tastavox"), false));
}

TEST_F(RegistryKeyTest, ValuesKeepTheirTypes)
{
    {
        RegistryKey key;
        ASSERT_TRUE(key.OpenFile(FileName(), true));
        EXPECT_TRUE(key.WriteString(QStringLiteral("Text"), QStringLiteral("5")));
        EXPECT_TRUE(key.WriteInteger(QStringLiteral("Number"), -5));
        EXPECT_TRUE(key.WriteBool(QStringLiteral("Flag"), true));
        // An empty name is refused.
        EXPECT_FALSE(key.WriteString(QString(), QStringLiteral("no name")));
        ASSERT_TRUE(key.CloseKey());
    }
    // Appends a line with no type prefix, which the key keeps as a value of unknown type.
    PutOnDisk(OnDisk() + "Odd=5\n");
    RegistryKey key;
    ASSERT_TRUE(key.OpenFile(FileName(), false));
    const QString text = QStringLiteral("Text"), number = QStringLiteral("Number"), flag = QStringLiteral("Flag"),
                  odd = QStringLiteral("Odd"), missing = QStringLiteral("Missing");

    // A reader returns a value only for its own type, except that integers and booleans can be
    // read as each other.
    EXPECT_EQ(key.ReadString(text), QStringLiteral("5"));
    EXPECT_EQ(key.ReadInteger(text), std::nullopt);
    EXPECT_EQ(key.ReadBool(text), std::nullopt);

    EXPECT_EQ(key.ReadInteger(number), -5);
    EXPECT_EQ(key.ReadBool(number), true); // both are 32-bit numbers in the registry
    EXPECT_EQ(key.ReadString(number), std::nullopt);

    EXPECT_EQ(key.ReadBool(flag), true);
    EXPECT_EQ(key.ReadInteger(flag), 1);
    EXPECT_EQ(key.ReadString(flag), std::nullopt);

    // An untyped value exists but reads as nothing through every reader.
    EXPECT_TRUE(key.ValueExists(odd));
    EXPECT_EQ(key.ReadString(odd), std::nullopt);
    EXPECT_EQ(key.ReadInteger(odd), std::nullopt);
    EXPECT_EQ(key.ReadBool(odd), std::nullopt);

    EXPECT_FALSE(key.ValueExists(missing));
    EXPECT_EQ(key.ReadString(missing), std::nullopt);
}

TEST_F(RegistryKeyTest, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    RegistryKey key;
    ASSERT_TRUE(key.OpenFile(FileName(), true));
    key.WriteInteger(QStringLiteral("WindowState"), 1);
    // The second write changes the value but keeps the first spelling and position.
    key.WriteInteger(QStringLiteral("windowstate"), 2);
    key.WriteString(QStringLiteral("Zweiter"), QStringLiteral("x"));
    EXPECT_EQ(key.GetValueNames(), QStringList({QStringLiteral("WindowState"), QStringLiteral("Zweiter")}));
    EXPECT_EQ(key.ReadInteger(QStringLiteral("WINDOWSTATE")), 2);
    ASSERT_TRUE(key.CloseKey());
    EXPECT_EQ(OnDisk(), QByteArray("WindowState=i:2\nZweiter=s:x\n"));
}

// Changes stay in the key until it closes; the file on disk is unchanged before CloseKey.
TEST_F(RegistryKeyTest, ChangesReachTheFileAllTogetherWhenTheKeyCloses)
{
    PutOnDisk("A=i:1\nB=i:2\n");
    RegistryKey key;
    ASSERT_TRUE(key.OpenFile(FileName(), false));
    key.WriteInteger(QStringLiteral("A"), 10);
    // DeleteValue ignores case and returns false once the value is already gone.
    EXPECT_TRUE(key.DeleteValue(QStringLiteral("b")));
    EXPECT_FALSE(key.DeleteValue(QStringLiteral("b")));
    // Hex style writes at least six digits, so 3 becomes 0x000003.
    key.WriteInteger(QStringLiteral("C"), 3, RegistryIntegerStyle::Hex);
    EXPECT_EQ(key.GetValueNames(), QStringList({QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(OnDisk(), QByteArray("A=i:1\nB=i:2\n"));
    ASSERT_TRUE(key.CloseKey());
    EXPECT_EQ(OnDisk(), QByteArray("A=i:10\nC=i:0x000003\n"));
    // Lists hidden and system files too, so a leftover temporary file with a dot name would show
    // up.
    EXPECT_EQ(QDir(QFileInfo(FileName()).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList(QStringLiteral("Tastavox.conf")))
        << "no temporary file is left behind";
}

// On close each key merges only its own changes into the file as it is then: first adds First and
// drops Gone, second then adds Second and sets Shared, giving Shared, First, Second.
TEST_F(RegistryKeyTest, TwoWritersKeepEachOthersChanges)
{
    PutOnDisk("Shared=i:0\nGone=i:0\n");
    RegistryKey first, second;
    ASSERT_TRUE(first.OpenFile(FileName(), false));
    ASSERT_TRUE(second.OpenFile(FileName(), false));
    first.WriteInteger(QStringLiteral("First"), 1);
    first.DeleteValue(QStringLiteral("Gone"));
    second.WriteInteger(QStringLiteral("Second"), 2);
    second.WriteInteger(QStringLiteral("Shared"), 2);
    ASSERT_TRUE(first.CloseKey());
    // Flush writes second's changes and reloads, so it also picks up First from the other writer.
    ASSERT_TRUE(second.Flush());
    EXPECT_EQ(second.ReadInteger(QStringLiteral("First")), 1) << "a flush sees what others wrote";
    ASSERT_TRUE(second.CloseKey());
    EXPECT_EQ(OnDisk(), QByteArray("Shared=i:2\nFirst=i:1\nSecond=i:2\n"));
}

// After first's flush, Shared=1 is no longer a pending change, so first's close writes only Other
// and leaves second's Shared=2 in place.
TEST_F(RegistryKeyTest, WrittenChangesAreNotWrittenAgain)
{
    RegistryKey first, second;
    ASSERT_TRUE(first.OpenFile(FileName(), true));
    first.WriteInteger(QStringLiteral("Shared"), 1);
    ASSERT_TRUE(first.Flush());
    ASSERT_TRUE(second.OpenFile(FileName(), false));
    second.WriteInteger(QStringLiteral("Shared"), 2);
    ASSERT_TRUE(second.CloseKey());
    first.WriteInteger(QStringLiteral("Other"), 3);
    ASSERT_TRUE(first.CloseKey());
    EXPECT_EQ(OnDisk(), QByteArray("Shared=i:2\nOther=i:3\n"));
}

// DeleteKey removes the file and still succeeds when it is already gone.
TEST_F(RegistryKeyTest, DeletedKeyIsGoneAndAnOpenKeyWritesItAgain)
{
    PutOnDisk("A=i:1\n");
    RegistryKey open;
    ASSERT_TRUE(open.OpenFile(FileName(), false));
    EXPECT_TRUE(RegistryKey::DeleteKey(QStringLiteral("\\Software\\Tastavox")));
    EXPECT_FALSE(QFileInfo::exists(FileName()));
    EXPECT_TRUE(RegistryKey::DeleteKey(QStringLiteral("\\Software\\Tastavox")));
    RegistryKey again;
    EXPECT_FALSE(again.OpenFile(FileName(), false));

    // The open key had loaded A but only has B pending, so it recreates the file with B alone.
    open.WriteInteger(QStringLiteral("B"), 2);
    ASSERT_TRUE(open.CloseKey());
    EXPECT_EQ(OnDisk(), QByteArray("B=i:2\n")) << "the deleted values stay deleted";
}

TEST_F(RegistryKeyTest, WhatIsNoKeyFileDoesNotOpen)
{
    RegistryKey key;
    // A folder in the file's place: opening fails even with create, and DeleteFile refuses and
    // leaves it.
    QDir().mkpath(FileName());
    EXPECT_FALSE(key.OpenFile(FileName(), true)) << "a folder in its place";
    EXPECT_FALSE(RegistryKey::DeleteFile(FileName()));
    EXPECT_TRUE(QFileInfo(FileName()).isDir());
    QDir().rmdir(FileName());

    // One byte over kMaxFileSize fails to open and the file stays as it was; exactly kMaxFileSize
    // opens.
    PutOnDisk(QByteArray(RegistryKey::kMaxFileSize + 1, 'x'));
    EXPECT_FALSE(key.OpenFile(FileName(), true)) << "too large";
    EXPECT_EQ(QFileInfo(FileName()).size(), RegistryKey::kMaxFileSize + 1) << "and left alone";

    PutOnDisk(QByteArray(RegistryKey::kMaxFileSize, '\n'));
    EXPECT_TRUE(key.OpenFile(FileName(), false)) << "just small enough";
}

// The pending line "A=s:a text longer than the limit\n" is 33 bytes, far over the limit of 8 set
// while Flush runs.
TEST_F(RegistryKeyTest, FailedWriteKeepsThePreviousFileAndTheChanges)
{
    PutOnDisk("A=i:1\n");
    RegistryKey key;
    ASSERT_TRUE(key.OpenFile(FileName(), false));
    key.WriteString(QStringLiteral("A"), QStringLiteral("a text longer than the limit"));
    {
        const FileSizeLimit limit(8);
        EXPECT_FALSE(key.Flush());
    }
    // The failed flush leaves the old file, removes its unfinished temporary file and keeps the
    // change pending, so the later CloseKey writes it.
    EXPECT_EQ(OnDisk(), QByteArray("A=i:1\n"));
    EXPECT_EQ(QDir(QFileInfo(FileName()).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList(QStringLiteral("Tastavox.conf")))
        << "the unfinished file is removed";
    EXPECT_TRUE(key.CloseKey()) << "kept for the next try";
    EXPECT_EQ(OnDisk(), QByteArray("A=s:a text longer than the limit\n"));
}

TEST_F(RegistryKeyTest, UnreadableFileDoesNotOpenAndIsNotReplaced)
{
    // Root can read a file without read permission, so the case cannot be set up.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    PutOnDisk("A=i:1\n");
    // A write-only file cannot be read: opening fails even with create, and the file is not
    // overwritten.
    QFile::setPermissions(FileName(), QFileDevice::WriteOwner);
    RegistryKey key;
    EXPECT_FALSE(key.OpenFile(FileName(), true));
    QFile::setPermissions(FileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(OnDisk(), QByteArray("A=i:1\n"));
}

// Files beside the key are the user's, whatever their names, except for the
// hidden temporary files of our own writers; those are removed once their
// writer is gone, for a killed writer leaves its file behind.
TEST_F(RegistryKeyTest, WritingKeepsTheUsersFilesAndRemovesOnlyTemporariesOfWritersThatAreGone)
{
    // A child that exits at once and is reaped gives the pid of a process that has ended, used as
    // the writer that is gone.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const QString goneWriter = QStringLiteral(".Tastavox.conf.tmp-%1-Ab12Cd34").arg(gone);
    // Kept: names without the leading dot, pids of the running parent and of this process, an
    // extra suffix, a short random part and another file's name.
    const QStringList kept = {
        QStringLiteral("Tastavox.conf.backup"),
        QStringLiteral("Tastavox.conf.240115"),
        QStringLiteral("Tastavox.conf.Ab12Cd"),
        QStringLiteral("Tastavox.conf.tmp-%1-Ab12Cd34").arg(gone),
        QStringLiteral(".Tastavox.conf.tmp-%1-Ab12Cd34").arg(::getppid()), // a writer still running
        QStringLiteral(".Tastavox.conf.tmp-%1-Ab12Cd34").arg(::getpid()),  // this process's own
        goneWriter + QStringLiteral(".alt"),
        QStringLiteral(".Tastavox.conf.tmp-%1-Ab12").arg(gone),
        QStringLiteral(".Other.conf.tmp-%1-Ab12Cd34").arg(gone),
    };
    PutOnDisk("A=i:1\n");
    const QDir folder = QFileInfo(FileName()).absoluteDir();
    for (const QString &name : kept + QStringList(goneWriter)) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }

    // Two write rounds run, so clearing left-over files must not disturb the user's files on any
    // pass.
    for (int value = 2; value <= 3; ++value) {
        RegistryKey key;
        ASSERT_TRUE(key.OpenFile(FileName(), false));
        key.WriteInteger(QStringLiteral("A"), value);
        ASSERT_TRUE(key.CloseKey());
    }

    EXPECT_EQ(OnDisk(), QByteArray("A=i:3\n"));
    QStringList expected = kept + QStringList(QStringLiteral("Tastavox.conf"));
    expected.sort();
    // Sorting both lists lets the folder listing be compared regardless of the order files were
    // made in.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
    for (const QString &name : kept) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), name.toUtf8()) << "untouched";
    }
}

// The key file is made a link into another folder with owner read-write and group read; writing
// through it must keep the link, update the target and keep those rights.
TEST_F(RegistryKeyTest, WritingKeepsTheAccessRightsAndALinkStaysALink)
{
    PutOnDisk("A=i:1\n");
    const QString target = FDir.filePath(QStringLiteral("dotfiles/Tastavox.conf"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    ASSERT_TRUE(QFile::rename(FileName(), target));
    ASSERT_TRUE(QFile::link(target, FileName()));
    const QFileDevice::Permissions rights = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(target, rights));

    RegistryKey key;
    ASSERT_TRUE(key.OpenFile(FileName(), false));
    key.WriteInteger(QStringLiteral("A"), 2);
    ASSERT_TRUE(key.CloseKey());

    EXPECT_TRUE(QFileInfo(FileName()).isSymLink());
    EXPECT_EQ(OnDisk(), QByteArray("A=i:2\n"));
    EXPECT_EQ(QFileInfo(target).permissions(), rights);
    // No temporary file may be left beside the target either.
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList(QStringLiteral("Tastavox.conf")));
}

// SetAsideIfTooLarge returns an empty name for a missing file, a file of exactly kMaxFileSize and
// a folder; only a larger file is renamed to file plus suffix and the new name returned.
TEST_F(RegistryKeyTest, OnlyATooLargeFileIsSetAsideAndNeverOverAnotherFile)
{
    const QString suffix = QStringLiteral(".zu-gross");
    const QString copy = FileName() + suffix;
    EXPECT_EQ(RegistryKey::SetAsideIfTooLarge(FileName(), suffix), QString()) << "no file";

    PutOnDisk(QByteArray(RegistryKey::kMaxFileSize, '\n'));
    EXPECT_EQ(RegistryKey::SetAsideIfTooLarge(FileName(), suffix), QString()) << "just small enough";
    EXPECT_EQ(QFileInfo(FileName()).size(), RegistryKey::kMaxFileSize);

    QDir().mkpath(FileName() + QStringLiteral("-folder"));
    EXPECT_EQ(RegistryKey::SetAsideIfTooLarge(FileName() + QStringLiteral("-folder"), suffix), QString()) << "a folder";

    const QByteArray tooLarge(RegistryKey::kMaxFileSize + 1, 'x');
    PutOnDisk(tooLarge);
    EXPECT_EQ(RegistryKey::SetAsideIfTooLarge(FileName(), suffix), copy);
    EXPECT_FALSE(QFileInfo::exists(FileName()));
    EXPECT_EQ(QFileInfo(copy).size(), tooLarge.size());

    // A name that is taken, even by a dangling link, is passed over.
    ASSERT_TRUE(QFile::link(FDir.filePath(QStringLiteral("nowhere")), copy + QStringLiteral("-2")));
    PutOnDisk(tooLarge + "y");
    // The plain copy is taken and "-2" is taken by a dangling link, so the next free name is "-3".
    EXPECT_EQ(RegistryKey::SetAsideIfTooLarge(FileName(), suffix), copy + QStringLiteral("-3"));
    EXPECT_EQ(QFileInfo(copy).size(), tooLarge.size()) << "the first copy is kept";
    EXPECT_EQ(QFileInfo(copy + QStringLiteral("-3")).size(), tooLarge.size() + 1);

    RegistryKey key;
    // With the too large file moved away, create starts an empty key.
    EXPECT_TRUE(key.OpenFile(FileName(), true)) << "the key starts afresh";
}

} // namespace
