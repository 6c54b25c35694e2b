#pragma once

// Records the PulseAudio null sink's monitor (scripts/test-services names it
// nullsink) with parec and places every sample on the steady clock, so that
// tests and benchmarks can ask when sound began or ended at the sink.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace SpeechTest {

inline double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Lets queued events (voice notifications, parec's output) run while waiting
// for a condition; false when the deadline passed first.
inline bool WaitUntil(const std::function<bool()> &condition, int deadlineMs)
{
    QDeadlineTimer deadline(deadlineMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Lets events run for a while, for checks that something does not happen.
inline void RunEventsFor(int ms)
{
    WaitUntil([] { return false; }, ms);
}

// speech-dispatcher's voice list is fetched behind the calls that ask for
// it; tests that need its voices wait until it came.
template <typename Engine> bool WaitForServerVoices(Engine &engine, int deadlineMs = 15000)
{
    return WaitUntil([&] { return !engine.Tokens().isEmpty(); }, deadlineMs);
}

// espeak-ng reads its voices in the background as well (on the first voice
// object of the process); tests that need them wait until it has.
template <typename Voice> bool WaitForInProcessVoices(Voice &voice, int deadlineMs = 15000)
{
    return WaitUntil([&] { return !voice.VoicesPending(); }, deadlineMs);
}

class SinkRecorder {
public:
    static constexpr int Rate = 16000;
    static constexpr int WindowMs = 10;
    // RMS of a 10 ms window (full scale 32767): above Loud is speech, below
    // Quiet is silence. espeak-ng's vowels reach several thousand.
    static constexpr double Loud = 600.0;
    static constexpr double Quiet = 150.0;

    explicit SinkRecorder(int latencyMs = 20) : FLatencyMs(latencyMs) {}
    ~SinkRecorder() { Stop(); }

    // Empty on success, else why recording is impossible.
    QString Start()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            return QStringLiteral("PULSE_SERVER is not set: run the tests under scripts/test-services");
        FProcess.start(QStringLiteral("parec"),
                       {QStringLiteral("-d"), QStringLiteral("nullsink.monitor"),
                        QStringLiteral("--latency-msec=%1").arg(FLatencyMs), QStringLiteral("--raw"),
                        QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                        QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--client-name=tastavox-speech-test")});
        if (!FProcess.waitForStarted(10000))
            return QStringLiteral("cannot start parec (pulseaudio-utils)");
        // The monitor runs all the time; enough blocks for a good timeline.
        if (!WaitUntil([this] { return Poll(), FSamples.size() >= std::size_t(Rate / 4); }, 10000))
            return QStringLiteral("parec delivers nothing from nullsink.monitor: ") +
                   QString::fromLocal8Bit(FProcess.readAllStandardError());
        return QString();
    }

    void Stop()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

    // Takes what parec has delivered. Blocking for up to waitMs gives the
    // arrival times a precision of about a millisecond.
    void Poll(int waitMs = 0)
    {
        if (waitMs > 0 && FProcess.bytesAvailable() == 0)
            FProcess.waitForReadyRead(waitMs);
        const QByteArray data = FProcess.readAllStandardOutput();
        if (data.isEmpty())
            return;
        const double arrived = NowMs();
        FPending += data;
        const qsizetype whole = FPending.size() / 2 * 2;
        const auto *samples = reinterpret_cast<const qint16 *>(FPending.constData());
        FSamples.insert(FSamples.end(), samples, samples + whole / 2);
        FPending.remove(0, whole);
        // A sample cannot arrive before it was recorded: the earliest arrival
        // relative to its position gives the tightest timeline.
        FOffsetMs = std::min(FOffsetMs, arrived - double(FSamples.size()) * 1000.0 / Rate);
    }

    const std::vector<qint16> &Samples() const { return FSamples; }
    double TimeOf(std::size_t index) const { return FOffsetMs + double(index) * 1000.0 / Rate; }
    std::size_t IndexAt(double ms) const
    {
        const double index = (ms - FOffsetMs) * Rate / 1000.0;
        return index <= 0 ? 0 : std::size_t(index);
    }
    double RecordedUntil() const { return TimeOf(FSamples.size()); }

    // Waits until the recording covers the given moment.
    bool WaitCovered(double ms, int deadlineMs = 10000)
    {
        return WaitUntil([&] { return Poll(), RecordedUntil() >= ms; }, deadlineMs);
    }

    double WindowRms(std::size_t start) const
    {
        const std::size_t window = Rate * WindowMs / 1000;
        double sum = 0;
        for (std::size_t i = start; i < start + window && i < FSamples.size(); ++i)
            sum += double(FSamples[i]) * FSamples[i];
        return std::sqrt(sum / window);
    }

    // Loudest 10 ms window between two moments (as far as recorded).
    double LoudestBetween(double fromMs, double toMs) const
    {
        const std::size_t window = Rate * WindowMs / 1000;
        double loudest = 0;
        for (std::size_t i = IndexAt(fromMs); i + window <= std::min(IndexAt(toMs), FSamples.size()); i += window)
            loudest = std::max(loudest, WindowRms(i));
        return loudest;
    }

    // Start of the first loud window after a moment; steps by a millisecond
    // so that the answer is not tied to a window grid.
    std::optional<double> FirstLoudAfter(double fromMs) const
    {
        const std::size_t window = Rate * WindowMs / 1000;
        const std::size_t step = Rate / 1000;
        for (std::size_t i = IndexAt(fromMs); i + window <= FSamples.size(); i += step) {
            if (WindowRms(i) > Loud)
                return TimeOf(i);
        }
        return std::nullopt;
    }

    // End of the last loud window between two moments.
    std::optional<double> LastLoudBetween(double fromMs, double toMs) const
    {
        const std::size_t window = Rate * WindowMs / 1000;
        const std::size_t step = Rate / 1000;
        std::optional<double> last;
        for (std::size_t i = IndexAt(fromMs); i + window <= std::min(IndexAt(toMs), FSamples.size()); i += step) {
            if (WindowRms(i) > Loud)
                last = TimeOf(i + window);
        }
        return last;
    }

    // Waits for sound after a moment; its start, or empty on timeout.
    std::optional<double> WaitForSound(double fromMs, int deadlineMs = 10000)
    {
        std::optional<double> found;
        WaitUntil([&] { return Poll(), (found = FirstLoudAfter(fromMs)).has_value(); }, deadlineMs);
        return found;
    }

    // First moment after fromMs from which on quietMs stay below Quiet; empty
    // when that did not happen before the deadline.
    std::optional<double> WaitForSilence(double fromMs, int quietMs, int deadlineMs = 10000)
    {
        std::optional<double> found;
        WaitUntil(
            [&] {
                Poll();
                const std::size_t window = Rate * WindowMs / 1000;
                std::optional<std::size_t> quietSince;
                for (std::size_t i = IndexAt(fromMs); i + window <= FSamples.size(); i += window) {
                    if (WindowRms(i) >= Quiet)
                        quietSince.reset();
                    else if (!quietSince)
                        quietSince = i;
                    if (quietSince && TimeOf(i + window) - TimeOf(*quietSince) >= quietMs) {
                        found = TimeOf(*quietSince);
                        return true;
                    }
                }
                return false;
            },
            deadlineMs);
        return found;
    }

private:
    int FLatencyMs;
    QProcess FProcess;
    QByteArray FPending;
    std::vector<qint16> FSamples;
    double FOffsetMs = std::numeric_limits<double>::max();
};

} // namespace SpeechTest
