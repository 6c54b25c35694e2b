// The espeak-ng voice and the sound cues while the PulseAudio server of
// scripts/test-services is stopped (SIGSTOP): it still holds its socket and
// takes connections, but answers nothing. The main thread holds the keyboard
// meanwhile, so no call may wait for it; once it runs again (SIGCONT), speech
// and cues are heard again.

#include "EventLog.h"
#include "SinkRecorder.h"
#include "SpeechTexts.h"
#include "platform/sound/PulseSoundPlayer.h"
#include "speech/Sapi5_4.h"

#include <QElapsedTimer>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace SpeechTest;

// A safety bound, far above what any call should take: a call that waited
// for the server would only come back after the server did.
constexpr qint64 PromptMs = 1000;
// However the test ends, the server runs again after this long.
constexpr int ResumeAfterMs = 30000;

const QString GermanVoice = QStringLiteral("eSpeak NG German (de)");
const QString Cue = QStringLiteral(TASTAVOX_SOURCE_DIR "/Sounds/Richtig.wav");

// The process at the other end of PULSE_SERVER's socket.
pid_t PulseServerPid()
{
    QByteArray path = qgetenv("PULSE_SERVER");
    if (!path.startsWith("unix:"))
        return -1;
    path.remove(0, 5);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    pid_t pid = -1;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
        pid = peer.pid;
    if (fd >= 0)
        ::close(fd);
    return pid;
}

// Stops the server for as long as it lives. A child process sends SIGCONT
// too, when this test process is gone (crashed) or after ResumeAfterMs at
// the latest, so the server never stays stopped.
class StoppedServer {
public:
    explicit StoppedServer(pid_t pid) : FPid(pid)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        FGuard = ::fork();
        if (FGuard == 0) {
            ::close(fds[1]);
            pollfd wait{fds[0], POLLIN, 0};
            ::poll(&wait, 1, ResumeAfterMs);
            ::kill(pid, SIGCONT);
            ::_exit(0);
        }
        ::close(fds[0]);
        FPipe = fds[1];
        if (FGuard > 0)
            FStopped = ::kill(pid, SIGSTOP) == 0;
    }
    ~StoppedServer() { Resume(); }
    StoppedServer(const StoppedServer &) = delete;
    StoppedServer &operator=(const StoppedServer &) = delete;

    bool Stopped() const { return FStopped; }

    void Resume()
    {
        if (FPid > 0)
            ::kill(FPid, SIGCONT);
        FPid = -1;
        if (FPipe >= 0)
            ::close(FPipe);
        FPipe = -1;
        if (FGuard > 0)
            ::waitpid(FGuard, nullptr, 0);
        FGuard = -1;
    }

private:
    pid_t FPid;
    pid_t FGuard = -1;
    int FPipe = -1;
    bool FStopped = false;
};

class PulseStopped : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("TEST_SERVICES_DIR"))
            << "run the tests under scripts/test-services, whose PulseAudio server this test stops";
        FServerPid = PulseServerPid();
        ASSERT_GT(FServerPid, 0) << "no PulseAudio server at PULSE_SERVER";
        FEngine = NewEngine(FLog);
        ASSERT_TRUE(FEngine);
    }
    void TearDown() override
    {
        FEngine.reset();
        FFresh.reset();
        if (FSlowestMs >= 0)
            std::cout << "slowest call with the server stopped: " << FSlowestMs << " ms" << std::endl;
    }

    static std::unique_ptr<TSapi5_4> NewEngine(EventLog &log)
    {
        auto engine = std::make_unique<TSapi5_4>();
        engine->SetOnStartStream(log.Starts());
        engine->SetOnEndStream(log.Ends());
        if (!WaitForInProcessVoices(*engine))
            return nullptr;
        const int index = engine->FindDescriptionInTokensIndex(GermanVoice);
        if (index < 0)
            return nullptr;
        engine->SetTokenIndex(index);
        return engine;
    }

    void Prompt(const char *what, const std::function<void()> &call)
    {
        SCOPED_TRACE(what);
        QElapsedTimer timer;
        timer.start();
        call();
        const qint64 ms = timer.elapsed();
        FSlowestMs = std::max(FSlowestMs, ms);
        EXPECT_LT(ms, PromptMs);
    }

    // Heard at the null sink: the server plays again.
    ::testing::AssertionResult Heard(SinkRecorder &sink, const std::function<void()> &play)
    {
        const double asked = NowMs();
        play();
        if (!sink.WaitForSound(asked, 10000))
            return ::testing::AssertionFailure() << "nothing was heard";
        return ::testing::AssertionSuccess();
    }

    pid_t FServerPid = -1;
    EventLog FLog;
    std::unique_ptr<TSapi5_4> FEngine;
    EventLog FFreshLog;
    std::unique_ptr<TSapi5_4> FFresh;
    qint64 FSlowestMs = -1;
};

