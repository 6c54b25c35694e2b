#pragma once

#include <QString>

// The program-wide named lock: the first instance holds it for its whole
// life; the kernel frees it when the process ends, however it ends.
class TSingleInstance {
public:
    explicit TSingleInstance(const QString &name);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance &) = delete;
    TSingleInstance &operator=(const TSingleInstance &) = delete;

    // True when another process already holds the lock.
    bool AlreadyRunning() const { return FAlreadyRunning; }
    QString LockPath() const { return FPath; }

private:
    QString FPath;
    int FFd = -1;
    bool FAlreadyRunning = false;
};
