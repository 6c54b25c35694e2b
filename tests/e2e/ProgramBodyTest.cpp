// Starts the real program the way a user does.

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

class ProgramBodyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "no X display: run under scripts/test-services";
        ASSERT_TRUE(runtime.isValid());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    void Start(QProcess &process)
    {
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TASTAVOX_PROGRAM), {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // True when a top-level window titled like the program is mapped.
    static bool WindowShown()
    {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        xwininfo.waitForFinished(5000);
        return QString::fromUtf8(xwininfo.readAllStandardOutput()).contains(QStringLiteral("\"Tastavox V1.22\""));
    }

    static bool WaitFor(const std::function<bool()> &condition, int ms = 15000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            if (condition())
                return true;
            QThread::msleep(50);
        }
        return condition();
    }

    QTemporaryDir runtime;
    QProcessEnvironment env;
};

TEST_F(ProgramBodyTest, SecondStartEndsAtOnceAndTheLockDiesWithItsHolder)
{
    QProcess first;
    Start(first);
    ASSERT_TRUE(WaitFor(WindowShown)) << "the first instance shows no window";

    QProcess second;
    Start(second);
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second instance did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // However the first one ends, the next start is a first instance again.
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(WaitFor([] { return !WindowShown(); }));

    QProcess third;
    Start(third);
    EXPECT_TRUE(WaitFor(WindowShown)) << "after the first died, a new start shows its window";
    EXPECT_EQ(third.state(), QProcess::Running);
    third.terminate();
    third.waitForFinished(10000);
}

} // namespace
