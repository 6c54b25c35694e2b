#include "platform/orca/PresenceCache.h"

PresenceCache::PresenceCache(Check Presence, std::chrono::milliseconds MaxAge, std::chrono::milliseconds KeepFreshFor)
    : FPresence(std::move(Presence)), FMaxAge(MaxAge), FKeepFreshFor(KeepFreshFor)
{
}

PresenceCache::~PresenceCache()
{
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    if (FWorker.joinable())
        FWorker.join();
}

bool PresenceCache::Answer()
{
    if (FMaxAge.count() <= 0)
        return FPresence();
    std::unique_lock<std::mutex> Guard(FLock);
    const Clock::time_point Now = Clock::now();
    // The thread keeps the answer fresh only while it is asked for; an answer
    // it left to age is checked here, as is the very first.
    const bool KeptFresh = FWorker.joinable() && Now - FAskedAt < FKeepFreshFor;
    FAskedAt = Now;
    if (!FKnown || (!KeptFresh && Now - FCheckedAt >= FMaxAge)) {
        Guard.unlock();
        const bool Present = FPresence();
        Guard.lock();
        FAnswer = Present;
        FKnown = true;
        FCheckedAt = Clock::now();
    }
    if (!FWorker.joinable())
        FWorker = std::thread([this] { KeepFresh(); });
    else
        FWake.notify_all();
    return FAnswer;
}

void PresenceCache::Forget()
{
    std::lock_guard<std::mutex> Guard(FLock);
    FKnown = false;
    ++FGeneration;
}

void PresenceCache::KeepFresh()
{
    std::unique_lock<std::mutex> Guard(FLock);
    while (!FStopping) {
        const Clock::time_point Now = Clock::now();
        if (Now - FAskedAt >= FKeepFreshFor) {
            // Nobody asked for a while: rest until somebody does.
            FWake.wait(Guard, [this] { return FStopping || Clock::now() - FAskedAt < FKeepFreshFor; });
            continue;
        }
        if (FKnown && Now - FCheckedAt < FMaxAge) {
            FWake.wait_until(Guard, FCheckedAt + FMaxAge, [this] { return FStopping; });
            continue;
        }
        const unsigned Generation = FGeneration;
        Guard.unlock();
        const bool Present = FPresence();
        Guard.lock();
        if (Generation != FGeneration)
            continue;
        FAnswer = Present;
        FKnown = true;
        FCheckedAt = Clock::now();
    }
}
