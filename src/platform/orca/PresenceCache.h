#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The answer of a presence check (is a screen reader running?) for callers
// that ask with every log entry. Looking for a process reads all of /proc and
// costs milliseconds, which a key's announcement must not wait for: after the
// first answer, the check runs on a thread of its own and the caller gets the
// latest answer at once. The thread keeps the answer no older than MaxAge for
// as long as it is asked for; after a long quiet spell it rests, and the next
// caller checks again itself. With a MaxAge of 0 every caller checks itself.
class PresenceCache {
public:
    using Check = std::function<bool()>;
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds DefaultMaxAge{1000};
    static constexpr std::chrono::milliseconds DefaultKeepFreshFor{60000};

    explicit PresenceCache(Check Presence, std::chrono::milliseconds MaxAge = DefaultMaxAge,
                           std::chrono::milliseconds KeepFreshFor = DefaultKeepFreshFor);
    // Waits for a check under way (one check, bounded by the check itself).
    ~PresenceCache();

    PresenceCache(const PresenceCache &) = delete;
    PresenceCache &operator=(const PresenceCache &) = delete;

    bool Answer();
    // The next answer is checked afresh by its caller.
    void Forget();

private:
    void KeepFresh();

    Check FPresence;
    const std::chrono::milliseconds FMaxAge;
    const std::chrono::milliseconds FKeepFreshFor;

    std::mutex FLock;
    std::condition_variable FWake;
    bool FKnown = false;
    bool FAnswer = false;
    Clock::time_point FCheckedAt;
    Clock::time_point FAskedAt;
    // Counts Forget calls: a check that began before one is not kept.
    unsigned FGeneration = 0;
    bool FStopping = false;
    std::thread FWorker;
};
