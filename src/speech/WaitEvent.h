#pragma once

// A manual-reset event: once set it stays set until reset, and every thread
// waiting on it wakes. The platform makes it (CreateWaitEvent) and waits on
// two at once (WaitForFirstSet), see InProcessVoiceFactory.h.
class WaitEvent {
public:
    virtual ~WaitEvent() = default;

    virtual void Set() = 0;
    virtual void Reset() = 0;
};
