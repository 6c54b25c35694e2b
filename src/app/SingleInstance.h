// The program's named mutex: here a lock file held with flock (platform/flock).
#pragma once

#include <QString>
#include <memory>

class TNamedMutex;

// The program-wide named lock: the first instance holds it for its whole
// life; the system frees it when the process ends, however it ends.
class TSingleInstance {
public:
    explicit TSingleInstance(const QString &name);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance &) = delete;
    TSingleInstance &operator=(const TSingleInstance &) = delete;

    // True when another process already holds the lock.
    bool AlreadyRunning() const { return FAlreadyRunning; }
    // Where the system keeps the lock; empty when there is none to be had
    // (then AlreadyRunning() is false).
    QString LockPath() const { return FPath; }

private:
    std::unique_ptr<TNamedMutex> FMutex;
    QString FPath;
    bool FAlreadyRunning = false;
};
