// The keyboard hook thread: the desktop's keyboard (TKeyboardGrab: X11 or Wayland) on a thread of its own.
#pragma once

#include "keyboard/ExitGestureDetector.h"
#include "keyboard/HookKeyEvent.h"
#include "keyboard/KeyboardGrab.h"
#include "keyboard/KeyboardReleasedEvent.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

// The thread owns the desktop's keyboard (TKeyboardGrab, chosen at run
// time); while capture is on it holds the keyboard, posts every key event
// to the target as a WM_HOOK_KEY event (HookKeyEvent.h) and thereby keeps it
// from every other program; while capture is off it holds nothing and every
// key goes where it would go without the trainer.
//
// The keyboard is never held for a receiver that does not answer. The
// thread lets it go on its own, switching capture off with a new generation
// (so that the keys still queued are dropped as stale) and posting a
// TKeyboardReleasedEvent after them, when a key has waited undelivered for
// the watchdog's time or a key cannot be posted at all. It also lets the
// keyboard go when it sees an armed exit gesture (SetExitKeys), as soon as
// the gesture's keys are up again (their releases are still taken, so that
// they reach no other program); then capture stays on and the gesture's keys are delivered as usual, so that a
// receiver that answers stops the mode itself; if capture is still on the
// watchdog's time later, the thread switches it off as above.
//
// After such a release the keyboard is not held again, whatever capture
// says, until the owner calls AcknowledgeRelease.
//
// Capture, CaptureGeneration, SetCapture, SetExitKeys, SetWatchdogTimeout
// and AcknowledgeRelease may be called from any thread; besides the owner's
// thread only the hook thread's own release changes capture.
class TTastavoxHookThread {
public:
    using Clock = std::chrono::steady_clock;

    // How long a posted key may wait undelivered.
    static constexpr std::chrono::milliseconds WatchdogTimeout{1000};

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
    // Posted WM_HOOK_KEY events that are gone since: delivered or purged.
    std::uint64_t GoneCount() const { return FGone->load(std::memory_order_acquire); }

    // The exit gestures of the running mode; none at first.
    void SetExitKeys(TExitKeys keys);
    // The watchdog's time; WatchdogTimeout unless a test needs another.
    void SetWatchdogTimeout(std::chrono::milliseconds timeout);
    // Whether the thread has let the keyboard go on its own and waits for
    // AcknowledgeRelease; and how often it has done so.
    bool KeyboardReleased() const { return FReleased.load(std::memory_order_acquire); }
    std::uint64_t ReleaseCount() const { return FReleaseCount.load(std::memory_order_relaxed); }
    // The owner has heard of the release: capture may hold the keyboard again.
    void AcknowledgeRelease();

    // The hook procedure: runs on the hook thread for every key event while
    // the keyboard is held. Reads the capture state, watches for the exit
    // gestures, posts one event, allocates nothing. Public for the benchmark.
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

    static constexpr std::int32_t NoState = -1;

    void Execute();
    std::int32_t ReadCaptureState() const { return FCaptureState.load(std::memory_order_seq_cst); }
    bool HoldWanted(std::int32_t state) const;
    // Why the keyboard is to be let go now in the capture state state; false
    // when it may be held on.
    bool ReleaseDue(std::int32_t state, Clock::time_point now, TKeyboardReleaseReason &reason);
    // Capture off with a new generation, unless the owner changed the state
    // meanwhile; tells the target. True when it was switched off.
    bool ReleaseKeyboard(std::int32_t state, TKeyboardReleaseReason reason);
    // How long the thread may wait before a watchdog's time runs out; -1 for
    // as long as nothing happens.
    int WatchdogWaitMs(std::int32_t state, Clock::time_point now) const;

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
    THookKeyEvent::TCounter FGone = std::make_shared<std::atomic<std::uint64_t>>(0);
    // When each posted key was posted, by its number modulo the pool size:
    // no more keys than that can wait at once.
    std::array<std::atomic<Clock::rep>, THookKeyEvent::PoolSize> FPostTimes{};
    std::atomic<bool> FPostFailed{false};
    std::atomic<TExitKeys> FExitKeys{TExitKeys::None};
    std::atomic<Clock::rep> FWatchdogTimeout{std::chrono::duration_cast<Clock::duration>(WatchdogTimeout).count()};
    // The capture state whose hold an exit gesture ended, the gesture and
    // when; NoState when none did.
    std::atomic<std::int32_t> FGestureState{NoState};
    std::atomic<TExitGesture> FGesture{TExitGesture::None};
    std::atomic<Clock::rep> FGestureTime{0};
    // The capture state in which the keys of the exit gesture were all up
    // again: the keyboard is let go only then, so that their releases do not
    // reach the desktop (a screen reader would take them for commands).
    std::atomic<std::int32_t> FGestureKeysUpState{NoState};
    std::atomic<bool> FReleased{false};
    std::atomic<std::uint64_t> FReleaseCount{0};
    // Hook procedure only: the detector and the capture state it follows.
    TExitGestureDetector FDetector;
    std::int32_t FDetectorState = NoState;
    std::thread FThread;
};
