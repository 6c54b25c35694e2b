// The sound cues against the real PulseAudio of scripts/test-services: what
// the null sink plays is recorded from its monitor.

#include "SinkRecording.h"
#include "WavBytes.h"
#include "data/DataFolder.h"
#include "platform/sound/PulseSoundPlayer.h"
#include "settings/DatenC.h"
#include "speech/SoundCues.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace SoundTest;

namespace {

// A long 440 Hz tone that would still sound for seconds if nothing cut it
// off, and a short 880 Hz one.
constexpr double kLongHz = 440;
constexpr int kLongMs = 4000;
constexpr double kShortHz = 880;
constexpr int kShortMs = 300;

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Sets an environment variable for as long as it lives.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : FName(name), FOld(qgetenv(name)), FHad(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char *FName;
    QByteArray FOld;
    bool FHad;
};

// A program folder with the shipped cues and the two test tones in Sounds/,
// default settings (sounds on) and a recording of the null sink.
class SoundPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string error = FSink.Start();
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_TRUE(FDir.isValid());
        const QDir shipped(QStringLiteral(TASTAVOX_SOURCE_DIR "/Sounds"));
        ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("Sounds")));
        for (int cue = 1; cue <= 5; ++cue) {
            const QString name = TSoundCues::CueFileName(cue);
            ASSERT_TRUE(QFile::copy(shipped.filePath(name), Sound(name))) << name.toStdString();
        }
        ASSERT_TRUE(WriteFile(Sound(QStringLiteral("Lang.wav")), ToneWav(kLongHz, kLongMs, 48000, 2)));
        ASSERT_TRUE(WriteFile(Sound(QStringLiteral("Kurz.wav")), ToneWav(kShortHz, kShortMs, 22050, 1)));
        SetProgramFolderForTests(FDir.path());
        ResetSettingsToDefaults();
        FCues = std::make_unique<TSoundCues>();
    }
    void TearDown() override
    {
        FCues.reset();
        SetProgramFolderForTests(QString());
        ResetSettingsToDefaults();
    }

    QString Sound(const QString &name) const { return FDir.path() + QStringLiteral("/Sounds/") + name; }

    // Starts the long tone and waits until it is heard.
    void StartLongTone()
    {
        const double before = NowMs();
        FCues->PlaySound(QStringLiteral("Lang.wav"));
        ASSERT_TRUE(FSink.WaitForTone(kLongHz, before).has_value()) << "the long test tone was not heard";
    }

    // Nothing at all sounds from `fromMs` on for as long as the long tone
    // would still have played.
    void ExpectSilenceFrom(double fromMs)
    {
        ASSERT_TRUE(FSink.RecordUntil(fromMs + 2000));
        EXPECT_LT(FSink.ToneBetween(kLongHz, fromMs, fromMs + 2000), SinkRecording::Quiet) << "the long tone went on";
        EXPECT_LT(FSink.LoudestBetween(fromMs, fromMs + 2000), SinkRecording::Quiet);
    }

    SinkRecording FSink;
    QTemporaryDir FDir;
    std::unique_ptr<TSoundCues> FCues;
};

class ShippedCue : public SoundPlayback, public ::testing::WithParamInterface<int> {};

TEST_P(ShippedCue, IsHeardAndEndsSoon)
{
    const double before = NowMs();
    FCues->PlayCue(GetParam());
    const std::optional<double> start = FSink.WaitForSound(before);
    ASSERT_TRUE(start.has_value()) << "cue " << GetParam() << " was not heard";
    // Every cue is at most half a second long.
    ASSERT_TRUE(FSink.RecordUntil(*start + 1500));
    EXPECT_LT(FSink.LoudestBetween(*start + 700, *start + 1500), SinkRecording::Quiet);
}

INSTANTIATE_TEST_SUITE_P(Cues, ShippedCue, ::testing::Range(1, 6), [](const ::testing::TestParamInfo<int> &info) {
    return TSoundCues::CueFileName(info.param).section(u'.', 0, 0).toStdString();
});

TEST_F(SoundPlayback, NothingIsHeardWithSoundsOff)
{
    Einstellungen.SoundS = false;
    const double before = NowMs();
    for (int cue = 1; cue <= 5; ++cue)
        FCues->PlayCue(cue);
    ASSERT_TRUE(FSink.RecordUntil(before + 1500));
    EXPECT_LT(FSink.LoudestBetween(before, before + 1500), SinkRecording::Quiet);

    // The same cue is heard once sounds are on again: the silence above was
    // the setting's doing.
    Einstellungen.SoundS = true;
    const double again = NowMs();
    FCues->PlayCue(1);
    EXPECT_TRUE(FSink.WaitForSound(again).has_value());
}

TEST_F(SoundPlayback, MissingCueIsSilent)
{
    ASSERT_TRUE(QFile::remove(Sound(QStringLiteral("Timeout.wav"))));
    const double before = NowMs();
    FCues->PlayCue(5);
    ASSERT_TRUE(FSink.RecordUntil(before + 1500));
    EXPECT_LT(FSink.LoudestBetween(before, before + 1500), SinkRecording::Quiet);
}

