// The runtime folder of locks and the relay key: $XDG_RUNTIME_DIR when it is
// private, else the stand-in <temp>/runtime-<user>, else none; never a
// relative path, nor a folder another user owns or may write to.

#include "platform/registry/PrivateRuntimeFolder.h"

#include "QtPrinters.h"
#include "RuntimeFolderFixture.h"
#include "platform/registry/RegistryKey.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using Kind = RuntimeFolderKind;

enum class Taken { Xdg, StandIn, None };

struct Case {
    const char *what;
    Kind xdg;
    Kind standIn;
    Taken taken;
};

// Lets gtest name a failing parameter by its description rather than dumping the struct's bytes.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.what;
}

const Case kCases[] = {
    {"private", Kind::Private, Kind::None, Taken::Xdg},
    {"unset: the stand-in is made", Kind::None, Kind::None, Taken::StandIn},
    {"unset: the stand-in is there", Kind::None, Kind::Private, Taken::StandIn},
    {"relative", Kind::Relative, Kind::None, Taken::StandIn},
    {"writable by all", Kind::WritableByAll, Kind::None, Taken::StandIn},
    {"readable by others", Kind::ReadableByOthers, Kind::None, Taken::StandIn},
    {"another user's", Kind::Foreign, Kind::None, Taken::StandIn},
    {"unset, stand-in writable by all", Kind::None, Kind::WritableByAll, Taken::None},
    {"unset, stand-in another user's", Kind::None, Kind::Foreign, Taken::None},
    {"relative, stand-in another user's", Kind::Relative, Kind::Foreign, Taken::None},
    {"writable by all, stand-in readable by others", Kind::WritableByAll, Kind::ReadableByOthers, Taken::None},
};

class PrivateRuntimeFolderTest : public ::testing::TestWithParam<Case> {};

TEST_P(PrivateRuntimeFolderTest, TakesOnlyAPrivateFolderByItsAbsolutePath)
{
    const Case &c = GetParam();
    // Foreign rows need a folder owned by someone else, which only a process allowed to hand
    // folders to another user can set up, so they are skipped otherwise.
    if ((c.xdg == Kind::Foreign || c.standIn == Kind::Foreign) && !RuntimeFolderFixture::CanMakeForeignFolders())
        GTEST_SKIP() << "only root can give a folder to another user";
    RuntimeFolderFixture fixture;
    fixture.OfferXdg(c.xdg);
    fixture.PlaceStandIn(c.standIn);

    // With no folder taken, the expected path is an empty QString, which also drives the relay key
    // check below.
    const QString expected = c.taken == Taken::Xdg       ? fixture.Xdg()
                             : c.taken == Taken::StandIn ? fixture.StandIn()
                                                         : QString();
    EXPECT_EQ(PrivateRuntimeFolder(), expected);
    // The relay key's file is derived from the same folder as "<folder>/<key name>/relay.conf", so
    // with no private folder FileForKey must yield an empty name.
    EXPECT_EQ(RegistryKey::FileForKey(QStringLiteral("Tastavox")),
              expected.isEmpty() ? QString() : expected + QStringLiteral("/Tastavox/relay.conf"))
        << "the relay key lives there";
    if (c.taken == Taken::StandIn)
        EXPECT_EQ(QFileInfo(expected).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                         QFileDevice::WriteUser | QFileDevice::ExeUser);
    // Guards against a relative or empty path being resolved against the working folder and
    // something being created there.
    EXPECT_EQ(fixture.LeftInCurrentFolder(), QStringList()) << "nothing is made in the current folder";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PrivateRuntimeFolderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             QString name = QString::fromLatin1(info.param.what);
                             for (QChar &ch : name)
                                 if (!ch.isLetterOrNumber())
                                     ch = u'_';
                             return name.toStdString();
                         });

TEST(PrivateRuntimeFolder, RelativeOrEmptyPathsAreNeverPrivate)
{
    RuntimeFolderFixture fixture;
    // "run" is made owner-only inside the current folder, so a relative path that got resolved
    // would look private; only its absolute form may pass.
    ASSERT_TRUE(QDir(fixture.Current()).mkdir(QStringLiteral("run")));
    ASSERT_TRUE(QFile::setPermissions(QStringLiteral("run"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    for (const char *path : {"", "run", "./run", "."})
        EXPECT_FALSE(IsPrivateFolder(QString::fromLatin1(path))) << path;
    EXPECT_TRUE(IsPrivateFolder(QDir(fixture.Current()).filePath(QStringLiteral("run"))));
}

} // namespace
