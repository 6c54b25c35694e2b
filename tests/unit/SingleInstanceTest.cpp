// The program's named mutex: the first instance owns it, a later one finds
// it taken, and it is free again once its owner is gone.

#include "app/SingleInstance.h"

#include "../settings/QtPrinters.h"
#include "../settings/RuntimeFolderFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Fixture that gives each test a fresh, private XDG_RUNTIME_DIR and restores the variable in
// TearDown.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }

    void TearDown() override
    {
        // qgetenv yields a null array for an unset variable, so a null value means unset rather
        // than empty, and the variable is removed again.
        if (oldRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }

    // Read when the fixture is constructed, which comes before SetUp overwrites the variable.
    QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime; // 0700, as the runtime folder must be
};

TEST_F(SingleInstanceTest, FirstOwnsTheLockAndLaterOnesFindItTaken)
{
    const QString name = QStringLiteral("Tastavox V1.22");
    auto first = std::make_unique<TSingleInstance>(name);
    EXPECT_FALSE(first->AlreadyRunning());
    // The lock file is the name plus ".lock" inside the runtime folder.
    EXPECT_EQ(first->LockPath(), QDir(runtime.path()).filePath(QStringLiteral("Tastavox V1.22.lock")));
    // The check expects read and write for the owner and nothing for group or others.
    EXPECT_EQ(QFileInfo(first->LockPath()).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser)
        << "the lock file is for its owner only";

    {
        // Both live in an inner scope while first still holds the lock. A second holder of the
        // same name sees it taken, and a different name is a separate lock.
        const TSingleInstance second(name);
        EXPECT_TRUE(second.AlreadyRunning());
        const TSingleInstance other(QStringLiteral("Tastavox V1.23"));
        EXPECT_FALSE(other.AlreadyRunning()) << "another name is another lock";
    }
    // Destroying the instance that found the lock taken must not release first's lock.
    EXPECT_TRUE(TSingleInstance(name).AlreadyRunning()) << "a later instance that gave up took nothing away";

    // Resetting destroys first, which frees the lock for the next instance.
    first.reset();
    EXPECT_FALSE(TSingleInstance(name).AlreadyRunning()) << "the lock is free once its owner is gone";
}

// Without a private runtime folder the lock must not land in the current
// folder, nor anywhere a relative path points: there another user could
// hold it and keep the trainer from starting, or it would lock nothing.
struct LockPlace {
    const char *what;
    // Kind of folder offered through XDG_RUNTIME_DIR.
    RuntimeFolderKind xdg;
    RuntimeFolderKind standIn;
    // Whether the current folder is removed before locking.
    bool currentFolderGone;
    bool locked; // in the stand-in
};

// GoogleTest finds this printer by argument-dependent lookup and shows the case name instead of
// raw bytes.
void PrintTo(const LockPlace &place, std::ostream *out)
{
    *out << place.what;
}

class SingleInstanceFallbackTest : public ::testing::TestWithParam<LockPlace> {};

TEST_P(SingleInstanceFallbackTest, LockIsInThePrivateStandInOrNowhere)
{
    const LockPlace &c = GetParam();
    // A folder owned by another user can only be made as root, so such cases are skipped
    // otherwise.
    if (c.standIn == RuntimeFolderKind::Foreign && !RuntimeFolderFixture::CanMakeForeignFolders())
        GTEST_SKIP() << "only root can give a folder to another user";
    RuntimeFolderFixture fixture;
    fixture.OfferXdg(c.xdg);
    fixture.PlaceStandIn(c.standIn);
    if (c.currentFolderGone)
        fixture.RemoveCurrentFolder();

    const QString name = QStringLiteral("Tastavox V1.22");
    {
        // Both instances exist at once, so second checks while first still holds whatever lock it
        // got.
        const TSingleInstance first(name);
        const TSingleInstance second(name);
        if (c.locked) {
            EXPECT_EQ(first.LockPath(), QDir(fixture.StandIn()).filePath(QStringLiteral("Tastavox V1.22.lock")));
            EXPECT_FALSE(first.AlreadyRunning());
            EXPECT_TRUE(second.AlreadyRunning());
        } else {
            // When no usable place exists, LockPath is empty and neither instance reports a
            // running one.
            EXPECT_EQ(first.LockPath(), QString()) << "no lock file anywhere";
            EXPECT_FALSE(first.AlreadyRunning()) << "better two trainers than none";
            EXPECT_FALSE(second.AlreadyRunning());
        }
    }
    // Only when the current folder still exists can it be checked for leftovers.
    if (!c.currentFolderGone)
        EXPECT_EQ(fixture.LeftInCurrentFolder(), QStringList()) << "nothing is made in the current folder";
}

INSTANTIATE_TEST_SUITE_P(
    Places, SingleInstanceFallbackTest,
    ::testing::Values(
        LockPlace{"Unset", RuntimeFolderKind::None, RuntimeFolderKind::None, false, true},
        LockPlace{"UnsetCurrentFolderGone", RuntimeFolderKind::None, RuntimeFolderKind::None, true, true},
        LockPlace{"Relative", RuntimeFolderKind::Relative, RuntimeFolderKind::None, false, true},
        LockPlace{"WritableByAll", RuntimeFolderKind::WritableByAll, RuntimeFolderKind::None, false, true},
        LockPlace{"UnsetStandInWritableByAll", RuntimeFolderKind::None, RuntimeFolderKind::WritableByAll, false, false},
        LockPlace{"UnsetStandInForeignCurrentFolderGone", RuntimeFolderKind::None, RuntimeFolderKind::Foreign, true,
                  false},
        LockPlace{"RelativeStandInWritableByAll", RuntimeFolderKind::Relative, RuntimeFolderKind::WritableByAll, false,
                  false}),
    [](const ::testing::TestParamInfo<LockPlace> &info) { return std::string(info.param.what); });

} // namespace
