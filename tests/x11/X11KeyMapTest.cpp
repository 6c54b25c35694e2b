// The key table's rules: codes that depend on the state around a key, and
// the German-layout codes Windows reports for letter and OEM keys.

#include "platform/x11/X11KeyMap.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <set>
#include <tuple>

namespace {

// Turns a Linux KEY_* code into the X keycode by adding 8, e.g. KEY_A, 30, becomes 38; codes above
// 247 would wrap in the cast.
constexpr std::uint8_t Kc(int linuxKey)
{
    return static_cast<std::uint8_t>(linuxKey + 8);
}

// One row of the table: a Linux key, the key state it is pressed in, and the Windows codes
// X11MapKeycode must give for it.
struct Case {
    int linuxKey;
    X11KeyContext context;
    X11WindowsKey expected;
};

// Plain is the baseline. NumOff differs from it only in the first field, Ctrl only in the second,
// and Alt only in the third, so each row changes one piece of state at a time.
constexpr X11KeyContext Plain{true, false, false};
constexpr X11KeyContext NumOff{false, false, false};
constexpr X11KeyContext Ctrl{true, true, false};
constexpr X11KeyContext Alt{true, false, true};

// Each Values entry below runs as its own instance of the one test.
class X11KeyMapTest : public ::testing::TestWithParam<Case> {};

TEST_P(X11KeyMapTest, ReportsWhatAWindowsHookReports)
{
    const Case &c = GetParam();
    // The message names the Linux key because a failing instance is otherwise hard to tell apart
    // from the others.
    EXPECT_EQ(X11MapKeycode(Kc(c.linuxKey), c.context), c.expected) << "KEY " << c.linuxKey;
}

// Some keys appear in two states to pin down codes that change with state. KEY_KP0 gives 0x60 in
// Plain but 0x2D in NumOff, while its 0x52 stays the same. KEY_HOME gives the same codes in both
// states. KEY_SYSRQ under Alt changes 0x37 to 0x54 and drops its flag, and KEY_PAUSE under Ctrl
// changes all three values. KEY_F13 expects all zeros, the result for a key outside the table.
INSTANTIATE_TEST_SUITE_P(
    GermanLayout, X11KeyMapTest,
    ::testing::Values(
        // The German layout decides letter and OEM codes.
        Case{KEY_Y, Plain, {0x5A, 0x15, false}},          // Z
        Case{KEY_Z, Plain, {0x59, 0x2C, false}},          // Y
        Case{KEY_MINUS, Plain, {0xDB, 0x0C, false}},      // ß
        Case{KEY_EQUAL, Plain, {0xDD, 0x0D, false}},      // ´
        Case{KEY_LEFTBRACE, Plain, {0xBA, 0x1A, false}},  // Ü
        Case{KEY_RIGHTBRACE, Plain, {0xBB, 0x1B, false}}, // +
        Case{KEY_SEMICOLON, Plain, {0xC0, 0x27, false}},  // Ö
        Case{KEY_APOSTROPHE, Plain, {0xDE, 0x28, false}}, // Ä
        Case{KEY_GRAVE, Plain, {0xDC, 0x29, false}},      // ^
        Case{KEY_BACKSLASH, Plain, {0xBF, 0x2B, false}},  // #
        Case{KEY_102ND, Plain, {0xE2, 0x56, false}},      // <
        Case{KEY_COMMA, Plain, {0xBC, 0x33, false}}, Case{KEY_DOT, Plain, {0xBE, 0x34, false}},
        Case{KEY_SLASH, Plain, {0xBD, 0x35, false}}, // -
        // Side-specific modifiers; right Shift is the one without E0.
        Case{KEY_LEFTSHIFT, Plain, {0xA0, 0x2A, false}}, Case{KEY_RIGHTSHIFT, Plain, {0xA1, 0x36, false}},
        Case{KEY_LEFTCTRL, Plain, {0xA2, 0x1D, false}}, Case{KEY_RIGHTCTRL, Plain, {0xA3, 0x1D, true}},
        Case{KEY_LEFTALT, Plain, {0xA4, 0x38, false}}, Case{KEY_RIGHTALT, Plain, {0xA5, 0x38, true}}, // AltGr
        Case{KEY_LEFTMETA, Plain, {0x5B, 0x5B, true}}, Case{KEY_RIGHTMETA, Plain, {0x5C, 0x5C, true}},
        Case{KEY_COMPOSE, Plain, {0x5D, 0x5D, true}}, // context key
        // Druck, Pause, Num Lock and their quirks.
        Case{KEY_SYSRQ, Plain, {0x2C, 0x37, true}}, Case{KEY_SYSRQ, Alt, {0x2C, 0x54, false}},
        Case{KEY_PAUSE, Plain, {0x13, 0x45, false}}, Case{KEY_PAUSE, Ctrl, {0x03, 0x46, true}},
        Case{KEY_NUMLOCK, Plain, {0x90, 0x45, true}}, Case{KEY_NUMLOCK, Ctrl, {0x90, 0x45, true}},
        Case{KEY_SCROLLLOCK, Plain, {0x91, 0x46, false}},
        // Keypad by Num Lock.
        Case{KEY_KPASTERISK, Plain, {0x6A, 0x37, false}}, Case{KEY_KPSLASH, Plain, {0x6F, 0x35, true}},
        Case{KEY_KPENTER, Plain, {0x0D, 0x1C, true}}, Case{KEY_KPMINUS, NumOff, {0x6D, 0x4A, false}},
        Case{KEY_KPPLUS, NumOff, {0x6B, 0x4E, false}}, Case{KEY_KP0, Plain, {0x60, 0x52, false}},
        Case{KEY_KP0, NumOff, {0x2D, 0x52, false}}, Case{KEY_KP1, NumOff, {0x23, 0x4F, false}},
        Case{KEY_KP2, NumOff, {0x28, 0x50, false}}, Case{KEY_KP3, NumOff, {0x22, 0x51, false}},
        Case{KEY_KP4, NumOff, {0x25, 0x4B, false}}, Case{KEY_KP5, Plain, {0x65, 0x4C, false}},
        Case{KEY_KP5, NumOff, {0x0C, 0x4C, false}}, Case{KEY_KP6, NumOff, {0x27, 0x4D, false}},
        Case{KEY_KP7, NumOff, {0x24, 0x47, false}}, Case{KEY_KP8, NumOff, {0x26, 0x48, false}},
        Case{KEY_KP9, Plain, {0x69, 0x49, false}}, Case{KEY_KP9, NumOff, {0x21, 0x49, false}},
        Case{KEY_KPDOT, Plain, {0x6E, 0x53, false}}, Case{KEY_KPDOT, NumOff, {0x2E, 0x53, false}},
        // The navigation block never depends on Num Lock and is extended.
        Case{KEY_HOME, NumOff, {0x24, 0x47, true}}, Case{KEY_HOME, Plain, {0x24, 0x47, true}},
        Case{KEY_DELETE, Plain, {0x2E, 0x53, true}},
        // Keys outside the PC keyboard report nothing.
        Case{KEY_F13, Plain, {0, 0, false}}));

// Checks the whole 105-key board rather than chosen rows: every key must map to something, and no
// two keys may report the same codes.
TEST(X11KeyMapCompleteness, EveryKeyOfTheGermanKeyboardHasItsOwnCodes)
{
    // The 105 keys by Linux key code.
    const int keys[] = {
        KEY_ESC,        KEY_F1,        KEY_F2,       KEY_F3,     KEY_F4,       KEY_F5,        KEY_F6,
        KEY_F7,         KEY_F8,        KEY_F9,       KEY_F10,    KEY_F11,      KEY_F12,       KEY_SYSRQ,
        KEY_SCROLLLOCK, KEY_PAUSE,     KEY_GRAVE,    KEY_1,      KEY_2,        KEY_3,         KEY_4,
        KEY_5,          KEY_6,         KEY_7,        KEY_8,      KEY_9,        KEY_0,         KEY_MINUS,
        KEY_EQUAL,      KEY_BACKSPACE, KEY_TAB,      KEY_Q,      KEY_W,        KEY_E,         KEY_R,
        KEY_T,          KEY_Y,         KEY_U,        KEY_I,      KEY_O,        KEY_P,         KEY_LEFTBRACE,
        KEY_RIGHTBRACE, KEY_ENTER,     KEY_CAPSLOCK, KEY_A,      KEY_S,        KEY_D,         KEY_F,
        KEY_G,          KEY_H,         KEY_J,        KEY_K,      KEY_L,        KEY_SEMICOLON, KEY_APOSTROPHE,
        KEY_BACKSLASH,  KEY_LEFTSHIFT, KEY_102ND,    KEY_Z,      KEY_X,        KEY_C,         KEY_V,
        KEY_B,          KEY_N,         KEY_M,        KEY_COMMA,  KEY_DOT,      KEY_SLASH,     KEY_RIGHTSHIFT,
        KEY_LEFTCTRL,   KEY_LEFTMETA,  KEY_LEFTALT,  KEY_SPACE,  KEY_RIGHTALT, KEY_RIGHTMETA, KEY_COMPOSE,
        KEY_RIGHTCTRL,  KEY_INSERT,    KEY_HOME,     KEY_PAGEUP, KEY_DELETE,   KEY_END,       KEY_PAGEDOWN,
        KEY_UP,         KEY_LEFT,      KEY_DOWN,     KEY_RIGHT,  KEY_NUMLOCK,  KEY_KPSLASH,   KEY_KPASTERISK,
        KEY_KPMINUS,    KEY_KP7,       KEY_KP8,      KEY_KP9,    KEY_KPPLUS,   KEY_KP4,       KEY_KP5,
        KEY_KP6,        KEY_KP1,       KEY_KP2,      KEY_KP3,    KEY_KPENTER,  KEY_KP0,       KEY_KPDOT,
    };
    // Guards the list itself, since a missing or doubled entry changes the count.
    ASSERT_EQ(std::size(keys), 105u);
    // Only the two states where the keypad differs are checked. The set starts empty for each
    // state, so a triple may repeat across states but not within one.
    for (const X11KeyContext context : {Plain, NumOff}) {
        std::set<std::tuple<int, int, bool>> seen;
        for (int key : keys) {
            const X11WindowsKey mapped = X11MapKeycode(Kc(key), context);
            // A zero value is how an unmapped key shows, as the KEY_F13 row expects.
            EXPECT_NE(mapped.vk, 0) << "KEY " << key;
            EXPECT_NE(mapped.scan, 0) << "KEY " << key;
            // insert reports false for a triple already in the set. The NumOff rows for KEY_KP7
            // and KEY_HOME differ only in their last value, 0x24 and 0x47 in both, so that value
            // must be part of what makes a key unique.
            EXPECT_TRUE(seen.insert({mapped.vk, mapped.scan, mapped.extended}).second)
                << "KEY " << key << " reports the codes of another key";
        }
    }
}

} // namespace
