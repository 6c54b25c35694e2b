#pragma once

#include "data/KeyStruct.h"

#include <bitset>
#include <cstdint>

// Evdev keycodes of the keys whose state changes what other keys report.
// Xvfb and Xorg with the 'evdev' XKB rules number keys as Linux KEY_* + 8.
namespace X11Keycode {
constexpr std::uint8_t LeftCtrl = 37;
constexpr std::uint8_t LeftShift = 50;
constexpr std::uint8_t RightShift = 62;
constexpr std::uint8_t LeftAlt = 64;
constexpr std::uint8_t CapsLock = 66;
constexpr std::uint8_t NumLock = 77;
constexpr std::uint8_t ScrollLock = 78;
constexpr std::uint8_t RightCtrl = 105;
constexpr std::uint8_t RightAlt = 108;
constexpr std::uint8_t LeftMeta = 133;
constexpr std::uint8_t RightMeta = 134;
} // namespace X11Keycode

// What a Windows low-level keyboard hook reports for a key of a German
// keyboard: virtual-key code, set-1 scan code and the extended-key flag.
// vk 0 and scan 0: a keycode no PC keyboard key produces.
struct X11WindowsKey {
    std::uint8_t vk = 0;
    std::uint8_t scan = 0;
    bool extended = false;

    bool operator==(const X11WindowsKey &) const = default;
};

// Windows reports some keys differently depending on the state around them:
// the keypad by Num Lock, Pause as Break (VK_CANCEL) while Ctrl is held, and
// Druck as SysRq (scan 0x54) while Alt is held.
struct X11KeyContext {
    bool numLock = false;
    bool ctrlDown = false;
    bool altDown = false;
};

X11WindowsKey X11MapKeycode(std::uint8_t keycode, const X11KeyContext &context);

// The code a key has with Num Lock on and no modifier held; what
// GetAsyncKeyState would answer for.
inline X11WindowsKey X11MapKeycode(std::uint8_t keycode)
{
    return X11MapKeycode(keycode, X11KeyContext{true, false, false});
}

// The virtual-key codes of the keys down, by keycode: the side-specific and
// the generic Shift, Control and Menu (Alt) codes alike, keypad keys under
// their Num Lock codes; what GetAsyncKeyState's high bit answers for.
std::bitset<256> X11VirtualKeysDown(const std::bitset<256> &keycodesDown);

// Turns the key events of one keyboard, in the order they happen, into the
// records a Windows low-level keyboard hook reports: codes from the table
// above, the extended flag, and the Alt-held and released flags. Held Ctrl
// and Alt keys are tracked from the events themselves: the Windows flags and
// codes depend on them, and a modifier state cannot tell AltGr (a Level3 key
// on a German layout) from other Level3 keys. Shared by the X11 and the
// Wayland keyboard, whose keycodes are the same.
class X11KeyRecorder {
public:
    // Forgets what was held; isDown says for each keycode whether it is down
    // now (keys held when a grab begins: their presses went elsewhere, their
    // releases will come here).
    template <class IsDown> void Restart(IsDown isDown)
    {
        FHeld = 0;
        for (std::uint8_t keycode :
             {X11Keycode::LeftCtrl, X11Keycode::RightCtrl, X11Keycode::LeftAlt, X11Keycode::RightAlt}) {
            if (isDown(keycode))
                FHeld |= HeldBitOf(keycode);
        }
    }
    // A key event: keycode went down (or up, released), Num Lock on or off.
    TKeyStruct Record(std::uint8_t keycode, bool released, bool numLock);
    bool AltDown() const;
    bool CtrlDown() const;

private:
    static unsigned HeldBitOf(std::uint8_t keycode);
    unsigned FHeld = 0;
};
