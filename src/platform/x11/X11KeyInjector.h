#pragma once

#include <QString>
#include <bitset>
#include <cstdint>
#include <memory>

// Presses and releases keys of the X keyboard by raw keycode through XTest,
// the way a real keyboard would: no keysym lookup, so nothing toggles Num
// Lock behind the caller's back. For tests and benchmarks only.
class X11KeyInjector {
public:
    X11KeyInjector();
    ~X11KeyInjector();
    X11KeyInjector(const X11KeyInjector &) = delete;
    X11KeyInjector &operator=(const X11KeyInjector &) = delete;

    // Connects to $DISPLAY; false with ErrorText when there is no display or
    // the server lacks XTest.
    bool Open();
    QString ErrorText() const;

    void Press(std::uint8_t keycode);
    void Release(std::uint8_t keycode);
    void Tap(std::uint8_t keycode);
    // Moves the pointer to (x, y) on the root window and clicks a button.
    void Click(int x, int y, std::uint8_t button = 1);
    // Returns once the server has processed every key sent so far, so that
    // the events have been delivered to whoever receives them.
    void Sync();

    bool NumLockOn();
    void SetNumLock(bool on);
    // Which keycodes the server has down right now.
    std::bitset<256> KeysDown();
    // Releases every key that is down, so one test cannot leave a key stuck
    // for the next.
    void ReleaseAllKeys();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
