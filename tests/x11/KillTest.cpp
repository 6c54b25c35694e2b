// A capturing process killed with SIGKILL runs no clean-up at all; the X
// server ends its grab with its connection, so the keyboard is free at once.

#include "SecondClient.h"
#include "X11TestSupport.h"
#include "platform/x11/X11KeyInjector.h"

#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(KillTest, KillingACapturingProcessGivesTheKeyboardBackAtOnce)
{
    X11KeyInjector injector;
    ASSERT_TRUE(injector.Open()) << injector.ErrorText().toStdString();
    TSecondClient client;
    const QString error = client.Open();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(client.WindowManagerRuns()) << "no window manager: run under scripts/test-services (openbox)";

    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(TASTAVOX_GRAB_HELPER), {});
    ASSERT_TRUE(helper.waitForStarted(5000));
    ASSERT_TRUE(WaitUntil([&] { return helper.canReadLine() || helper.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(helper.readLine().trimmed(), QByteArray("grabbing"));

    ASSERT_TRUE(client.Activate());
    injector.Tap(Kc(KEY_A));
    injector.Sync();
    EXPECT_TRUE(client.TakeKeys().empty()) << "the capturing helper did not hold the keyboard";
    EXPECT_EQ(client.ProbeKeyboardGrab(), XCB_GRAB_STATUS_ALREADY_GRABBED);

    ::kill(static_cast<pid_t>(helper.processId()), SIGKILL);
    ASSERT_TRUE(helper.waitForFinished(5000));
    EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);

    // The server notices the closed connection on its next turn; no timeout
    // of any kind is involved.
    QElapsedTimer freed;
    freed.start();
    EXPECT_TRUE(WaitUntil([&] { return client.ProbeKeyboardGrab() == XCB_GRAB_STATUS_SUCCESS; }, 500));
    RecordProperty("keyboard_free_after_ms", static_cast<int>(freed.elapsed()));

    ASSERT_TRUE(client.Activate());
    injector.Tap(Kc(KEY_A));
    injector.Sync();
    EXPECT_EQ(client.TakeKeys().size(), 2u) << "the second client does not get the keys back";
}

} // namespace
