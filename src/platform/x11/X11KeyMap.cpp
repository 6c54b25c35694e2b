/*
 * Translates X keycodes (Linux input codes + 8) into the virtual-key code, scan code and extended
 * flag a Windows low-level keyboard hook reports on a German layout. The rows are folded at
 * compile time into a 256-entry table indexed by keycode, and a static_assert checks that no two
 * rows land on the same keycode. X11MapKeycode reads an entry and adjusts it for Num Lock,
 * Ctrl+Pause and Alt+SysRq. X11KeyRecorder keeps which Ctrl and Alt keys are held across Record
 * calls, so its records depend on the order of events fed to it. X11VirtualKeysDown turns a set of
 * pressed keycodes into pressed virtual keys, side-neutral modifiers included.
 */
#include "platform/x11/X11KeyMap.h"

#include "data/VirtualKeys.h"

#include <array>
#include <linux/input-event-codes.h>

namespace {

namespace Vk = VirtualKey;

// The physical key decides the scan code and the extended flag; on a German
// layout it also decides the virtual-key code, since Windows derives letter
// and OEM codes from the layout (the key right of T reports VK_Z).
struct Row {
    // Linux input event code. BuildTable stores the row at this value + 8, which must stay below
    // 256 or the constant evaluation fails to compile.
    int linuxKey;
    std::uint8_t vk;
    std::uint8_t scan;
    bool extended;
    std::uint8_t vkNumLockOff; // keypad keys only: what Windows reports with Num Lock off
};

constexpr bool E = true; // E0-prefixed key: Windows sets LLKHF_EXTENDED
constexpr bool N = false;

// clang-format off
constexpr Row Rows[] = {
    // Row of digits
    {KEY_GRAVE,      0xDC, 0x29, N, 0}, // ^  VK_OEM_5
    {KEY_1,          0x31, 0x02, N, 0},
    {KEY_2,          0x32, 0x03, N, 0},
    {KEY_3,          0x33, 0x04, N, 0},
    {KEY_4,          0x34, 0x05, N, 0},
    {KEY_5,          0x35, 0x06, N, 0},
    {KEY_6,          0x36, 0x07, N, 0},
    {KEY_7,          0x37, 0x08, N, 0},
    {KEY_8,          0x38, 0x09, N, 0},
    {KEY_9,          0x39, 0x0A, N, 0},
    {KEY_0,          0x30, 0x0B, N, 0},
    {KEY_MINUS,      0xDB, 0x0C, N, 0}, // ß  VK_OEM_4
    {KEY_EQUAL,      0xDD, 0x0D, N, 0}, // ´  VK_OEM_6
    {KEY_BACKSPACE,  0x08, 0x0E, N, 0},
    // Upper letter row
    {KEY_TAB,        0x09, 0x0F, N, 0},
    {KEY_Q,          0x51, 0x10, N, 0},
    {KEY_W,          0x57, 0x11, N, 0},
    {KEY_E,          0x45, 0x12, N, 0},
    {KEY_R,          0x52, 0x13, N, 0},
    {KEY_T,          0x54, 0x14, N, 0},
    {KEY_Y,          0x5A, 0x15, N, 0}, // Z on a German keyboard
    {KEY_U,          0x55, 0x16, N, 0},
    {KEY_I,          0x49, 0x17, N, 0},
    {KEY_O,          0x4F, 0x18, N, 0},
    {KEY_P,          0x50, 0x19, N, 0},
    {KEY_LEFTBRACE,  0xBA, 0x1A, N, 0}, // Ü  VK_OEM_1
    {KEY_RIGHTBRACE, 0xBB, 0x1B, N, 0}, // +  VK_OEM_PLUS
    {KEY_ENTER,      0x0D, 0x1C, N, 0},
    // Middle letter row
    {KEY_CAPSLOCK,   Vk::Capital, 0x3A, N, 0},
    {KEY_A,          0x41, 0x1E, N, 0},
    {KEY_S,          0x53, 0x1F, N, 0},
    {KEY_D,          0x44, 0x20, N, 0},
    {KEY_F,          0x46, 0x21, N, 0},
    {KEY_G,          0x47, 0x22, N, 0},
    {KEY_H,          0x48, 0x23, N, 0},
    {KEY_J,          0x4A, 0x24, N, 0},
    {KEY_K,          0x4B, 0x25, N, 0},
    {KEY_L,          0x4C, 0x26, N, 0},
    {KEY_SEMICOLON,  0xC0, 0x27, N, 0}, // Ö  VK_OEM_3
    {KEY_APOSTROPHE, 0xDE, 0x28, N, 0}, // Ä  VK_OEM_7
    {KEY_BACKSLASH,  0xBF, 0x2B, N, 0}, // #  VK_OEM_2
    // Lower letter row
    {KEY_LEFTSHIFT,  Vk::LShift, 0x2A, N, 0},
    {KEY_102ND,      0xE2, 0x56, N, 0}, // <  VK_OEM_102
    {KEY_Z,          0x59, 0x2C, N, 0}, // Y on a German keyboard
    {KEY_X,          0x58, 0x2D, N, 0},
    {KEY_C,          0x43, 0x2E, N, 0},
    {KEY_V,          0x56, 0x2F, N, 0},
    {KEY_B,          0x42, 0x30, N, 0},
    {KEY_N,          0x4E, 0x31, N, 0},
    {KEY_M,          0x4D, 0x32, N, 0},
    {KEY_COMMA,      0xBC, 0x33, N, 0},
    {KEY_DOT,        0xBE, 0x34, N, 0},
    {KEY_SLASH,      0xBD, 0x35, N, 0}, // -  VK_OEM_MINUS
    {KEY_RIGHTSHIFT, Vk::RShift, 0x36, N, 0}, // not extended, unlike the other right-hand modifiers
    // Bottom row
    {KEY_LEFTCTRL,   Vk::LControl, 0x1D, N, 0},
    {KEY_LEFTMETA,   Vk::LWin, 0x5B, E, 0},
    {KEY_LEFTALT,    Vk::LMenu, 0x38, N, 0},
    {KEY_SPACE,      Vk::Space, 0x39, N, 0},
    {KEY_RIGHTALT,   Vk::RMenu, 0x38, E, 0}, // AltGr
    {KEY_RIGHTMETA,  Vk::RWin, 0x5C, E, 0},
    {KEY_COMPOSE,    0x5D, 0x5D, E, 0}, // context menu key, VK_APPS
    {KEY_RIGHTCTRL,  Vk::RControl, 0x1D, E, 0},
    // Escape and function keys
    {KEY_ESC,        0x1B, 0x01, N, 0},
    {KEY_F1,         0x70, 0x3B, N, 0},
    {KEY_F2,         0x71, 0x3C, N, 0},
    {KEY_F3,         0x72, 0x3D, N, 0},
    {KEY_F4,         Vk::F4, 0x3E, N, 0},
    {KEY_F5,         0x74, 0x3F, N, 0},
    {KEY_F6,         0x75, 0x40, N, 0},
    {KEY_F7,         0x76, 0x41, N, 0},
    {KEY_F8,         0x77, 0x42, N, 0},
    {KEY_F9,         0x78, 0x43, N, 0},
    {KEY_F10,        0x79, 0x44, N, 0},
    {KEY_F11,        0x7A, 0x57, N, 0},
    {KEY_F12,        0x7B, 0x58, N, 0},
    // Druck, Rollen, Pause
    {KEY_SYSRQ,      Vk::Snapshot, 0x37, E, 0},
    {KEY_SCROLLLOCK, Vk::Scroll, 0x46, N, 0},
    {KEY_PAUSE,      0x13, 0x45, N, 0}, // the E1 sequence: Windows reports it without the extended flag
    // Navigation block
    {KEY_INSERT,     0x2D, 0x52, E, 0},
    {KEY_HOME,       0x24, 0x47, E, 0},
    {KEY_PAGEUP,     0x21, 0x49, E, 0},
    {KEY_DELETE,     0x2E, 0x53, E, 0},
    {KEY_END,        0x23, 0x4F, E, 0},
    {KEY_PAGEDOWN,   0x22, 0x51, E, 0},
    {KEY_UP,         0x26, 0x48, E, 0},
    {KEY_LEFT,       0x25, 0x4B, E, 0},
    {KEY_DOWN,       0x28, 0x50, E, 0},
    {KEY_RIGHT,      0x27, 0x4D, E, 0},
    // Keypad
    {KEY_NUMLOCK,    Vk::NumLock, 0x45, E, 0}, // Windows marks Num Lock extended, Pause not
    {KEY_KPSLASH,    0x6F, 0x35, E, 0},
    {KEY_KPASTERISK, 0x6A, 0x37, N, 0},
    {KEY_KPMINUS,    0x6D, 0x4A, N, 0},
    {KEY_KPPLUS,     0x6B, 0x4E, N, 0},
    {KEY_KPENTER,    0x0D, 0x1C, E, 0},
    {KEY_KP7,        0x67, 0x47, N, 0x24},
    {KEY_KP8,        0x68, 0x48, N, 0x26},
    {KEY_KP9,        0x69, 0x49, N, 0x21},
    {KEY_KP4,        0x64, 0x4B, N, 0x25},
    {KEY_KP5,        0x65, 0x4C, N, 0x0C},
    {KEY_KP6,        0x66, 0x4D, N, 0x27},
    {KEY_KP1,        0x61, 0x4F, N, 0x23},
    {KEY_KP2,        0x62, 0x50, N, 0x28},
    {KEY_KP3,        0x63, 0x51, N, 0x22},
    {KEY_KP0,        0x60, 0x52, N, 0x2D},
    {KEY_KPDOT,      0x6E, 0x53, N, 0x2E},
    // Media and browser keys of multimedia keyboards
    {KEY_MUTE,         0xAD, 0x20, E, 0},
    {KEY_VOLUMEDOWN,   0xAE, 0x2E, E, 0},
    {KEY_VOLUMEUP,     0xAF, 0x30, E, 0},
    {KEY_NEXTSONG,     0xB0, 0x19, E, 0},
    {KEY_PREVIOUSSONG, 0xB1, 0x10, E, 0},
    {KEY_STOPCD,       0xB2, 0x24, E, 0},
    {KEY_PLAYPAUSE,    0xB3, 0x22, E, 0},
    {KEY_BACK,         0xA6, 0x6A, E, 0},
    {KEY_FORWARD,      0xA7, 0x69, E, 0},
    {KEY_REFRESH,      0xA8, 0x67, E, 0},
    {KEY_STOP,         0xA9, 0x68, E, 0},
    {KEY_SEARCH,       0xAA, 0x65, E, 0},
    {KEY_BOOKMARKS,    0xAB, 0x66, E, 0},
    {KEY_HOMEPAGE,     0xAC, 0x32, E, 0},
    {KEY_MAIL,         0xB4, 0x6C, E, 0},
    {KEY_COMPUTER,     0xB6, 0x6B, E, 0},
    {KEY_CALC,         0xB7, 0x21, E, 0},
    {KEY_SLEEP,        0x5F, 0x5F, E, 0},
};
// clang-format on

constexpr int KeycodeOffset = 8;

// Keycodes without a row keep the value-initialised entry: vk 0, scan 0, not extended, and no Num
// Lock-off code.
struct Entry {
    X11WindowsKey key;
    std::uint8_t vkNumLockOff = 0;
};

// Runs at compile time. A later row with the same linuxKey silently overwrites an earlier one,
// which the check below turns into a compile error.
constexpr std::array<Entry, 256> BuildTable()
{
    std::array<Entry, 256> table{};
    for (const Row &row : Rows)
        table[row.linuxKey + KeycodeOffset] = Entry{X11WindowsKey{row.vk, row.scan, row.extended}, row.vkNumLockOff};
    return table;
}

constexpr std::array<Entry, 256> Table = BuildTable();

// Every row has a nonzero scan code, so the count of filled entries equals the row count only when
// each row landed on its own keycode. A row with scan 0 would also fail this check.
constexpr bool EveryRowHasItsOwnKeycode()
{
    int filled = 0;
    for (const Entry &entry : Table)
        filled += entry.key.scan != 0 ? 1 : 0;
    return filled == static_cast<int>(std::size(Rows));
}
static_assert(EveryRowHasItsOwnKeycode(), "two rows of the key table name the same key");

// The two keycodes whose report changes while a modifier is held.
constexpr std::uint8_t PauseKeycode = KEY_PAUSE + KeycodeOffset;
constexpr std::uint8_t SysRqKeycode = KEY_SYSRQ + KeycodeOffset;

} // namespace