TEST_F(PulseStopped, VoiceAndCuesReturnPromptlyAndWorkAgainOnceItRuns)
{
    PulseSoundPlayer player;
    // Connected and with their streams before the server stops.
    FEngine->Speak(ShortText(), SpeakAsync);
    ASSERT_TRUE(WaitUntil([this] { return FLog.EndCount() == 1; }, 20000));
    ASSERT_TRUE(player.PlayFile(Cue));
    RunEventsFor(300);

    std::unique_ptr<PulseSoundPlayer> freshPlayer;
    {
        StoppedServer stopped(FServerPid);
        ASSERT_TRUE(stopped.Stopped());

        Prompt("speak", [this] { FEngine->Speak(ShortText(), SpeakAsync); });
        Prompt("replace", [this] { FEngine->Speak(LongText(), SpeakAsync | SpeakPurgeBeforeSpeak); });
        Prompt("stop", [this] { FEngine->Stop(); });
        Prompt("speak again", [this] { FEngine->Speak(ShortText(), SpeakAsync); });
        Prompt("cue", [&] { player.PlayFile(Cue); });
        Prompt("cue cut off by a cue", [&] { player.PlayFile(Cue); });
        Prompt("cue stopped", [&] { player.Stop(); });
        // A voice and a player that only now open their streams.
        Prompt("new voice", [this] { FFresh = NewEngine(FFreshLog); });
        ASSERT_TRUE(FFresh);
        Prompt("new voice speaks", [this] { FFresh->Speak(ShortText(), SpeakAsync); });
        Prompt("new player", [&] {
            freshPlayer = std::make_unique<PulseSoundPlayer>();
            freshPlayer->PlayFile(Cue);
        });
        // A stream that cannot be opened counts as heard: the trainer's
        // thinking time still starts.
        EXPECT_TRUE(WaitUntil([this] { return FFreshLog.EndCount() == 1; }, 10000))
            << "the text of a voice without a stream never ended";
    }

    // The server runs again.
    SinkRecorder sink;
    const QString problem = sink.Start();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    FLog.Clear();
    EXPECT_TRUE(Heard(sink, [this] { FEngine->Speak(ShortText(), SpeakAsync | SpeakPurgeBeforeSpeak); }));
    EXPECT_TRUE(WaitUntil([this] { return FLog.EndCount() >= 1; }, 20000));
    FEngine->Stop();
    RunEventsFor(500);
    FFreshLog.Clear();
    EXPECT_TRUE(Heard(sink, [this] { FFresh->Speak(ShortText(), SpeakAsync); }));
    EXPECT_TRUE(WaitUntil([this] { return FFreshLog.EndCount() == 1; }, 20000));
    RunEventsFor(500);
    EXPECT_TRUE(Heard(sink, [&] { player.PlayFile(Cue); }));
    RunEventsFor(500);
    EXPECT_TRUE(Heard(sink, [&] { freshPlayer->PlayFile(Cue); }));
}

// The server stops while a text sounds: it keeps its socket, so the stream
// does not break, it just takes and plays nothing more. The text must still
// end, or a key test's thinking time would wait for the server.
TEST_F(PulseStopped, ATextSoundingWhenTheServerStopsStillEnds)
{
    FEngine->Speak(ShortText(), SpeakAsync);
    ASSERT_TRUE(WaitUntil([this] { return FLog.EndCount() == 1; }, 20000));
    FLog.Clear();
    FEngine->Speak(LongText(), SpeakAsync);
    ASSERT_TRUE(WaitUntil([this] { return FLog.StartCount() == 1; }, 10000));
    RunEventsFor(300);
    ASSERT_EQ(FLog.EndCount(), 0) << "the long text ended before the server was stopped";
    {
        StoppedServer stopped(FServerPid);
        ASSERT_TRUE(stopped.Stopped());
        // Well before the server runs again (ResumeAfterMs).
        EXPECT_TRUE(WaitUntil([this] { return FLog.EndCount() == 1; }, 10000))
            << "the text never ended while the server was stopped";
        // The next text cannot be heard either; it ends all the same.
        FLog.Clear();
        Prompt("speak to a stopped server", [this] { FEngine->Speak(ShortText(), SpeakAsync); });
        EXPECT_TRUE(WaitUntil([this] { return FLog.EndCount() == 1; }, 10000));
    }
    SinkRecorder sink;
    const QString problem = sink.Start();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    FLog.Clear();
    EXPECT_TRUE(Heard(sink, [this] { FEngine->Speak(ShortText(), SpeakAsync); }));
    EXPECT_TRUE(WaitUntil([this] { return FLog.EndCount() == 1; }, 20000));
}

} // namespace
