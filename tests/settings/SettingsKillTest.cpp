#include "QtPrinters.h"
#include "SaveLoopSet.h"
#include "data/KeyNames.h"
#include "data/KeyText.h"
#include "platform/registry/RegistryKey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

// What a save of set n writes into an empty key.
QByteArray ExpectedFile(int n, const QString &scratch)
{
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", scratch.toLocal8Bit());
    QFile::remove(scratch + QStringLiteral("/Tastavox/Tastavox.conf"));
    TKeyNames keyNames;
    TKeyText keyText;
    TShortcuts shortcuts(&keyNames);
    SaveLoopWindow window;
    ApplySaveLoopSet(n, window, shortcuts);
    const bool saved = RegistryLadenSpeichern(false, TSettingsPorts{window, keyText, &shortcuts, {}, {}, {}, {}});
    qputenv("XDG_CONFIG_HOME", old);
    QFile file(scratch + QStringLiteral("/Tastavox/Tastavox.conf"));
    return saved && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A process that saves in a loop is killed at random moments; every time the
// stored file must hold one whole set, never less than the one before.
TEST(SettingsKill, KillDuringASaveLeavesOneWholeSet)
{
    QTemporaryDir config, scratch;
    ASSERT_TRUE(config.isValid() && scratch.isValid());
    const QString confFile = config.filePath(QStringLiteral("Tastavox/Tastavox.conf"));
    std::mt19937 random(4711);
    int previous = 0;
    int progressed = 0;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        QProcess saver;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        saver.setProcessEnvironment(env);
        saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        saver.start(QStringLiteral(SETTINGS_SAVE_LOOP), {});
        ASSERT_TRUE(saver.waitForStarted());
        QByteArray out;
        while (!out.contains("ready\n") && saver.state() == QProcess::Running)
            if (saver.waitForReadyRead(60000))
                out += saver.readAllStandardOutput();
        ASSERT_TRUE(out.contains("ready\n")) << "the saver died: " << saver.exitCode();

        // Saves follow each other without a pause, so a kill at any moment
        // is as likely to land inside one; the span only has to hold more
        // than one save, and a save waits for the disk, which takes tens of
        // milliseconds while other tests write.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 200000));
        ::kill(static_cast<pid_t>(saver.processId()), SIGKILL);
        ASSERT_TRUE(saver.waitForFinished(60000));
        ASSERT_EQ(saver.exitStatus(), QProcess::CrashExit);

        QFile file(confFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        RegistryKey key;
        ASSERT_TRUE(key.OpenFile(confFile, false));
        const int n = key.ReadString(QStringLiteral("Stimme")).value_or(QString()).section(u' ', 1).toInt();
        ASSERT_GE(n, previous + 1) << "the first save of every run was reported done";
        ASSERT_EQ(stored, ExpectedFile(n, scratch.path())) << "set " << n;
        progressed += n > previous + 1;
        previous = n;
    }
    EXPECT_GT(progressed, 0) << "some runs were killed after more than one save";

    // A last save tidies what killed saves left behind.
    QProcess saver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    saver.setProcessEnvironment(env);
    saver.start(QStringLiteral(SETTINGS_SAVE_LOOP), {QStringLiteral("--once")});
    ASSERT_TRUE(saver.waitForFinished(60000));
    ASSERT_EQ(saver.exitCode(), 0);
    EXPECT_EQ(QDir(config.filePath(QStringLiteral("Tastavox"))).entryList(QDir::Files | QDir::Hidden),
              QStringList(QStringLiteral("Tastavox.conf")));
}

} // namespace
