// The Wayland keyboard without a compositor: the window's key events it
// takes become the records the X11 grab makes of the same keys, and a
// refused shortcut inhibition is told once. tests/gui/MainWindowWaylandTest
// runs it against headless mutter.

#include "platform/wayland/WaylandKeyboardGrab.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <vector>

// Found by argument-dependent lookup, so beside the record's own namespace.
bool operator==(const TKeyStruct &a, const TKeyStruct &b)
{
    return a.vkCode == b.vkCode && a.scanCode == b.scanCode && a.flags == b.flags;
}

std::ostream &operator<<(std::ostream &out, const TKeyStruct &record)
{
    return out << std::hex << "{vk 0x" << record.vkCode << ", scan 0x" << record.scanCode << ", flags 0x"
               << record.flags << "}";
}

namespace {

// Qt's native scan code of a Wayland key event: evdev + 8.
constexpr std::uint32_t Xkb(int evdev)
{
    return static_cast<std::uint32_t>(evdev) + 8;
}

struct TWindowKey {
    int evdev;
    bool released = false;
    bool autoRepeat = false;
};

std::vector<TKeyStruct> Dispatched(WaylandKeyboardGrab &grab)
{
    std::vector<TKeyStruct> records;
    grab.DispatchEvents(
        [](void *context, const TKeyStruct &record) {
            static_cast<std::vector<TKeyStruct> *>(context)->push_back(record);
        },
        &records);
    return records;
}

// Feeds the keys as the window's events; how many the grab took.
int Feed(WaylandKeyboardGrab &grab, const std::vector<TWindowKey> &keys)
{
    int taken = 0;
    for (const TWindowKey &key : keys)
        taken += grab.WindowKey(Xkb(key.evdev), key.released, key.autoRepeat) ? 1 : 0;
    return taken;
}

constexpr std::uint32_t E = LLKHF_EXTENDED;
constexpr std::uint32_t A = LLKHF_ALTDOWN;
constexpr std::uint32_t U = LLKHF_UP;

TEST(WaylandKeyboardGrabTest, WindowKeysBecomeTheRecordsOfTheSharedKeyTable)
{
    struct Case {
        const char *what;
        std::vector<TWindowKey> keys;
        std::vector<TKeyStruct> records;
    };
    const Case cases[] = {
        {"Super alone", {{KEY_LEFTMETA}, {KEY_LEFTMETA, true}}, {{0x5B, 0x5B, E}, {0x5B, 0x5B, E | U}}},
        {"Alt+Tab",
         {{KEY_LEFTALT}, {KEY_TAB}, {KEY_TAB, true}, {KEY_LEFTALT, true}},
         {{0xA4, 0x38, A}, {0x09, 0x0F, A}, {0x09, 0x0F, A | U}, {0xA4, 0x38, U}}},
        {"Alt+F4",
         {{KEY_LEFTALT}, {KEY_F4}, {KEY_F4, true}, {KEY_LEFTALT, true}},
         {{0xA4, 0x38, A}, {0x73, 0x3E, A}, {0x73, 0x3E, A | U}, {0xA4, 0x38, U}}},
        {"AltGr+Q on the German keyboard",
         {{KEY_RIGHTALT}, {KEY_Q}, {KEY_Q, true}, {KEY_RIGHTALT, true}},
         {{0xA5, 0x38, E | A}, {0x51, 0x10, A}, {0x51, 0x10, A | U}, {0xA5, 0x38, E | U}}},
        {"the key right of T is Z", {{KEY_Y}, {KEY_Y, true}}, {{0x5A, 0x15, 0}, {0x5A, 0x15, U}}},
        {"Ctrl+Pause is Break",
         {{KEY_RIGHTCTRL}, {KEY_PAUSE}, {KEY_PAUSE, true}, {KEY_RIGHTCTRL, true}},
         {{0xA3, 0x1D, E}, {0x03, 0x46, E}, {0x03, 0x46, E | U}, {0xA3, 0x1D, E | U}}},
        // Qt repeats a held key with a release and a press; Windows with presses only.
        {"a held key repeats as presses",
         {{KEY_A}, {KEY_A, true, true}, {KEY_A, false, true}, {KEY_A, true, true}, {KEY_A, false, true}, {KEY_A, true}},
         {{0x41, 0x1E, 0}, {0x41, 0x1E, 0}, {0x41, 0x1E, 0}, {0x41, 0x1E, U}}},
    };
    for (const Case &c : cases) {
        WaylandKeyboardGrab grab;
        grab.Update(true);
        EXPECT_EQ(Feed(grab, c.keys), static_cast<int>(c.keys.size())) << c.what << ": every event is taken";
        EXPECT_EQ(Dispatched(grab), c.records) << c.what;
        EXPECT_TRUE(Dispatched(grab).empty()) << c.what << ": handed out once";
    }
}

TEST(WaylandKeyboardGrabTest, KeysPassWhileNotWantedButModifiersHeldThenStillCount)
{
    WaylandKeyboardGrab grab;
    EXPECT_FALSE(grab.Grabbed());
    // Alt goes down before capture comes on: the window keeps the event.
    EXPECT_EQ(Feed(grab, {{KEY_LEFTALT}}), 0);
    grab.Update(true);
    EXPECT_TRUE(grab.Grabbed());
    EXPECT_EQ(Feed(grab, {{KEY_TAB}}), 1);
    grab.Update(false);
    EXPECT_FALSE(grab.Grabbed());
    EXPECT_EQ(Feed(grab, {{KEY_TAB, true}, {KEY_LEFTALT, true}}), 0);
    EXPECT_EQ(Dispatched(grab), (std::vector<TKeyStruct>{{0x09, 0x0F, A}}));
    // Events that carry no keycode (made up by a program) are never taken.
    grab.Update(true);
    EXPECT_FALSE(grab.WindowKey(0, false, false));
    EXPECT_TRUE(Dispatched(grab).empty());
}

TEST(WaylandKeyboardGrabTest, RefusedInhibitionIsToldOnceAndWakesTheDrivingThread)
{
    WaylandKeyboardGrab grab;
    EXPECT_EQ(grab.TakeNotice(), QString());
    grab.ShortcutsRefused();
    grab.ShortcutsRefused(); // the compositor may say it again, after each new inhibitor
    // The wake-up is pending: a wait without limit ends at once.
    EXPECT_TRUE(grab.Wait(-1));
    EXPECT_EQ(grab.TakeNotice(), QStringLiteral("Desktop-Kurztasten können auf diesem Desktop nicht geübt werden."));
    grab.ShortcutsRefused();
    EXPECT_EQ(grab.TakeNotice(), QString());
    EXPECT_FALSE(grab.InhibitorHeld());
}

TEST(WaylandKeyboardGrabTest, DoesNotOpenWithoutAWaylandCompositor)
{
    WaylandKeyboardGrab grab;
    EXPECT_FALSE(grab.Open(1));
    EXPECT_EQ(grab.ErrorMessage(), QStringLiteral("Wayland-Fehler: Keine Verbindung zum Wayland-Compositor."));
}

} // namespace

int main(int argc, char **argv)
{
    // No Qt platform at all: the grab must not need one for any of this.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
