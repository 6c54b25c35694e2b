#pragma once

// Records the monitor of the PulseAudio null sink that scripts/test-services
// starts ("nullsink") with parec, and places each sample on the steady
// clock, so that a test can ask whether, and which, sound was heard around
// the moment it did something.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <numbers>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace SoundTest {

inline double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class SinkRecording {
public:
    static constexpr int Rate = 16000;
    static constexpr int WindowMs = 20;
    static constexpr int StepMs = 5;
    // Levels on a 16-bit scale. Our test tones and cues peak near 16000; the
    // null sink gives digital zero when nothing plays.
    static constexpr double Loud = 1000;
    static constexpr double Quiet = 100;

    SinkRecording() = default;
    SinkRecording(const SinkRecording &) = delete;
    SinkRecording &operator=(const SinkRecording &) = delete;
    ~SinkRecording() { Stop(); }

    // Empty on success, else why there is nothing to record.
    std::string Start()
    {
        if (!std::getenv("PULSE_SERVER"))
            return "PULSE_SERVER is not set: run the sound tests under scripts/test-services";
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return "pipe2 failed";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const char *argv[] = {"parec",
                              "-d",
                              "nullsink.monitor",
                              "--latency-msec=50",
                              "--raw",
                              "--format=s16le",
                              "--channels=1",
                              "--rate=16000",
                              "--client-name=tastavox-sound-test",
                              nullptr};
        const int rc = posix_spawnp(&FPid, "parec", &actions, nullptr, const_cast<char *const *>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            FPid = -1;
            return "cannot start parec (pulseaudio-utils)";
        }
        FFd = fds[0];
        const double deadline = NowMs() + 10000;
        while (FSamples.size() < std::size_t(Rate / 4) && NowMs() < deadline && FFd >= 0)
            Read(50);
        if (FSamples.size() < std::size_t(Rate / 4))
            return "parec records nothing from nullsink.monitor: is the PulseAudio of scripts/test-services running?";
        return {};
    }

    void Stop()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
            FPid = -1;
        }
        if (FFd >= 0) {
            ::close(FFd);
            FFd = -1;
        }
    }

    // Takes what parec delivers within waitMs.
    void Read(int waitMs)
    {
        if (FFd < 0)
            return;
        pollfd p{FFd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return;
        char buffer[65536];
        const ssize_t n = ::read(FFd, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(FFd);
            FFd = -1;
            return;
        }
        const double arrived = NowMs();
        FPending.insert(FPending.end(), buffer, buffer + n);
        const std::size_t whole = FPending.size() / 2;
        for (std::size_t i = 0; i < whole; ++i)
            FSamples.push_back(std::int16_t(std::uint16_t(std::uint8_t(FPending[2 * i])) |
                                            std::uint16_t(std::uint8_t(FPending[2 * i + 1]) << 8)));
        FPending.erase(FPending.begin(), FPending.begin() + std::ptrdiff_t(2 * whole));
        // A sample cannot arrive before it was recorded: the earliest arrival
        // relative to its position gives the tightest timeline.
        FOffsetMs = std::min(FOffsetMs, arrived - double(FSamples.size()) * 1000.0 / Rate);
    }

    double TimeOf(std::size_t index) const { return FOffsetMs + double(index) * 1000.0 / Rate; }
    std::size_t IndexAt(double ms) const
    {
        const double index = (ms - FOffsetMs) * Rate / 1000.0;
        return index <= 0 ? 0 : std::size_t(index);
    }

    // Records until the moment `ms` is covered; false if parec stopped
    // delivering first.
    bool RecordUntil(double ms, int deadlineMs = 15000)
    {
        const double deadline = NowMs() + deadlineMs;
        while (TimeOf(FSamples.size()) < ms) {
            if (FFd < 0 || NowMs() > deadline)
                return false;
            Read(20);
        }
        return true;
    }

    // Loudest RMS of a window between two moments.
    double LoudestBetween(double fromMs, double toMs) const
    {
        double loudest = 0;
        ForWindows(fromMs, toMs, [&](std::size_t start) { loudest = std::max(loudest, Rms(start)); });
        return loudest;
    }

    // Strongest amplitude of a frequency in a window between two moments.
    double ToneBetween(double frequency, double fromMs, double toMs) const
    {
        double strongest = 0;
        ForWindows(fromMs, toMs, [&](std::size_t start) { strongest = std::max(strongest, Tone(start, frequency)); });
        return strongest;
    }

    // Waits for the first window after fromMs in which the frequency
    // reaches Loud; its start.
    std::optional<double> WaitForTone(double frequency, double fromMs, int deadlineMs = 10000)
    {
        return WaitFor([&](std::size_t start) { return Tone(start, frequency) > Loud; }, fromMs, deadlineMs);
    }

    // Waits for the first window after fromMs louder than Loud; its start.
    std::optional<double> WaitForSound(double fromMs, int deadlineMs = 10000)
    {
        return WaitFor([&](std::size_t start) { return Rms(start) > Loud; }, fromMs, deadlineMs);
    }

    // Start of the first and end of the last window between two moments
    // in which the frequency reaches Loud.
    std::optional<std::pair<double, double>> ToneSpan(double frequency, double fromMs, double toMs) const
    {
        std::optional<std::pair<double, double>> span;
        ForWindows(fromMs, toMs, [&](std::size_t start) {
            if (Tone(start, frequency) <= Loud)
                return;
            const double end = TimeOf(start + Window());
            span = span ? std::pair(span->first, end) : std::pair(TimeOf(start), end);
        });
        return span;
    }

private:
    static constexpr std::size_t Window() { return std::size_t(Rate * WindowMs / 1000); }
    static constexpr std::size_t Step() { return std::size_t(Rate * StepMs / 1000); }

    template <typename F> void ForWindows(double fromMs, double toMs, F f) const
    {
        const std::size_t end = std::min(IndexAt(toMs), FSamples.size());
        for (std::size_t i = IndexAt(fromMs); i + Window() <= end; i += Step())
            f(i);
    }

    template <typename F> std::optional<double> WaitFor(F hit, double fromMs, int deadlineMs)
    {
        const double deadline = NowMs() + deadlineMs;
        std::size_t i = IndexAt(fromMs);
        while (NowMs() < deadline && FFd >= 0) {
            for (; i + Window() <= FSamples.size(); i += Step()) {
                if (hit(i))
                    return TimeOf(i);
            }
            Read(20);
        }
        return std::nullopt;
    }

    double Rms(std::size_t start) const
    {
        double sum = 0;
        for (std::size_t i = start; i < start + Window(); ++i)
            sum += double(FSamples[i]) * FSamples[i];
        return std::sqrt(sum / double(Window()));
    }

    // Amplitude of one frequency in a Hann-windowed window (Goertzel): a
    // full-window sine of amplitude A gives about A, other tones an octave
    // away next to nothing.
    double Tone(std::size_t start, double frequency) const
    {
        const double w = 2 * std::numbers::pi * frequency / Rate;
        const double coefficient = 2 * std::cos(w);
        double s1 = 0, s2 = 0, weights = 0;
        for (std::size_t k = 0; k < Window(); ++k) {
            const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(k) / double(Window() - 1));
            weights += hann;
            const double s0 = hann * FSamples[start + k] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        return 2 * std::sqrt(std::max(power, 0.0)) / weights;
    }

    pid_t FPid = -1;
    int FFd = -1;
    std::vector<char> FPending;
    std::vector<std::int16_t> FSamples;
    double FOffsetMs = std::numeric_limits<double>::max();
};

} // namespace SoundTest
