#pragma once

// Helpers for the screen reader tests that run against real services (the
// session bus, speech-dispatcher, PulseAudio, brltty) started by
// scripts/test-services. A missing service fails the test with a message.

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <cmath>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace ScreenReaderTest {

// Lets queued events and replies run while waiting for a condition; false
// when the deadline passed first.
inline bool WaitUntil(const std::function<bool()> &Condition, int DeadlineMs = 10000)
{
    QDeadlineTimer Deadline(DeadlineMs);
    while (!Condition()) {
        if (Deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

// A helper process ends with the test, even when the test crashes.
inline void EndWithParent(QProcess &Process)
{
    Process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

inline ::testing::AssertionResult SessionBusPresent()
{
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty() || !QDBusConnection::sessionBus().isConnected())
        return ::testing::AssertionFailure()
               << "no session D-Bus: run the tests under scripts/test-services (DBUS_SESSION_BUS_ADDRESS="
               << qgetenv("DBUS_SESSION_BUS_ADDRESS").constData() << ")";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SpeechDispatcherConfigured()
{
    if (qgetenv("SPEECHD_ADDRESS").isEmpty())
        return ::testing::AssertionFailure() << "SPEECHD_ADDRESS is not set: run the tests under "
                                                "scripts/test-services, which starts speech-dispatcher";
    return ::testing::AssertionSuccess();
}

inline bool NameHasOwner(const QString &Name)
{
    QDBusMessage Call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    Call << Name;
    const QDBusMessage Reply = QDBusConnection::sessionBus().call(Call);
    return Reply.type() == QDBusMessage::ReplyMessage && Reply.arguments().value(0).toBool();
}

// The desktop's screen reader switch on the AT-SPI bus launcher.
inline bool SetDesktopScreenReaderSwitch(bool On)
{
    QDBusMessage Call =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    Call << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
         << QVariant::fromValue(QDBusVariant(On));
    return QDBusConnection::sessionBus().call(Call).type() == QDBusMessage::ReplyMessage;
}

// The stand-in for Orca's remote controller, as a process of its own so
// that it can quit and come back like Orca.
class OrcaStandIn {
public:
    explicit OrcaStandIn(const QStringList &Arguments = {}) : FArguments(Arguments) {}
    ~OrcaStandIn() { Quit(); }

    ::testing::AssertionResult Start()
    {
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        EndWithParent(FProcess);
        FProcess.start(QStringLiteral(TASTAVOX_ORCA_STANDIN), FArguments);
        if (!FProcess.waitForStarted(10000))
            return ::testing::AssertionFailure() << "cannot start " << TASTAVOX_ORCA_STANDIN;
        if (!WaitUntil([] { return NameHasOwner(QStringLiteral("org.gnome.Orca.Service")); }) ||
            FProcess.state() != QProcess::Running)
            return ::testing::AssertionFailure() << "the Orca stand-in did not take org.gnome.Orca.Service";
        return ::testing::AssertionSuccess();
    }

    // Ends the process and waits until the bus has let its name go.
    void Quit()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(10000)) {
                FProcess.kill();
                FProcess.waitForFinished(10000);
            }
        }
        WaitUntil([] { return !NameHasOwner(QStringLiteral("org.gnome.Orca.Service")); });
    }

    QStringList TakeCalls()
    {
        QDBusMessage Call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Orca.Service"), QStringLiteral("/org/tastavox/Test/Recorder"),
            QStringLiteral("org.tastavox.Test.Recorder"), QStringLiteral("TakeCalls"));
        const QDBusMessage Reply = QDBusConnection::sessionBus().call(Call, QDBus::Block, 10000);
        return Reply.arguments().value(0).toStringList();
    }

private:
    QStringList FArguments;
    QProcess FProcess;
};

// Records the PulseAudio null sink's monitor: proof that something was
// really heard, or that it stopped.
class SinkRecorder {
public:
    static constexpr int Rate = 16000;

    ~SinkRecorder() { Stop(); }

    ::testing::AssertionResult Start()
    {
        EndWithParent(FProcess);
        FProcess.start(QStringLiteral("parec"),
                       {QStringLiteral("-d"), QStringLiteral("nullsink.monitor"), QStringLiteral("--latency-msec=50"),
                        QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                        QStringLiteral("--rate=%1").arg(Rate),
                        QStringLiteral("--client-name=tastavox-screenreader-test")});
        if (!FProcess.waitForStarted(10000))
            return ::testing::AssertionFailure() << "cannot start parec (pulseaudio-utils)";
        // The stream is attached once the first block of samples arrives.
        if (!WaitUntil([this] { return Collect(), FSamples.size() > 0; }))
            return ::testing::AssertionFailure()
                   << "parec delivers nothing from nullsink.monitor: " << FProcess.readAllStandardError().constData();
        return ::testing::AssertionSuccess();
    }

    void Stop()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

    // Samples recorded so far; a mark for the Since arguments below.
    qsizetype Mark()
    {
        Collect();
        return FSamples.size() / 2;
    }

    // Loudest 20 ms window (RMS) after the mark.
    double LoudestSince(qsizetype Since)
    {
        Collect();
        const qsizetype Total = FSamples.size() / 2;
        const auto *Samples = reinterpret_cast<const qint16 *>(FSamples.constData());
        const qsizetype Window = Rate / 50;
        double Loudest = 0;
        for (qsizetype Start = Since; Start + Window <= Total; Start += Window) {
            double Sum = 0;
            for (qsizetype I = Start; I < Start + Window; ++I)
                Sum += double(Samples[I]) * Samples[I];
            Loudest = std::max(Loudest, std::sqrt(Sum / Window));
        }
        return Loudest;
    }

    // Waits for sound after the mark.
    bool WaitForSound(qsizetype Since, int DeadlineMs = 10000)
    {
        return WaitUntil([&] { return LoudestSince(Since) > Threshold; }, DeadlineMs);
    }

    // Waits until the last QuietMs were silent; true when they were.
    bool WaitForSilence(int QuietMs, int DeadlineMs = 10000)
    {
        return WaitUntil(
            [&] {
                const qsizetype Now = Mark();
                const qsizetype Span = qsizetype(Rate) * QuietMs / 1000;
                return Now >= Span && LoudestSince(Now - Span) < Threshold;
            },
            DeadlineMs);
    }

    static constexpr double Threshold = 200.0;

private:
    void Collect() { FSamples += FProcess.readAllStandardOutput(); }

    QProcess FProcess;
    QByteArray FSamples;
};

} // namespace ScreenReaderTest