// Any uint8_t indexes the 256-entry table, so no keycode is out of range; unlisted ones give all
// zeros. Example: keypad 7 (KEY_KP7 + 8) with numLock false reports vk 0x67 replaced by 0x24, scan
// 0x47 unchanged. Held Ctrl turns Pause into Cancel with scan 0x46, extended. Held Alt turns SysRq
// into scan 0x54, not extended. The Num Lock step never affects these two, since neither has a Num
// Lock-off code.
X11WindowsKey X11MapKeycode(std::uint8_t keycode, const X11KeyContext &context)
{
    const Entry &entry = Table[keycode];
    X11WindowsKey key = entry.key;
    if (entry.vkNumLockOff != 0 && !context.numLock)
        key.vk = entry.vkNumLockOff;
    // A PC keyboard sends other bytes for these two keys while the modifier
    // is held, and Windows reports those.
    if (keycode == PauseKeycode && context.ctrlDown)
        key = X11WindowsKey{Vk::Cancel, 0x46, true};
    else if (keycode == SysRqKeycode && context.altDown)
        key = X11WindowsKey{Vk::Snapshot, 0x54, false};
    return key;
}

namespace {

// One bit per side, so releasing one Ctrl key leaves the other counted as held.
enum HeldKey : unsigned {
    HeldLeftCtrl = 1u << 0,
    HeldRightCtrl = 1u << 1,
    HeldLeftAlt = 1u << 2,
    HeldRightAlt = 1u << 3,
};

} // namespace

