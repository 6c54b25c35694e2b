// Every key of the 105-key German keyboard, pressed on the real X server and
// captured, is identified by the shipped key catalogue as the key it is.

#include "X11TestSupport.h"
#include "data/DataFolder.h"
#include "data/KeyNames.h"
#include "keyboard/KeyHookError.h"
#include "keyboard/TastavoxHookThread.h"
#include "platform/x11/X11KeyInjector.h"

#include <QSet>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Any rows are pressed in whatever Num Lock state is current. On and Off rows first switch Num
// Lock to that state, because the keypad keys are checked in both states.
enum class NumLock { Any, On, Off };

// One press to check. The same Linux key and identifier can occur in several rows (keypad in both
// Num Lock states, modifier variants), so the test counts distinct identifiers rather than rows.
struct TKeyRow {
    int linuxKey;
    const char *identifier;
    NumLock numLock = NumLock::Any;
    int heldKey = 0; // Linux key held while this key is pressed
};

// clang-format off
const TKeyRow Keys[] = {
    {KEY_ESC, "_ESC_"},
    {KEY_F1, "_F1_"}, {KEY_F2, "_F2_"}, {KEY_F3, "_F3_"}, {KEY_F4, "_F4_"}, {KEY_F5, "_F5_"}, {KEY_F6, "_F6_"},
    {KEY_F7, "_F7_"}, {KEY_F8, "_F8_"}, {KEY_F9, "_F9_"}, {KEY_F10, "_F10_"}, {KEY_F11, "_F11_"}, {KEY_F12, "_F12_"},
    {KEY_SYSRQ, "_DRUCK_"}, {KEY_SCROLLLOCK, "_ROLLEN_"}, {KEY_PAUSE, "_PAUSE_"},
    {KEY_GRAVE, "_ZIRKUMFLEX_"},
    {KEY_1, "_1_"}, {KEY_2, "_2_"}, {KEY_3, "_3_"}, {KEY_4, "_4_"}, {KEY_5, "_5_"},
    {KEY_6, "_6_"}, {KEY_7, "_7_"}, {KEY_8, "_8_"}, {KEY_9, "_9_"}, {KEY_0, "_0_"},
    {KEY_MINUS, "_SZ_"}, {KEY_EQUAL, "_AKZENT_"}, {KEY_BACKSPACE, "_RUECK_"},
    {KEY_TAB, "_TAB_"},
    {KEY_Q, "_Q_"}, {KEY_W, "_W_"}, {KEY_E, "_E_"}, {KEY_R, "_R_"}, {KEY_T, "_T_"}, {KEY_Y, "_Z_"},
    {KEY_U, "_U_"}, {KEY_I, "_I_"}, {KEY_O, "_O_"}, {KEY_P, "_P_"},
    {KEY_LEFTBRACE, "_UE_"}, {KEY_RIGHTBRACE, "_PLUS_"}, {KEY_ENTER, "_ENTER_"},
    {KEY_CAPSLOCK, "_FESTSTELL_"},
    {KEY_A, "_A_"}, {KEY_S, "_S_"}, {KEY_D, "_D_"}, {KEY_F, "_F_"}, {KEY_G, "_G_"}, {KEY_H, "_H_"},
    {KEY_J, "_J_"}, {KEY_K, "_K_"}, {KEY_L, "_L_"},
    {KEY_SEMICOLON, "_OE_"}, {KEY_APOSTROPHE, "_AE_"}, {KEY_BACKSLASH, "_RAUTE_"},
    {KEY_LEFTSHIFT, "_UMSCHL_"}, {KEY_102ND, "_KLEINER_"},
    {KEY_Z, "_Y_"}, {KEY_X, "_X_"}, {KEY_C, "_C_"}, {KEY_V, "_V_"}, {KEY_B, "_B_"}, {KEY_N, "_N_"}, {KEY_M, "_M_"},
    {KEY_COMMA, "_KOMMA_"}, {KEY_DOT, "_PUNKT_"}, {KEY_SLASH, "_MINUS_"}, {KEY_RIGHTSHIFT, "_UMSCHR_"},
    {KEY_LEFTCTRL, "_STRGL_"}, {KEY_LEFTMETA, "_WINL_"}, {KEY_LEFTALT, "_ALTL_"}, {KEY_SPACE, "_LEER_"},
    {KEY_RIGHTALT, "_ALTR_"}, {KEY_RIGHTMETA, "_WINR_"}, {KEY_COMPOSE, "_KONTEXT_"}, {KEY_RIGHTCTRL, "_STRGR_"},
    {KEY_INSERT, "_EINFG_"}, {KEY_HOME, "_POS1_"}, {KEY_PAGEUP, "_BILDAUF_"},
    {KEY_DELETE, "_ENTF_"}, {KEY_END, "_ENDE_"}, {KEY_PAGEDOWN, "_BILDAB_"},
    {KEY_UP, "_OBEN_"}, {KEY_LEFT, "_LINKS_"}, {KEY_DOWN, "_UNTEN_"}, {KEY_RIGHT, "_RECHTS_"},
    // The keypad in both Num Lock states.
    {KEY_NUMLOCK, "_NUM_", NumLock::On}, {KEY_NUMLOCK, "_NUM_", NumLock::Off},
    {KEY_KPSLASH, "_NUMGETEILT_", NumLock::On}, {KEY_KPSLASH, "_NUMGETEILT_", NumLock::Off},
    {KEY_KPASTERISK, "_NUMMAL_", NumLock::On}, {KEY_KPASTERISK, "_NUMMAL_", NumLock::Off},
    {KEY_KPMINUS, "_NUMMINUS_", NumLock::On}, {KEY_KPMINUS, "_NUMMINUS_", NumLock::Off},
    {KEY_KPPLUS, "_NUMPLUS_", NumLock::On}, {KEY_KPPLUS, "_NUMPLUS_", NumLock::Off},
    {KEY_KPENTER, "_NUMENTER_", NumLock::On}, {KEY_KPENTER, "_NUMENTER_", NumLock::Off},
    {KEY_KP7, "_NUM7_", NumLock::On}, {KEY_KP7, "_NUM7_", NumLock::Off},
    {KEY_KP8, "_NUM8_", NumLock::On}, {KEY_KP8, "_NUM8_", NumLock::Off},
    {KEY_KP9, "_NUM9_", NumLock::On}, {KEY_KP9, "_NUM9_", NumLock::Off},
    {KEY_KP4, "_NUM4_", NumLock::On}, {KEY_KP4, "_NUM4_", NumLock::Off},
    {KEY_KP5, "_NUM5_", NumLock::On}, {KEY_KP5, "_NUM5_", NumLock::Off},
    {KEY_KP6, "_NUM6_", NumLock::On}, {KEY_KP6, "_NUM6_", NumLock::Off},
    {KEY_KP1, "_NUM1_", NumLock::On}, {KEY_KP1, "_NUM1_", NumLock::Off},
    {KEY_KP2, "_NUM2_", NumLock::On}, {KEY_KP2, "_NUM2_", NumLock::Off},
    {KEY_KP3, "_NUM3_", NumLock::On}, {KEY_KP3, "_NUM3_", NumLock::Off},
    {KEY_KP0, "_NUM0_", NumLock::On}, {KEY_KP0, "_NUM0_", NumLock::Off},
    {KEY_KPDOT, "_NUMKOMMA_", NumLock::On}, {KEY_KPDOT, "_NUMKOMMA_", NumLock::Off},
    // Codes a PC keyboard sends for these keys while a modifier is held.
    {KEY_PAUSE, "_PAUSE_", NumLock::Any, KEY_LEFTCTRL},
    {KEY_PAUSE, "_PAUSE_", NumLock::Any, KEY_RIGHTCTRL},
    {KEY_SYSRQ, "_DRUCK_", NumLock::Any, KEY_LEFTALT},
    // Shift and AltGr do not change what a key is.
    {KEY_1, "_1_", NumLock::Any, KEY_LEFTSHIFT},
    {KEY_Q, "_Q_", NumLock::Any, KEY_RIGHTALT},
    {KEY_KP7, "_NUM7_", NumLock::On, KEY_LEFTSHIFT},
};
// clang-format on

