#include "app/MainThreadStallHook.h"

#include <QSocketNotifier>
#include <QtGlobal>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// The signal handler may only write to a pipe; the main thread reads it.
int gPipe[2] = {-1, -1};

void OnSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

MainThreadStallHook::MainThreadStallHook()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(EnvironmentVariable, &ok);
    if (!ok || ms <= 0 || ms > LongestStallMs || gPipe[0] >= 0)
        return;
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    FStallMs = ms;
    FNotifier = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Stall(); });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
}

MainThreadStallHook::~MainThreadStallHook()
{
    if (!FNotifier)
        return;
    ::signal(SIGUSR1, SIG_DFL);
    FNotifier.reset();
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void MainThreadStallHook::Stall()
{
    char bytes[16];
    while (::read(gPipe[0], bytes, sizeof bytes) > 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(FStallMs));
}