// Whatever comes next while a cue plays, the cue stops: another cue that is
// then not played, a stop, or the end of the cues.
class CutOff;
struct Interruption {
    std::string name;
    std::function<void(CutOff &)> act;
};

void PrintTo(const Interruption &i, std::ostream *os)
{
    *os << i.name;
}

class CutOff : public SoundPlayback, public ::testing::WithParamInterface<Interruption> {
public:
    TSoundCues &Cues() { return *FCues; }
    void Destroy() { FCues.reset(); }
    void Replace(const QString &name, const QByteArray &bytes) { ASSERT_TRUE(WriteFile(Sound(name), bytes)); }
    void Remove(const QString &name) { ASSERT_TRUE(QFile::remove(Sound(name))); }
};

TEST_P(CutOff, StopsTheCueStillPlaying)
{
    StartLongTone();
    if (HasFatalFailure())
        return;
    const double at = NowMs();
    GetParam().act(*this);
    // Generous next to the sink's 20 ms: this asks whether the tone stops,
    // not how fast.
    ExpectSilenceFrom(at + 400);
}

QByteArray Wav24Bit()
{
    FmtFields f;
    f.bits = 24;
    return Riff(Chunk("fmt ", FmtBody(f)) + Chunk("data", QByteArray(30000, '\x40')));
}

INSTANTIATE_TEST_SUITE_P(Cues, CutOff,
                         ::testing::Values(Interruption{"EmptyName", [](CutOff &t) { t.Cues().PlaySound(QString()); }},
                                           Interruption{"Stop", [](CutOff &t) { t.Cues().Stop(); }},
                                           Interruption{"CueZero", [](CutOff &t) { t.Cues().PlayCue(0); }},
                                           Interruption{"CueWithSoundsOff",
                                                        [](CutOff &t) {
                                                            Einstellungen.SoundS = false;
                                                            t.Cues().PlayCue(1);
                                                        }},
                                           Interruption{"MissingCue",
                                                        [](CutOff &t) {
                                                            t.Remove(QStringLiteral("Timeout.wav"));
                                                            t.Cues().PlayCue(5);
                                                        }},
                                           Interruption{"CueNotAWav",
                                                        [](CutOff &t) {
                                                            t.Replace(QStringLiteral("Falsch.wav"),
                                                                      QByteArray(2000, 'x'));
                                                            t.Cues().PlayCue(3);
                                                        }},
                                           Interruption{"CueWithUnplayableFormat",
                                                        [](CutOff &t) {
                                                            t.Replace(QStringLiteral("Richtig.wav"), Wav24Bit());
                                                            t.Cues().PlayCue(4);
                                                        }},
                                           Interruption{"Destroyed", [](CutOff &t) { t.Destroy(); }}),
                         [](const ::testing::TestParamInfo<Interruption> &info) { return info.param.name; });

TEST_F(SoundPlayback, SecondCueCutsOffTheFirst)
{
    StartLongTone();
    if (HasFatalFailure())
        return;
    const double at = NowMs();
    FCues->PlaySound(QStringLiteral("Kurz.wav"));
    const std::optional<double> shortStart = FSink.WaitForTone(kShortHz, at);
    ASSERT_TRUE(shortStart.has_value()) << "the second cue was not heard";
    ExpectSilenceFrom(*shortStart + kShortMs + 300);
}

// Each format the reader accepts is heard at the pitch written into it and
// to its end.
struct Format {
    std::string name;
    int rate;
    int channels;
    int bits;
};

void PrintTo(const Format &f, std::ostream *os)
{
    *os << f.name;
}

class PlayerFormat : public SoundPlayback, public ::testing::WithParamInterface<Format> {};

TEST_P(PlayerFormat, IsHeardWholeAtItsPitch)
{
    const Format &f = GetParam();
    const QString path = Sound(QStringLiteral("Format.wav"));
    ASSERT_TRUE(WriteFile(path, ToneWav(kShortHz, kShortMs, f.rate, f.channels, f.bits)));
    PulseSoundPlayer player;
    const double before = NowMs();
    ASSERT_TRUE(player.PlayFile(path));
    const std::optional<double> start = FSink.WaitForTone(kShortHz, before);
    ASSERT_TRUE(start.has_value());
    ASSERT_TRUE(FSink.RecordUntil(*start + kShortMs + 1000));
    const auto span = FSink.ToneSpan(kShortHz, before, *start + kShortMs + 1000);
    ASSERT_TRUE(span.has_value());
    // The 5 ms fades and the 20 ms analysis window blur the edges by a few
    // milliseconds; a lost buffer at the end would cost far more.
    EXPECT_GE(span->second - span->first, kShortMs - 30) << "the end of the sound was cut off";
    EXPECT_LT(FSink.LoudestBetween(span->second + 100, *start + kShortMs + 1000), SinkRecording::Quiet);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlayerFormat,
                         ::testing::Values(Format{"Mono16At22050", 22050, 1, 16},
                                           Format{"Stereo16At48000", 48000, 2, 16}, Format{"Mono8At8000", 8000, 1, 8},
                                           Format{"Stereo8At44100", 44100, 2, 8}),
                         [](const ::testing::TestParamInfo<Format> &info) { return info.param.name; });

