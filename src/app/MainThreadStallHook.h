#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

// Lets the end-to-end tests stop the main thread for a while, as a hung call
// would, to prove that the keyboard is let go when the window stops
// answering. Only when TASTAVOX_TEST_STALL_MS holds a time (1 .. 60000 ms):
// then each SIGUSR1 blocks the main thread that long. Without the variable
// nothing is installed and SIGUSR1 keeps its default action.
class MainThreadStallHook {
public:
    static constexpr const char *EnvironmentVariable = "TASTAVOX_TEST_STALL_MS";
    static constexpr int LongestStallMs = 60000;

    MainThreadStallHook();
    ~MainThreadStallHook();
    MainThreadStallHook(const MainThreadStallHook &) = delete;
    MainThreadStallHook &operator=(const MainThreadStallHook &) = delete;

    bool Installed() const { return FNotifier != nullptr; }

private:
    void Stall();

    int FStallMs = 0;
    std::unique_ptr<QSocketNotifier> FNotifier;
};
