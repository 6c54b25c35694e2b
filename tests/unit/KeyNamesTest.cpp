/*
 * Checks how TKeyNames reads KeyNames.txt from a temporary program folder and how it answers
 * questions about it: which lines become entries and with which group, scan code, virtual-key code
 * and extended flag; which entry FindKey picks for a key event; what GetNoneKey builds for an
 * unknown key; how ContainsKeyName compares names; and how GetRandomKey draws keys filtered by
 * Einstellungen.KeyFlags. The catalogue is read when a TKeyNames is constructed, so each test
 * writes the file first. Settings are reset and the random source is seeded so that every run
 * draws the same keys.
 */
#include "data/KeyNames.h"

#include "TempProgramFolder.h"
#include "data/RandomSource.h"
#include "settings/DatenC.h"

#include <gtest/gtest.h>

namespace {

// Takes the scan code first, but TKeyStruct is built with the virtual-key code first; extended
// sets LLKHF_EXTENDED and otherwise the flags are 0.
TKeyStruct Event(std::uint32_t scan, std::uint32_t vk, bool extended = false)
{
    return {vk, scan, extended ? LLKHF_EXTENDED : 0u};
}

class KeyNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random test relies on the default KeyFlags: its first loop expects draws from the
        // keys of groups 1, 2 and 4.
        ResetSettingsToDefaults();
        SeedRandom(1234);
    }
    // Writes the file before constructing, because the TKeyNames constructor is what reads it.
    TKeyNames Load(const QString &text)
    {
        folder.Write(QStringLiteral("KeyNames.txt"), text);
        return TKeyNames();
    }
    TempProgramFolder folder;
};

TEST_F(KeyNamesTest, LinesAreSelectedAndParsedByTheLineRules)
{
    const TKeyNames keys = Load(QStringLiteral("; _KOMMENTAR_ 1 = 1,2,0\n" // comment: first word is ";"
                                               ";_SEMI_ 4 = 0x10,0,0\n"  // a semicolon glued to the name is no comment
                                               "_OHNEGLEICH_ 1 0x11\n"   // no "="
                                               "OHNEUNTERSTRICH 1 = 5\n" // no "_"
                                               "_LEERRECHTS_ 1 = \n"     // empty right side
                                               "_esc_ 4 = 1,0x1B,0\n"    // lower case becomes upper case
                                               "_A_ = $1E, 65\n"         // no group bits: 1; "$" hex
                                               "_ALTGR_ 4 | 8 = 0x38,0xA5,1 = ignoriert\n"
                                               "_DREI_ 2 = 0x47,0x67,0 | | 0x47,0x24,3\n"
                                               "_KAPUTT_ x = zz,0x-1,q\n"));

    // Fields are name, group bits, scan code, virtual-key code, extended. Eight entries come from
    // ten lines: the comment, the line without "=", the line without "_" and the empty right side
    // give none, "_DREI_" gives three (its empty middle group gives all zeros), "_ALTGR_" keeps
    // only group 4 and ignores the text after its second "=", and unreadable numbers in "_KAPUTT_"
    // become group 1 and codes 0.
    const TKeyNamesListe expected = {
        {QStringLiteral(";_SEMI_"), 4, 0x10, 0, false},   {QStringLiteral("_ESC_"), 4, 1, 0x1B, false},
        {QStringLiteral("_A_"), 1, 0x1E, 65, false},      {QStringLiteral("_ALTGR_"), 4, 0x38, 0xA5, true},
        {QStringLiteral("_DREI_"), 2, 0x47, 0x67, false}, {QStringLiteral("_DREI_"), 2, 0, 0, false},
        {QStringLiteral("_DREI_"), 2, 0x47, 0x24, true},  {QStringLiteral("_KAPUTT_"), 1, 0, 0, false},
    };
    EXPECT_EQ(keys.Liste, expected);
    // Count() counts entries, not keys or lines.
    EXPECT_EQ(keys.Count(), 8);
}

TEST_F(KeyNamesTest, LineWithManyCodeGroupsGivesOneEntryPerGroupInOrder)
{
    QStringList groups;
    TKeyNamesListe expected;
    for (int g = 0; g < 5000; ++g) {
        groups.append(QStringLiteral("%1,%2,%3").arg(g + 1).arg(g % 256).arg(g % 2));
        // For example, g = 3 gives the group "4,3,1" and the entry scan 4, vk 3, extended.
        expected.append({QStringLiteral("_VIELE_"), 2, g + 1, g % 256, g % 2 == 1});
    }
    const TKeyNames keys = Load(QStringLiteral("_viele_ 2 = ") + groups.join(QStringLiteral(" | ")) + u'\n');
    EXPECT_EQ(keys.Liste, expected);
}