// Every other keycode gives 0, so Record leaves the held state unchanged for it.
unsigned X11KeyRecorder::HeldBitOf(std::uint8_t keycode)
{
    switch (keycode) {
    case X11Keycode::LeftCtrl:
        return HeldLeftCtrl;
    case X11Keycode::RightCtrl:
        return HeldRightCtrl;
    case X11Keycode::LeftAlt:
        return HeldLeftAlt;
    case X11Keycode::RightAlt:
        return HeldRightAlt;
    default:
        return 0;
    }
}

bool X11KeyRecorder::AltDown() const
{
    return (FHeld & (HeldLeftAlt | HeldRightAlt)) != 0;
}

bool X11KeyRecorder::CtrlDown() const
{
    return (FHeld & (HeldLeftCtrl | HeldRightCtrl)) != 0;
}

// Updates the held bits before mapping, so a modifier's own press already counts as held and its
// release does not. Pressing Left Alt sets LLKHF_ALTDOWN on that record, while releasing it does
// not. Example: Left Ctrl pressed, then Pause pressed gives Cancel, scan 0x46, flags
// LLKHF_EXTENDED only. Num Lock is not tracked here; the caller passes it with every event.
TKeyStruct X11KeyRecorder::Record(std::uint8_t keycode, bool released, bool numLock)
{
    const unsigned held = HeldBitOf(keycode);
    if (held != 0)
        FHeld = released ? (FHeld & ~held) : (FHeld | held);
    // Computed once, so the mapping context and the LLKHF_ALTDOWN flag always agree.
    const bool altDown = AltDown();
    const X11WindowsKey key = X11MapKeycode(keycode, X11KeyContext{numLock, CtrlDown(), altDown});
    TKeyStruct record;
    record.vkCode = key.vk;
    record.scanCode = key.scan;
    record.flags = (key.extended ? LLKHF_EXTENDED : 0u) | (altDown ? LLKHF_ALTDOWN : 0u) | (released ? LLKHF_UP : 0u);
    return record;
}

// Starts at 8 like the keycode range of X. Keycodes whose mapping has vk 0 (no table row) are
// skipped. The mapping uses the context X11MapKeycode takes by default, not the current modifiers
// or Num Lock.
std::bitset<256> X11VirtualKeysDown(const std::bitset<256> &keycodesDown)
{
    std::bitset<256> down;
    for (int keycode = 8; keycode < 256; ++keycode) {
        if (!keycodesDown.test(keycode))
            continue;
        const std::uint8_t vk = X11MapKeycode(static_cast<std::uint8_t>(keycode)).vk;
        if (vk == 0)
            continue;
        down.set(vk);
        // Each side-specific modifier also sets its neutral code: Right Shift sets both Vk::RShift
        // and Vk::Shift, as Windows key state reports both.
        switch (vk) {
        case Vk::LShift:
        case Vk::RShift:
            down.set(Vk::Shift);
            break;
        case Vk::LControl:
        case Vk::RControl:
            down.set(Vk::Control);
            break;
        case Vk::LMenu:
        case Vk::RMenu:
            down.set(Vk::Menu);
            break;
        default:
            break;
        }
    }
    return down;
}
