// The kept answer of a screen reader presence check: who checks, and when a
// change is seen.
#include "platform/orca/PresenceCache.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A presence that can be switched, recording on which thread it was looked for.
class SwitchablePresence {
public:
    bool operator()()
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FCheckedOn.push_back(std::this_thread::get_id());
        return FPresent.load();
    }
    void Set(bool Present) { FPresent = Present; }
    std::vector<std::thread::id> CheckedOn()
    {
        std::lock_guard<std::mutex> Guard(FLock);
        return FCheckedOn;
    }
    size_t ChecksOn(std::thread::id Thread)
    {
        size_t Count = 0;
        for (const std::thread::id &Id : CheckedOn())
            Count += Id == Thread;
        return Count;
    }

private:
    std::atomic<bool> FPresent{true};
    std::mutex FLock;
    std::vector<std::thread::id> FCheckedOn;
};

// Asks until the answer is Expected or the time is up.
bool AnswerBecomes(PresenceCache &Cache, bool Expected)
{
    for (auto Deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < Deadline;) {
        if (Cache.Answer() == Expected)
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

} // namespace

// The first answer is checked by the caller; after that the caller only reads
// what is kept fresh beside it, and a screen reader that quits is noticed.
TEST(PresenceCache, AfterTheFirstAnswerTheCallerNeverChecks)
{
    SwitchablePresence Presence;
    PresenceCache Cache([&Presence] { return Presence(); }, 20ms);
    const std::thread::id Caller = std::this_thread::get_id();

    EXPECT_TRUE(Cache.Answer());
    EXPECT_EQ(Presence.ChecksOn(Caller), 1u);

    for (int Round = 0; Round < 20; ++Round) {
        EXPECT_TRUE(Cache.Answer());
        std::this_thread::sleep_for(5ms);
    }
    Presence.Set(false);
    EXPECT_TRUE(AnswerBecomes(Cache, false));
    Presence.Set(true);
    EXPECT_TRUE(AnswerBecomes(Cache, true));

    EXPECT_EQ(Presence.ChecksOn(Caller), 1u);
    EXPECT_GT(Presence.CheckedOn().size(), 1u) << "nothing kept the answer fresh";
}

// When nobody asked for a while, the kept answer is not trusted: the next
// caller checks itself and sees the change at once.
TEST(PresenceCache, AfterAQuietSpellTheCallerChecksAgain)
{
    SwitchablePresence Presence;
    PresenceCache Cache([&Presence] { return Presence(); }, 20ms, 50ms);
    const std::thread::id Caller = std::this_thread::get_id();
    ASSERT_TRUE(Cache.Answer());

    std::this_thread::sleep_for(300ms);
    Presence.Set(false);
    EXPECT_FALSE(Cache.Answer());
    EXPECT_EQ(Presence.ChecksOn(Caller), 2u);
}

TEST(PresenceCache, ForgottenAnswerIsCheckedAfresh)
{
    SwitchablePresence Presence;
    PresenceCache Cache([&Presence] { return Presence(); }, 60s);
    ASSERT_TRUE(Cache.Answer());
    Presence.Set(false);
    EXPECT_TRUE(Cache.Answer()) << "a minute-long answer was checked again at once";
    Cache.Forget();
    EXPECT_FALSE(Cache.Answer());
}

TEST(PresenceCache, WithoutAnAgeEveryAnswerIsChecked)
{
    SwitchablePresence Presence;
    PresenceCache Cache([&Presence] { return Presence(); }, 0ms);
    const std::thread::id Caller = std::this_thread::get_id();
    EXPECT_TRUE(Cache.Answer());
    Presence.Set(false);
    EXPECT_FALSE(Cache.Answer());
    Presence.Set(true);
    EXPECT_TRUE(Cache.Answer());
    EXPECT_EQ(Presence.ChecksOn(Caller), 3u);
    EXPECT_EQ(Presence.CheckedOn().size(), 3u);
}