TEST_F(KeyNamesTest, FindKeyTakesTheFirstMatchingEntryInFileOrder)
{
    const TKeyNames keys =
        Load(QStringLiteral("_VKNUR_ 0 = 0,0x5F,0\n" // virtual-key entry: any scan code
                            "_ENTER_ 4 = 0x1C,0x0D,0\n"
                            "_NUMENTER_ 2 = 0x1C,0x0D,1\n"
                            "_STRGL_ 4 = 0x1D,0,0\n" // vk 0 matches any vk
                            "_NUM7_ 2 = 0x47,0x67,0 | 0x47,0x24,0\n"
                            "_POS1_ 4 = 0x47,0x24,1\n"
                            "_NEG_ 4 = 0x50,-1,0\n" // negative vk never matches
                            "_NULL_ 4 = \n"
                            "_OHNESCAN_ 4 = 0,0x41\n")); // group bits without scan code: only scan code 0

    // The order of the table matters only for the messages; each case is looked up on its own.
    const struct {
        TKeyStruct event;
        const char *keyName;
    } cases[] = {
        {Event(0x99, 0x5F, true), "_VKNUR_"},
        {Event(0x1C, 0x0D), "_ENTER_"},
        {Event(0x1C, 0x0D, true), "_NUMENTER_"},
        {Event(0x1D, 0xA2), "_STRGL_"},
        {Event(0x1D, 0xA3, true), ""},
        {Event(0x47, 0x67), "_NUM7_"},
        {Event(0x47, 0x24), "_NUM7_"},
        {Event(0x47, 0x24, true), "_POS1_"},
        {Event(0x47, 0x26), ""},
        {Event(0x50, 0xFFFFFFFF), ""},
        {Event(0x00, 0x41), "_OHNESCAN_"},
        {Event(0x01, 0x41), ""},
    };
    for (const auto &c : cases) {
        const TKeyNameRec found = keys.FindKey(c.event);
        EXPECT_EQ(found.KeyName, QString::fromUtf8(c.keyName)) << std::hex << c.event.scanCode << ' ' << c.event.vkCode;
        // On a miss, FindKey returns a default-constructed record, not merely one with an empty
        // name.
        if (found.KeyName.isEmpty())
            EXPECT_EQ(found, TKeyNameRec{});
    }
}

TEST_F(KeyNamesTest, UnknownKeyBecomesNoneWithItsOwnCodes)
{
    const TKeyNames keys = Load(QStringLiteral("_ESC_ 4 = 1,0x1B,0\n"));
    const TKeyStruct event = Event(0x70, 0xFF, true);
    EXPECT_EQ(keys.FindKey(event), TKeyNameRec{});
    // Group 0 and the event's own scan code, virtual-key code and extended flag.
    EXPECT_EQ(keys.GetNoneKey(event), (TKeyNameRec{QStringLiteral("_NONE_"), 0, 0x70, 0xFF, true}));
}

TEST_F(KeyNamesTest, ContainsKeyNameIgnoresCase)
{
    // The "ä" and "Ä" pair shows that case is ignored beyond ASCII, while "A" stays a different
    // letter.
    const TKeyNames keys = Load(QStringLiteral("_äx_ 1 = 1\n"));
    EXPECT_TRUE(keys.ContainsKeyName(QStringLiteral("_ÄX_")));
    EXPECT_TRUE(keys.ContainsKeyName(QStringLiteral("_äX_")));
    EXPECT_FALSE(keys.ContainsKeyName(QStringLiteral("_AX_")));
}

TEST_F(KeyNamesTest, MissingOrUnreadableCatalogueIsEmpty)
{
    // No file has been written yet, so this is the missing-file case; the empty file follows.
    EXPECT_EQ(TKeyNames().Count(), 0);
    folder.WriteBytes(QStringLiteral("KeyNames.txt"), QByteArray());
    EXPECT_EQ(TKeyNames().Count(), 0);
}

TEST_F(KeyNamesTest, RandomKeyComesFromTheChosenGroupsAndNeverRepeats)
{
    TKeyNames keys = Load(QStringLiteral("_A_ 1 = 0x1E\n"
                                         "_B_ 1 = 0x30\n"
                                         "_C_ 1 = 0x2E | 0x99 | 0x98\n" // three code groups, still one key
                                         "_NUM1_ 2 = 0x4F\n"
                                         "_ESC_ 4 = 0x01\n"
                                         "_NIE_ 0 = 0x02\n"));
    QMap<QString, int> drawn;
    QString previous;
    for (int i = 0; i < 3000; ++i) {
        const QString key = keys.GetRandomKey().KeyName;
        EXPECT_NE(key, previous);
        // LastRandomKey is updated on each successful draw, and that is what keeps the next draw
        // from repeating it.
        EXPECT_EQ(keys.LastRandomKey, key);
        previous = key;
        drawn[key]++;
    }
    // "_NIE_" is never drawn because group 0 is not among the default flags; the QMap keys come
    // out sorted.
    EXPECT_EQ(drawn.keys(), (QStringList{"_A_", "_B_", "_C_", "_ESC_", "_NUM1_"}));
    // Each key is about as likely as any other, whatever its number of code groups.
    for (int count : drawn)
        EXPECT_NEAR(count, 600, 120);

    Einstellungen.KeyFlags = kgZeichenZiffern;
    QStringList sequence;
    for (int i = 0; i < 4; ++i)
        sequence.append(keys.GetRandomKey().KeyName);
    for (const QString &key : sequence)
        EXPECT_TRUE(key == "_A_" || key == "_B_" || key == "_C_");

    Einstellungen.KeyFlags = kgNummernblock;
    EXPECT_EQ(keys.GetRandomKey().KeyName, QStringLiteral("_NUM1_"));
    EXPECT_EQ(keys.GetRandomKey().KeyName, QStringLiteral("_NUM1_")); // a single candidate is always it

    // No entry has group bit 8, so the draw fails; LastRandomKey keeps the last successful key.
    Einstellungen.KeyFlags = 8;
    EXPECT_EQ(keys.GetRandomKey(), TKeyNameRec{});
    EXPECT_EQ(keys.LastRandomKey, QStringLiteral("_NUM1_"));
}

// With two candidates, the rule against repeats forces a strict alternation.
TEST_F(KeyNamesTest, TwoCandidatesAlternate)
{
    TKeyNames keys = Load(QStringLiteral("_A_ 1 = 0x1E\n_B_ 1 = 0x30\n"));
    QString previous = keys.GetRandomKey().KeyName;
    for (int i = 0; i < 20; ++i) {
        const QString key = keys.GetRandomKey().KeyName;
        EXPECT_NE(key, previous);
        previous = key;
    }
}

} // namespace
