#pragma once

#include "speech/WaitEvent.h"

// WaitEvent on an eventfd: readable while set. Set and Reset may be called
// from any thread.
class EventFdWaitEvent final : public WaitEvent {
public:
    explicit EventFdWaitEvent(bool initiallySet);
    ~EventFdWaitEvent() override;
    EventFdWaitEvent(const EventFdWaitEvent &) = delete;
    EventFdWaitEvent &operator=(const EventFdWaitEvent &) = delete;

    void Set() override;
    void Reset() override;

    // -1 when the eventfd could not be made.
    int FileDescriptor() const { return FFd; }
    // Blocks until set.
    void Wait() const;

private:
    int FFd;
};
