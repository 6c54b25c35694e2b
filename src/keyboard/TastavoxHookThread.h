// The keyboard hook thread: an X11 keyboard grab (platform/x11) on a thread of its own.
#pragma once

#include "keyboard/KeyboardGrab.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

// The thread owns the desktop's keyboard (TKeyboardGrab, chosen at build
// time); while capture is on it holds the keyboard, posts every key event
// to the target as a WM_HOOK_KEY event (HookKeyEvent.h) and thereby keeps it
// from every other program; while capture is off it holds nothing and every
// key goes where it would go without the trainer.
//
// Capture, CaptureGeneration and SetCapture may be called from any thread;
// only the owner's thread changes capture while the thread runs.
class TTastavoxHookThread {
public:
    // Starts the thread at once on the desktop's keyboard. targetWnd
    // receives the key events and must outlive this object; grabWindow is
    // the main window's native window id (QWidget::winId()). Raises
    // TKeyHookError with the system's error when the thread's events cannot
    // be created.
    TTastavoxHookThread(QObject *targetWnd, quintptr grabWindow);
    // The same on the given keyboard: a scripted one lets the window and the
    // learning modes run without a desktop.
    TTastavoxHookThread(QObject *targetWnd, quintptr grabWindow, std::unique_ptr<TKeyboardGrab> keyboard);
    // Capture off, thread ended and joined; the keyboard is let go with it.
    ~TTastavoxHookThread();
    TTastavoxHookThread(const TTastavoxHookThread &) = delete;
    TTastavoxHookThread &operator=(const TTastavoxHookThread &) = delete;

    // Blocks until the thread has tried to install the hook; raises
    // TKeyHookError unless it is installed.
    void WaitUntilReady();

    bool Capture() const { return (ReadCaptureState() & 1) != 0; }
    void SetCapture(bool value);
    std::uint32_t CaptureGeneration() const
    {
        return (static_cast<std::uint32_t>(ReadCaptureState()) >> 1) & 0xFFFFFFu;
    }

    // Whether the keyboard is held right now; the hold follows Capture
    // within one turn of the thread's loop. For tests and diagnostics.
    bool Grabbed() const { return FGrabbed.load(std::memory_order_acquire); }
    // Whether the thread has acted on the capture state as it is now: taken
    // or let go of the keyboard for it (or had a hold refused, see Grabbed).
    bool CaptureApplied() const { return FAppliedState.load(std::memory_order_acquire) == ReadCaptureState(); }
    // WM_HOOK_KEY events posted so far, and posts that failed.
    std::uint64_t PostedCount() const { return FPosted.load(std::memory_order_relaxed); }
    std::uint64_t FailedPostCount() const { return FFailedPosts.load(std::memory_order_relaxed); }

    // The hook procedure: runs on the hook thread for every key event while
    // the keyboard is held. Reads the capture state, posts one event,
    // allocates nothing. Public for the benchmark.
    static void HookProc(void *thread, const TKeyStruct &record);

private:
    // Set once by the hook thread, waited for by the owner.
    class TReadyEvent {
    public:
        void Signal();
        void Wait();

    private:
        std::mutex FLock;
        std::condition_variable FSignalled;
        bool FSet = false;
    };

    void Execute();
    std::int32_t ReadCaptureState() const { return FCaptureState.load(std::memory_order_seq_cst); }

    QObject *FTargetWnd;
    quintptr FGrabWindow;
    std::unique_ptr<TKeyboardGrab> FKeyboard;
    bool FHook = false;           // written before FReadyEvent is signalled
    std::uint32_t FHookError = 0; // likewise
    QString FHookErrorText;       // likewise
    int FThreadStartError = 0;
    TReadyEvent FReadyEvent;
    // bit 0 capture on, bits 1-30 capture generation, bit 31 always 0
    std::atomic<std::int32_t> FCaptureState{0};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FGrabbed{false};
    std::atomic<std::int32_t> FAppliedState{0};
    std::atomic<std::uint64_t> FPosted{0};
    std::atomic<std::uint64_t> FFailedPosts{0};
    std::thread FThread;
};
