// Keyboard capture: the hook thread's work per key event, and the time from
// a key pressed on the X server to the receiving end's key handling.
// Needs the X server with a window manager: run it as
//   scripts/test-services build/bin/BenchKeyboard

#include "keyboard/CaptureClient.h"
#include "keyboard/CaptureControl.h"
#include "keyboard/HookKeyEvent.h"
#include "keyboard/KeyHookError.h"
#include "keyboard/TastavoxHookThread.h"
#include "platform/x11/X11KeyInjector.h"
#include "platform/x11/X11KeyMap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <linux/input-event-codes.h>
#include <memory>
#include <vector>

// Allocation count of the calling thread, for the claim that the hook
// procedure allocates nothing. The sanitizers bring their own allocator.
#if !defined(__SANITIZE_ADDRESS__)
#define TASTAVOX_COUNT_ALLOCATIONS 1
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
}
namespace {

// Counts the presses and releases that reach the learning modes.
class TCountingClient final : public TCaptureClient {
public:
    void CapturedKey(const TKeyStruct &, bool released, bool, bool) override { released ? ++releases : ++presses; }
    void CaptureSwitchedOn() override {}
    void CaptureSwitchedOff() override {}

    int presses = 0;
    int releases = 0;
};
thread_local bool countAllocations = false;
thread_local std::size_t allocations = 0;
} // namespace
extern "C" void *malloc(std::size_t size)
{
    allocations += countAllocations ? 1 : 0;
    return __libc_malloc(size);
}
extern "C" void *calloc(std::size_t count, std::size_t size)
{
    allocations += countAllocations ? 1 : 0;
    return __libc_calloc(count, size);
}
extern "C" void *realloc(void *pointer, std::size_t size)
{
    allocations += countAllocations ? 1 : 0;
    return __libc_realloc(pointer, size);
}
#endif

namespace {

constexpr std::uint8_t kcA = KEY_A + 8;

bool EnsureApplication(benchmark::State &state)
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("DISPLAY is not set: run under scripts/test-services");
        return false;
    }
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "BenchKeyboard";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "xcb");
        new QApplication(argc, argv); // lives until the process ends
    }
    return true;
}

bool WaitUntil(const std::function<bool()> &cond, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

class TSink : public QObject {
public:
    bool event(QEvent *event) override { return event->type() == HookKeyEventType || QObject::event(event); }
};

// The table lookup of the X11 layer: keycode and state to Windows codes.
void BM_KeyMap(benchmark::State &state)
{
    std::uint8_t keycode = 9;
    for (auto _ : state) {
        benchmark::DoNotOptimize(X11MapKeycode(keycode, X11KeyContext{true, false, false}));
        keycode = keycode == 135 ? 9 : keycode + 1;
    }
}
BENCHMARK(BM_KeyMap);

// The hook procedure: read the capture state, pack, take an event from the
// pool and post it. Delivery runs outside the timed part, as the program's
// event loop does it (a full pass, which also compacts Qt's queue).
void BM_HookProcedure(benchmark::State &state)
{
    if (!EnsureApplication(state))
        return;
    QWidget window;
    TSink sink;
    TTastavoxHookThread hook(&sink, window.winId());
    try {
        hook.WaitUntilReady();
    } catch (const TKeyHookError &e) {
        state.SkipWithError(e.what());
        return;
    }
    hook.SetCapture(true);
    const TKeyStruct record{0x41, 0x1E, 0};
    constexpr int Batch = 1000;
    std::size_t allocated = 0;
    std::int64_t events = 0;
    // Qt's list of posted events reaches its working size first.
    for (int i = 0; i < Batch; ++i)
        TTastavoxHookThread::HookProc(&hook, record);
    QCoreApplication::sendPostedEvents();
    int inBatch = 0;
    for (auto _ : state) {
#ifdef TASTAVOX_COUNT_ALLOCATIONS
        countAllocations = true;
        allocations = 0;
#endif
        TTastavoxHookThread::HookProc(&hook, record);
#ifdef TASTAVOX_COUNT_ALLOCATIONS
        countAllocations = false;
        allocated += allocations;
#endif
        ++events;
        if (++inBatch == Batch) {
            state.PauseTiming();
            QCoreApplication::sendPostedEvents();
            inBatch = 0;
            state.ResumeTiming();
        }
    }
    QCoreApplication::sendPostedEvents();
    state.counters["allocs_per_event"] = benchmark::Counter(events ? double(allocated) / double(events) : 0.0);
    state.counters["failed_posts"] = benchmark::Counter(double(hook.FailedPostCount()));
}
BENCHMARK(BM_HookProcedure);

// A key pressed on the X server (XTest) until the receiving end hands it to
// the key handling of a running mode, with the main thread asleep in its
// event loop as in the program. Each iteration is one press; its release is
// not timed.
void BM_KeyToHandlerLatency(benchmark::State &state)
{
    if (!EnsureApplication(state))
        return;
    X11KeyInjector injector;
    if (!injector.Open()) {
        state.SkipWithError(qPrintable(injector.ErrorText()));
        return;
    }
    injector.ReleaseAllKeys();

    QMainWindow window;
    auto *logView = new QPlainTextEdit(&window);
    window.setCentralWidget(logView);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    logView->setFocus();
    if (!WaitUntil([&] { return QApplication::activeWindow() == &window; })) {
        state.SkipWithError("the window did not become active (is a window manager running?)");
        return;
    }

    TCaptureControl capture;
    capture.SetWindows(&window, logView);
    try {
        capture.CreateKeyHook(nullptr, window.winId());
    } catch (const TKeyHookError &e) {
        state.SkipWithError(e.what());
        return;
    }
    capture.InstallApplicationEventFilter();
    capture.FormShow();
    TCountingClient counter;
    int &presses = counter.presses;
    int &releases = counter.releases;
    capture.SetClient(&counter);
    capture.ModeStarted();
    capture.Timer1HookTimer();
    if (!WaitUntil([&] { return capture.HookS() && capture.KeyHook()->Grabbed(); })) {
        state.SkipWithError("capture did not begin");
        return;
    }

    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(1000);
    std::vector<double> samples;
    samples.reserve(4096);
    for (auto _ : state) {
        const int before = presses;
        const auto start = std::chrono::steady_clock::now();
        injector.Press(kcA);
        watchdog.start();
        while (presses == before && watchdog.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto end = std::chrono::steady_clock::now();
        if (presses == before) {
            state.SkipWithError("a key did not arrive within a second");
            break;
        }
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);

        const int releasesBefore = releases;
        injector.Release(kcA);
        watchdog.start();
        while (releases == releasesBefore && watchdog.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    capture.PrepareShutdown();
    injector.ReleaseAllKeys();
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p95_us"] = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
}
BENCHMARK(BM_KeyToHandlerLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
