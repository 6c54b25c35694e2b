#pragma once

// A keyboard for the hook thread that needs no desktop: the test types key
// records into a script, the hook thread takes them from it as from the real
// keyboard, and the script keeps what the thread asked of the keyboard.

#include "keyboard/KeyboardGrab.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// What the keyboard does and what was done to it; shared between the test
// and the keyboard, so that it outlives the hook thread that owns the keyboard.
class TKeyboardScript {
public:
    // Set before the hook thread starts: how Open answers.
    bool OpensFine = true;
    std::uint32_t OpenErrorCode = 0;
    QString OpenErrorMessage;

    // Key events the keyboard reports next, in order.
    void Type(const std::vector<TKeyStruct> &records)
    {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FPending.insert(FPending.end(), records.begin(), records.end());
            FTyped += records.size();
        }
        FChanged.notify_all();
    }

    // The keyboard has something to tell the user: handed out by the next
    // TakeNotice, and the driving thread is woken for it.
    void Tell(const QString &notice)
    {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FNotice = notice;
            FWoken = true;
        }
        FChanged.notify_all();
    }
    // Whether the driving thread has taken the notice told last.
    bool NoticeTaken() const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FNotice.isEmpty();
    }

    // The connection to the keyboard breaks for good.
    void LoseConnection()
    {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FLost = true;
        }
        FChanged.notify_all();
    }

    // Waits until the hook thread has taken every typed key event; false
    // when it does not within a time far beyond any normal run.
    bool WaitUntilDispatched()
    {
        return WaitFor([this] { return FDispatched == FTyped; });
    }

    // Every change of the hold on the keyboard so far: true taken, false let go.
    std::vector<bool> Holds() const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FHolds;
    }
    bool Held() const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FHeld;
    }
    // The window Open was given; 0 before Open.
    quintptr OpenedFor() const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FOpenedFor;
    }

private:
    friend class TScriptedKeyboardGrab;

    bool WaitFor(const std::function<bool()> &condition)
    {
        std::unique_lock<std::mutex> lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(30), condition);
    }

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TKeyStruct> FPending;
    std::size_t FTyped = 0;
    std::size_t FDispatched = 0;
    bool FWoken = false;
    bool FLost = false;
    bool FHeld = false;
    std::vector<bool> FHolds;
    quintptr FOpenedFor = 0;
    QString FNotice;
};

class TScriptedKeyboardGrab final : public TKeyboardGrab {
public:
    explicit TScriptedKeyboardGrab(std::shared_ptr<TKeyboardScript> script) : FScript(std::move(script)) {}

    bool Open(quintptr grabWindow) override
    {
        const std::lock_guard<std::mutex> lock(FScript->FLock);
        FScript->FOpenedFor = grabWindow;
        return FScript->OpensFine;
    }
    std::uint32_t ErrorCode() const override { return FScript->OpenErrorCode; }
    QString ErrorMessage() const override { return FScript->OpenErrorMessage; }

    void Update(bool wanted) override
    {
        const std::lock_guard<std::mutex> lock(FScript->FLock);
        if (FScript->FHeld == wanted)
            return;
        FScript->FHeld = wanted;
        FScript->FHolds.push_back(wanted);
    }
    bool Grabbed() const override
    {
        const std::lock_guard<std::mutex> lock(FScript->FLock);
        return FScript->FHeld;
    }

    // Like the real keyboard, delivers whatever arrived, held or not: a key
    // can come in just before the hold is let go.
    bool DispatchEvents(KeySink sink, void *context) override
    {
        std::deque<TKeyStruct> arrived;
        {
            const std::lock_guard<std::mutex> lock(FScript->FLock);
            arrived.swap(FScript->FPending);
        }
        for (const TKeyStruct &record : arrived)
            sink(context, record);
        bool lost;
        {
            const std::lock_guard<std::mutex> lock(FScript->FLock);
            FScript->FDispatched += arrived.size();
            lost = FScript->FLost;
        }
        FScript->FChanged.notify_all();
        return !lost;
    }

    bool Wait(int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(FScript->FLock);
        const auto ready = [this] { return FScript->FWoken || !FScript->FPending.empty() || FScript->FLost; };
        if (timeoutMs < 0)
            FScript->FChanged.wait(lock, ready);
        else
            FScript->FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        FScript->FWoken = false;
        return true;
    }

    void Wake() override
    {
        {
            const std::lock_guard<std::mutex> lock(FScript->FLock);
            FScript->FWoken = true;
        }
        FScript->FChanged.notify_all();
    }

    QString TakeNotice() override
    {
        const std::lock_guard<std::mutex> lock(FScript->FLock);
        return std::exchange(FScript->FNotice, QString());
    }

private:
    std::shared_ptr<TKeyboardScript> FScript;
};
