#pragma once

#include "app/NamedMutex.h"

// The named mutex as a lock file in the user's private runtime folder
// ($XDG_RUNTIME_DIR, see PrivateRuntimeFolder.h) named after the mutex, held
// with a non-blocking exclusive flock. The kernel drops the lock with
// the last descriptor, so a crashed trainer leaves nothing behind but the
// empty file, which the next start locks again.
class FlockNamedMutex final : public TNamedMutex {
public:
    explicit FlockNamedMutex(const QString &name);
    ~FlockNamedMutex() override;
    FlockNamedMutex(const FlockNamedMutex &) = delete;
    FlockNamedMutex &operator=(const FlockNamedMutex &) = delete;

    bool AlreadyExisted() const override { return FAlreadyExisted; }
    // The lock file; empty when there is no private runtime folder.
    QString Location() const override { return FPath; }

private:
    QString FPath;
    int FFd = -1;
    bool FAlreadyExisted = false;
};