class KeyIdentificationTest : public ::testing::Test {
protected:
    // The order matters. The injector must be open and every key released so nothing held from
    // earlier leaks in. The window must be exposed before the hook gets its winId. Capture must be
    // applied and the grab taken before any key is injected, or the events would not reach the
    // recorder.
    void SetUp() override
    {
        ASSERT_TRUE(injector.Open()) << injector.ErrorText().toStdString();
        injector.ReleaseAllKeys();
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Tastavox-Tastenkennung"));
        window->resize(300, 200);
        window->show();
        ASSERT_TRUE(WaitUntil([this] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        // The hook is given the recorder's address. TearDown resets the hook explicitly, and the
        // member order also destroys hook before recorder, so the recorder outlives the thread.
        hook = std::make_unique<TTastavoxHookThread>(&recorder, window->winId());
        try {
            hook->WaitUntilReady();
        } catch (const TKeyHookError &e) {
            // A fatal failure in SetUp makes gtest skip the test body, so no key is injected
            // without a ready hook.
            FAIL() << e.what();
        }
        hook->SetCapture(true);
        ASSERT_TRUE(WaitUntil([this] { return hook->CaptureApplied() && hook->Grabbed(); }));
    }

    void TearDown() override
    {
        // Destroys the hook thread first. Then any key an aborted row left held (for example a
        // modifier pressed before a failed assertion) is released.
        hook.reset();
        injector.ReleaseAllKeys();
    }

    X11KeyInjector injector;
    std::unique_ptr<QWidget> window;
    THookKeyRecorder recorder;
    std::unique_ptr<TTastavoxHookThread> hook;
};

TEST_F(KeyIdentificationTest, ShippedCatalogueNamesEveryCapturedKeyOfTheGermanKeyboard)
{
    // The shipped catalogue, where the program finds it: Daten/ beside it.
    const TKeyNames names;
    // A missing or empty catalogue file would make every lookup fail. This check stops early with
    // the path instead of reporting over a hundred mismatches.
    ASSERT_GT(names.Count(), 100) << "no key catalogue at " << names.Filename.toStdString()
                                  << " (the build copies Daten/ beside the programs)";

    // Saved so the Num Lock state can be restored after the loop, which toggles it back and forth.
    const bool numLockBefore = injector.NumLockOn();
    QSet<QString> identified;
    for (const TKeyRow &row : Keys) {
        // Switches only when the row demands a state different from the current one. For example,
        // _NUM_ On followed by _NUMGETEILT_ On needs no switch, while the next Off row does.
        if (row.numLock != NumLock::Any && injector.NumLockOn() != (row.numLock == NumLock::On)) {
            // The Num Lock key is captured like any other; let its two events arrive first.
            const std::uint64_t before = hook->PostedCount();
            injector.SetNumLock(row.numLock == NumLock::On);
            // Toggling Num Lock yields one press and one release. For example, with 40 events
            // posted before, the wait ends when both the hook's count and the recorder's total
            // reach 42. Without this wait, those two events would be counted toward the row.
            ASSERT_TRUE(WaitUntil([&] { return hook->PostedCount() == before + 2 && recorder.Total == before + 2; }));
        }
        // Cleared so this row's events start at index 0.
        recorder.Messages.clear();
        if (row.heldKey)
            injector.Press(Kc(row.heldKey));
        injector.Tap(Kc(row.linuxKey));
        if (row.heldKey)
            injector.Release(Kc(row.heldKey));
        injector.Sync();
        // With a modifier the recorder sees modifier press, key press, key release, modifier
        // release. That makes 4 events, with the key's own pair at indexes 1 and 2.
        const std::size_t expected = row.heldKey ? 4 : 2;
        ASSERT_TRUE(recorder.WaitForCount(expected)) << row.identifier << " was not captured";
        // An exact count also fails on extra events such as auto-repeat, not just on missing ones.
        ASSERT_EQ(recorder.Messages.size(), expected) << row.identifier;

        const std::size_t first = row.heldKey ? 1 : 0;
        for (std::size_t i = first; i < first + 2; ++i) {
            const THookMessage &m = recorder.Messages[i];
            // The lookup uses vk, scan code and flags together, so the same scan code can name
            // different keys depending on flags.
            const TKeyNameRec rec = names.FindKey(TKeyStruct{m.vk, m.scan, m.flags});
            EXPECT_EQ(rec.KeyName.toStdString(), row.identifier)
                << (i == first ? "press" : "release") << " of Linux key " << row.linuxKey
                << (row.numLock == NumLock::On    ? " (Num Lock on)"
                    : row.numLock == NumLock::Off ? " (Num Lock off)"
                                                  : "")
                << (row.heldKey ? " with a modifier held" : "") << ": vk 0x" << std::hex << m.vk << " scan 0x" << m.scan
                << " flags 0x" << m.flags;
        }
        // Flag bit 0x80 must be clear on the press and set on the release.
        EXPECT_EQ(recorder.Messages[first].flags & 0x80u, 0u) << row.identifier;
        EXPECT_EQ(recorder.Messages[first + 1].flags & 0x80u, 0x80u) << row.identifier;
        // The set absorbs the repeated identifiers from the keypad and modifier rows.
        identified.insert(QString::fromLatin1(row.identifier));
    }
    // Num Lock goes back to its saved state. Caps Lock and Scroll Lock are tapped once more to
    // undo the single tap their rows gave them.
    injector.SetNumLock(numLockBefore);
    // Caps Lock and Scroll Lock were toggled once each.
    injector.Tap(Kc(KEY_CAPSLOCK));
    injector.Tap(Kc(KEY_SCROLLLOCK));
    injector.Sync();

    // 105 distinct identifiers are expected from the table, matching the keys of the German
    // keyboard.
    EXPECT_EQ(identified.size(), 105);
    QSet<QString> catalogue;
    for (const TKeyNameRec &rec : names.Liste)
        catalogue.insert(rec.KeyName);
    // Set equality checks both directions. It fails on a catalogue entry no key produced and on an
    // identified key the catalogue lacks.
    EXPECT_EQ(catalogue, identified) << "the catalogue and the keyboard do not list the same keys";
}

} // namespace