// Shorter than what the server buffers before it starts to play.
TEST_F(SoundPlayback, SoundShorterThanTheServerBufferIsHeard)
{
    ASSERT_TRUE(WriteFile(Sound(QStringLiteral("Blip.wav")), ToneWav(kShortHz, 40, 48000, 1)));
    const double before = NowMs();
    FCues->PlaySound(QStringLiteral("Blip.wav"));
    EXPECT_TRUE(FSink.WaitForTone(kShortHz, before).has_value()) << "a 40 ms sound was not heard";
}

// The streams of our cues at the server, as pactl lists them.
int CueStreams()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const char *argv[] = {"pactl", "list", "sink-inputs", nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "pactl", &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; rc == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    int count = 0;
    for (std::size_t at = 0; (at = out.find("media.name = \"Tastavox sound cue\"", at)) != std::string::npos; ++at)
        ++count;
    return count;
}

bool WaitForCueStreams(int count, int deadlineMs)
{
    const double deadline = NowMs() + deadlineMs;
    while (CueStreams() != count) {
        if (NowMs() > deadline)
            return false;
        ::usleep(20000);
    }
    return true;
}

// One stream per cue at most, and none once a cue has been played out, so
// that an idle sink can suspend.
TEST_F(SoundPlayback, OneStreamWhilePlayingNoneAfterwards)
{
    StartLongTone();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(CueStreams(), 1);
    // Long enough to be still playing while pactl answers, also on a busy
    // machine.
    constexpr double kSecondHz = 660;
    ASSERT_TRUE(WriteFile(Sound(QStringLiteral("Zweit.wav")), ToneWav(kSecondHz, 2500, 44100, 1)));
    const double at = NowMs();
    FCues->PlaySound(QStringLiteral("Zweit.wav"));
    ASSERT_TRUE(FSink.WaitForTone(kSecondHz, at).has_value());
    EXPECT_EQ(CueStreams(), 1);
    EXPECT_TRUE(WaitForCueStreams(0, 10000)) << "the stream of a played cue stays at the server";
}

// Without a sound server, cues are lost quietly; once the server is there
// again, the same cues object plays.
TEST_F(SoundPlayback, NoServerIsSilentAndPlayingResumesWhenItIsBack)
{
    const QByteArray missing = "unix:" + QFile::encodeName(FDir.path()) + "/no-such-server";
    const double before = NowMs();
    {
        ScopedEnv env("PULSE_SERVER", missing);
        TSoundCues cues;
        cues.PlayCue(1);
        cues.PlayCue(4);
        cues.Stop();
        cues.PlayCue(2);
        FCues->PlayCue(1); // first use of this player, so it connects now
        ASSERT_TRUE(FSink.RecordUntil(NowMs() + 1000));
    }
    EXPECT_LT(FSink.LoudestBetween(before, NowMs() - 100), SinkRecording::Quiet);

    const double again = NowMs();
    FCues->PlayCue(1);
    EXPECT_TRUE(FSink.WaitForSound(again).has_value()) << "no cue after the server became reachable";
}

// Aborts the test program when a test body has not finished in time: used
// where a fault would leave the test blocked for good.
class Watchdog {
public:
    Watchdog(int seconds, const char *what)
        : FThread([this, seconds, what] {
              std::unique_lock lock(FMutex);
              if (!FDone.wait_for(lock, std::chrono::seconds(seconds), [this] { return FFinished; })) {
                  std::fprintf(stderr, "FAILED: still blocked after %d s: %s\n", seconds, what);
                  std::fflush(stderr);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(FMutex);
            FFinished = true;
        }
        FDone.notify_one();
        FThread.join();
    }

private:
    std::mutex FMutex;
    std::condition_variable FDone;
    bool FFinished = false;
    std::thread FThread;
};

// A server that takes the connection but never answers: cues are lost, and
// neither playing, stopping nor ending the cues waits for it.
TEST_F(SoundPlayback, ServerThatNeverAnswersBlocksNothing)
{
    const QByteArray socketPath = QFile::encodeName(FDir.path()) + "/silent-server";
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(std::size_t(socketPath.size()), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 8), 0);

    const double before = NowMs();
    {
        ScopedEnv env("PULSE_SERVER", "unix:" + socketPath);
        Watchdog watchdog(20, "the cues wait for a sound server that does not answer");
        TSoundCues cues;
        cues.PlayCue(1);
        cues.PlayCue(4);
        cues.Stop();
        cues.PlayCue(2);
    }
    ::close(server);
    ASSERT_TRUE(FSink.RecordUntil(NowMs() + 500));
    EXPECT_LT(FSink.LoudestBetween(before, NowMs() - 100), SinkRecording::Quiet);
}

} // namespace
