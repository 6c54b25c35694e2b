#pragma once

#include <QString>
#include <memory>

// A lock named program-wide for the user's session: the first process that
// creates it owns it for as long as the object lives; the system frees it
// when the process ends, however it ends.
class TNamedMutex {
public:
    virtual ~TNamedMutex() = default;

    // True when another process owned the mutex already, so that this one
    // does not.
    virtual bool AlreadyExisted() const = 0;
    // Where the system keeps the mutex; for diagnostics.
    virtual QString Location() const = 0;
};

// Creates the mutex and takes it unless another process has it; which kind
// of lock is chosen at build time. When no lock can be had at all, it
// reports that none existed: better two trainers than none.
std::unique_ptr<TNamedMutex> CreateNamedMutex(const QString &name);
