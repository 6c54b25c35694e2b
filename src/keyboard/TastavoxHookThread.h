#pragma once

#include <QtGlobal>
#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>

class QObject;
struct X11KeyRecord;

// The keyboard hook thread. It owns a connection to the X server of its own;
// while capture is on it holds the keyboard (an active grab with the main
// window as grab window), posts every key event to the target as a
// WM_HOOK_KEY event (HookKeyEvent.h) and thereby keeps it from every other
// program; while capture is off it holds nothing and every key goes where it
// would go without the trainer.
//
// Capture, CaptureGeneration and SetCapture may be called from any thread;
// only the owner's thread changes capture while the thread runs.
class TTastavoxHookThread {
public:
    // Starts the thread at once. targetWnd receives the key events and must
    // outlive this object; grabWindow is the main window's native window id
    // (QWidget::winId()). Raises TKeyHookError with the system's error when
    // the thread's events cannot be created.
    TTastavoxHookThread(QObject *targetWnd, quintptr grabWindow);
    // Capture off, thread ended and joined; the server drops the grab with
    // the connection.
    ~TTastavoxHookThread();
    TTastavoxHookThread(const TTastavoxHookThread &) = delete;
    TTastavoxHookThread &operator=(const TTastavoxHookThread &) = delete;

    // Blocks until the thread has tried to install the hook; raises
    // TKeyHookError unless it is installed.
    void WaitUntilReady();

    bool Capture() const { return (ReadCaptureState() & 1) != 0; }
    void SetCapture(bool value);
    std::uint32_t CaptureGeneration() const { return (static_cast<std::uint32_t>(ReadCaptureState()) >> 1) & 0xFFFFFFu; }

    // Whether the X grab is held right now; the grab follows Capture within
    // one turn of the thread's loop. For tests and diagnostics.
    bool Grabbed() const { return FGrabbed.load(std::memory_order_acquire); }
    // Whether the thread has acted on the capture state as it is now: taken
    // or released the grab for it (or had a grab refused, see Grabbed).
    bool CaptureApplied() const { return FAppliedState.load(std::memory_order_acquire) == ReadCaptureState(); }
    // WM_HOOK_KEY events posted so far, and posts that failed.
    std::uint64_t PostedCount() const { return FPosted.load(std::memory_order_relaxed); }
    std::uint64_t FailedPostCount() const { return FFailedPosts.load(std::memory_order_relaxed); }

    // The hook procedure: runs on the hook thread for every key event while
    // the grab holds. Reads the capture state, posts one event, allocates
    // nothing. Public for the benchmark.
    static void HookProc(void *thread, const X11KeyRecord &record);

private:
    void Execute();
    std::int32_t ReadCaptureState() const { return FCaptureState.load(std::memory_order_seq_cst); }
    void Wake();

    QObject *FTargetWnd;
    quintptr FGrabWindow;
    bool FHook = false;           // written before FReadyEvent is signalled
    std::uint32_t FHookError = 0; // likewise
    QString FHookErrorText;       // likewise
    int FThreadStartError = 0;
    int FReadyEvent = -1;         // eventfd; readable from the moment it is signalled
    int FWakeEvent = -1;          // eventfd the owner writes to when capture changes or the thread must end
    // bit 0 capture on, bits 1-30 capture generation, bit 31 always 0
    std::atomic<std::int32_t> FCaptureState{0};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FGrabbed{false};
    std::atomic<std::int32_t> FAppliedState{0};
    std::atomic<std::uint64_t> FPosted{0};
    std::atomic<std::uint64_t> FFailedPosts{0};
    std::thread FThread;
};
