// The program's named mutex: the first instance owns it, a later one finds
// it taken, and it is free again once its owner is gone.

#include "app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }

    void TearDown() override
    {
        if (oldRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }

    QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime; // 0700, as the runtime folder must be
};

TEST_F(SingleInstanceTest, FirstOwnsTheLockAndLaterOnesFindItTaken)
{
    const QString name = QStringLiteral("Tastavox V1.22");
    auto first = std::make_unique<TSingleInstance>(name);
    EXPECT_FALSE(first->AlreadyRunning());
    EXPECT_EQ(first->LockPath(), QDir(runtime.path()).filePath(QStringLiteral("Tastavox V1.22.lock")));
    EXPECT_EQ(QFileInfo(first->LockPath()).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser)
        << "the lock file is for its owner only";

    {
        const TSingleInstance second(name);
        EXPECT_TRUE(second.AlreadyRunning());
        const TSingleInstance other(QStringLiteral("Tastavox V1.23"));
        EXPECT_FALSE(other.AlreadyRunning()) << "another name is another lock";
    }
    EXPECT_TRUE(TSingleInstance(name).AlreadyRunning()) << "a later instance that gave up took nothing away";

    first.reset();
    EXPECT_FALSE(TSingleInstance(name).AlreadyRunning()) << "the lock is free once its owner is gone";
}

} // namespace
