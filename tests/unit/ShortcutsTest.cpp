/*
 * Tests the key-combination notation and the TShortcuts list. The free functions
 * NormalizeKeyCombo, SplitKeyCombo, KeyCombosMatch and KeyIdMatches are checked against tables and
 * against a plain reference rule. TShortcuts is then loaded from files written into a temporary
 * program folder, whose KeyNames.txt is the small catalogue below, written in SetUp. The
 * constructor loads Shortcuts.txt and LoadListe(n) loads Shortcuts<n>.txt; a refused file leaves
 * the previous entries, LadeNr and Filename in place and sets LastError. FindShortcut first looks
 * for an entry equal to the pressed normal form, then takes the earliest entry that KeyCombosMatch
 * accepts.
 */
#include "data/Shortcuts.h"

#include "TempProgramFolder.h"
#include "data/KeyNames.h"
#include "data/RandomSource.h"
#include "data/TextUtils.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

// Small catalogue. It has no _ALTR_, no _Q_ and no _WINL_, so the load-error cases get the "not
// present" message for those ids.
const QString kCatalogue = QStringLiteral("_STRGL_ 4 = 0x1D,0xA2,0\n"
                                          "_STRGR_ 4 = 0x1D,0xA3,1\n"
                                          "_ALTL_ 4 = 0x38,0xA4,0\n"
                                          "_UMSCHL_ 4 = 0x2A,0xA0,0\n"
                                          "_UMSCHR_ 4 = 0x36,0xA1,0\n"
                                          "_C_ 1 = 0x2E\n"
                                          "_V_ 1 = 0x2F\n"
                                          "_X_ 1 = 0x2D\n"
                                          "_Z_ 1 = 0x15\n"
                                          "_Y_ 1 = 0x2C\n"
                                          "_ESC_ 4 = 0x01\n"
                                          "_F4_ 4 = 0x3E\n");

// The normal form trims and upper-cases each part, drops empty parts and repeats, and sorts by
// KeyIdRank, then by ordinal. In the third case the families come in the order STRG, ALT, UMSCH,
// WIN. Within one rank _STRGL_ and _STRGR_ precede _STRG_, because 'L' and 'R' sort below '_'. In
// the fifth case _Ä_ follows _Z_ because U+00C4 is above 'Z'. In the fourth case "+ +" and "++"
// only give empty parts.
TEST(KeyComboNotation, NormalFormSortsByRankThenOrdinal)
{
    const struct {
        const char *written;
        const char *normal;
    } cases[] = {
        {"_ESC_+_ALT_+_STRG_", "_STRG_+_ALT_+_ESC_"},
        {" _c_ +  _strg_ ", "_STRG_+_C_"},
        {"_STRG_+_STRGR_+_STRGL_+_WIN_+_WINL_+_UMSCH_+_ALTR_", "_STRGL_+_STRGR_+_STRG_+_ALTR_+_UMSCH_+_WINL_+_WIN_"},
        {"_C_+_c_+ +_B_++", "_B_+_C_"},
        {"_b_+_A_+_Ä_+_Z_", "_A_+_B_+_Z_+_Ä_"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizeKeyCombo(QString::fromUtf8(c.written)), QString::fromUtf8(c.normal)) << c.written;
}

// The notation's rule spelt out the plain way: a string per part, repeats
// found by searching the parts kept so far, a stable sort.
QStringList ReferenceParts(const QString &written)
{
    QStringList parts;
    for (const QString &raw : written.split(u'+')) {
        // Normalises each part the same way the notation does, so " _c_ " and "_C_" count as one
        // part.
        const QString part = UpperCaseId(Trim(raw));
        if (!part.isEmpty() && !parts.contains(part))
            parts.append(part);
    }
    std::stable_sort(parts.begin(), parts.end(), [](const QString &a, const QString &b) {
        if (KeyIdRank(a) != KeyIdRank(b))
            return KeyIdRank(a) < KeyIdRank(b);
        return a < b;
    });
    return parts;
}

// Combinations of up to 40 parts, so that repeats are found both among the
// first parts and after them, where a long line is handled differently;
// parts in any case, with blanks, umlauts, a sharp s and a character outside
// the BMP, which upper-casing must leave as long as it was.
TEST(KeyComboNotation, NormalFormOfLongCombinationsFollowsThePlainRule)
{
    // The pool holds parts that are equal after trimming and upper-casing ("\t_k1_" and "_K1_",
    // "_ä_" and "_Ä_"), near-miss ids ("_STRG", "_", "x") and a blank part.
    const QStringList pool = {QStringLiteral("_strg_"),
                              QStringLiteral("_STRGL_"),
                              QStringLiteral(" _alt_ "),
                              QStringLiteral("_ALTR_"),
                              QStringLiteral("_umschl_"),
                              QStringLiteral("_WIN_"),
                              QStringLiteral("_winr_"),
                              QStringLiteral("_ä_"),
                              QStringLiteral("_Ä_"),
                              QStringLiteral("_straße_"),
                              QStringLiteral("_\U0001F600x_"),
                              QStringLiteral("_é\tÉ_"),
                              QStringLiteral("\t_k1_"),
                              QStringLiteral("_K1_"),
                              QStringLiteral("_k10_"),
                              QStringLiteral("_K2_"),
                              QStringLiteral("x"),
                              QStringLiteral("  "),
                              QStringLiteral("_STRGALT_"),
                              QStringLiteral("_STRG"),
                              QStringLiteral("_"),
                              QStringLiteral("_STRGLR_")};
    QStringList many;
    // _K0_ to _K29_ give many distinct parts, so that long combinations also carry repeats beyond
    // the pool's handful.
    for (int i = 0; i < 30; ++i)
        many.append(QStringLiteral("_K%1_").arg(i));
    // Fixed seed, so a failing combination shows up again on every run.
    std::mt19937 random(5);
    for (int round = 0; round < 400; ++round) {
        QStringList written;
        // Drawn from 0 to 40 inclusive, so the empty combination is among the inputs.
        const int count = static_cast<int>(random() % 41);
        for (int i = 0; i < count; ++i)
            written.append(random() % 3 == 0 ? many[random() % many.size()].toLower() : pool[random() % pool.size()]);
        const QString combo = written.join(u'+');
        const QStringList expected = ReferenceParts(combo);
        EXPECT_EQ(SplitKeyCombo(combo), expected) << combo.toStdString();
        EXPECT_EQ(NormalizeKeyCombo(combo), expected.join(u'+')) << combo.toStdString();
    }
}

// The first argument is the expected combination, the second the pressed one. A generic part
// accepts either side, but a sided part rejects the other side and the generic form. Parts must
// pair off one to one, so _STRGL_+_STRGR_ does not fit a single _STRG_. An empty expected
// combination matches nothing. Order and case of the pressed parts do not matter.
TEST(KeyComboNotation, GenericModifiersAcceptEitherSideButNotTheOtherWayRound)
{
    const struct {
        const char *expected;
        const char *pressed;
        bool match;
    } cases[] = {
        {"_STRG_+_C_", "_STRGL_+_C_", true},
        {"_STRG_+_C_", "_STRGR_+_C_", true},
        {"_STRG_+_C_", "_STRG_+_C_", true},
        {"_STRGL_+_C_", "_STRGR_+_C_", false},
        {"_STRGL_+_C_", "_STRG_+_C_", false},
        {"_STRG_+_C_", "_ALTL_+_C_", false},
        {"_STRG_+_C_", "_STRGL_+_STRGR_+_C_", false},
        {"_STRG_+_STRG_+_C_", "_STRGL_+_C_", true}, // a repeated part counts once
        {"_STRG_+_UMSCH_+_Z_", "_z_+_umschr_+_strgl_", true},
        {"", "_C_", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeyCombosMatch(QString::fromUtf8(c.expected), QString::fromUtf8(c.pressed)), c.match)
            << c.expected << " / " << c.pressed;
    // KeyIdMatches is one-way: the generic expected id accepts a sided press, but not the reverse.
    EXPECT_TRUE(KeyIdMatches(QStringLiteral("_WIN_"), QStringLiteral("_WINR_")));
    EXPECT_FALSE(KeyIdMatches(QStringLiteral("_WINR_"), QStringLiteral("_WIN_")));
}

// Every test constructs its TKeyNames after SetUp, so it reads the catalogue written here unless
// the test rewrites KeyNames.txt first.
class ShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed seed, so the sequence of GetRandomShortcut draws repeats from run to run.
        SeedRandom(7);
        folder.Write(QStringLiteral("KeyNames.txt"), kCatalogue);
    }
    TempProgramFolder folder;
};

TEST_F(ShortcutsTest, LoadErrorsNameTheLineAndKeepThePreviousList)
{
    folder.Write(QStringLiteral("Shortcuts.txt"), QStringLiteral("_STRG_+_C_ = Kopieren\n"));
    const TKeyNames keyNames;
    TShortcuts shortcuts(&keyNames);
    ASSERT_EQ(shortcuts.Count(), 1);
    ASSERT_TRUE(shortcuts.LastError().isEmpty());

    const struct {
        const char *file;
        const char *error;
    } cases[] = {
        {"; Name=Test\n\n_STRG_+_V_ = Einfügen\n= Kopieren\n", "Fehler in Zeile 4: Gleichheitszeichen fehlt."},
        {"_STRG_+_V_ Einfügen\n", "Fehler in Zeile 1: Gleichheitszeichen fehlt."},
        {"_STRG_+_V_ =   \n", "Fehler in Zeile 1: Beschreibung fehlt."},
        {"_STRG_+_strg_ = Nur eine Taste\n",
         "Fehler in Zeile 1: Ein Shortcut muss aus mindestens zwei Tasten bestehen."},
        {"_STRG_+c = Kopieren\n", "Fehler in Zeile 1: Ungültige Tastenkennung \"C\"."},
        {"_STRG_+__ = Kopieren\n", "Fehler in Zeile 1: Ungültige Tastenkennung \"__\"."},
        {"_strg_+_q_ = Beenden\n", "Fehler in Zeile 1: Die Tastenkennung \"_Q_\" ist in KeyNames.txt nicht vorhanden."},
        {"_STRG_+_ALTR_ = Seite\n",
         "Fehler in Zeile 1: Die Tastenkennung \"_ALTR_\" ist in KeyNames.txt nicht vorhanden."},
        {"_STRG_+_C_ = Kopieren\r\n\r\n _c_ + _strg_ = Nochmal\n",
         "Fehler in Zeile 3: Der Shortcut \"_c_ + _strg_\" ist doppelt vorhanden."},
        {"; Name=Leer\n\n   \n;_STRG_+_C_ = Kopieren\n", "Die Shortcutdatei enthält keine gültigen Einträge."},
    };
    for (const auto &c : cases) {
        const QString path = folder.Write(QStringLiteral("Shortcuts5.txt"), QString::fromUtf8(c.file));
        EXPECT_FALSE(shortcuts.LoadListe(5)) << c.file;
        EXPECT_EQ(shortcuts.LastError(), QString::fromUtf8(c.error));
        EXPECT_EQ(shortcuts.Count(), 1);
        EXPECT_EQ(shortcuts.LadeNr, 0);
        EXPECT_EQ(shortcuts.Filename, folder.DataPath(QStringLiteral("Shortcuts.txt")));
    }

    // A missing file gives its full path after "\r\n".
    EXPECT_FALSE(shortcuts.LoadListe(6));
    EXPECT_EQ(shortcuts.LastError(), QStringLiteral("Die Shortcutdatei wurde nicht gefunden:\r\n") +
                                         folder.DataPath(QStringLiteral("Shortcuts6.txt")));

    // A zero-byte file is read without error and refused for having no entries, not as unreadable.
    folder.WriteBytes(QStringLiteral("Shortcuts7.txt"), QByteArray());
    EXPECT_FALSE(shortcuts.LoadListe(7));
    EXPECT_EQ(shortcuts.LastError(), QStringLiteral("Die Shortcutdatei enthält keine gültigen Einträge."));

    // Passing the folder itself makes FileTextType fail, which ends in the "could not be read"
    // message.
    EXPECT_FALSE(shortcuts.LoadFile(folder.Path()));
    EXPECT_EQ(shortcuts.LastError(),
              QStringLiteral(
                  "Die Shortcutdatei konnte nicht gelesen werden:\r\nFileTextType konnte nicht ermittelt werden."));
}

// 20000 parts alternating between _STRG_ and " _c_ " collapse to _STRG_+_C_. FindShortcut then
// accepts a left-side press for that entry.
TEST_F(ShortcutsTest, LineOfManyPartsIsNormalisedAndCheckedPartByPart)
{
    folder.Write(QStringLiteral("Shortcuts.txt"), QStringLiteral("_STRG_+_V_ = Einfügen\n"));
    const TKeyNames keyNames;
    TShortcuts shortcuts(&keyNames);
    QStringList repeated, unknown;
    for (int i = 0; i < 20000; ++i) {
        repeated.append(i % 2 ? QStringLiteral(" _c_ ") : QStringLiteral("_STRG_"));
        unknown.append(QStringLiteral("_K%1_").arg(19999 - i));
    }
    folder.Write(QStringLiteral("Shortcuts1.txt"), repeated.join(u'+') + QStringLiteral(" = Kopieren\n"));
    ASSERT_TRUE(shortcuts.LoadListe(1));
    EXPECT_EQ(shortcuts.FindShortcut(QStringLiteral("_STRGL_+_C_")).KeyCombo, QStringLiteral("_STRG_+_C_"));

    // The parts are checked in normal-form order: "_K0_" sorts first.
    folder.Write(QStringLiteral("Shortcuts2.txt"),
                 QStringLiteral("_STRG_+_C_ = Kopieren\n_STRG_+") + unknown.join(u'+') + QStringLiteral(" = Viele\n"));
    EXPECT_FALSE(shortcuts.LoadListe(2));
    EXPECT_EQ(shortcuts.LastError(),
              QStringLiteral("Fehler in Zeile 2: Die Tastenkennung \"_K0_\" ist in KeyNames.txt nicht vorhanden."));
}

TEST_F(ShortcutsTest, FileAboveTheSizeLimitIsNotRead)
{
    folder.Write(QStringLiteral("Shortcuts.txt"), QStringLiteral("_STRG_+_V_ = Einfügen\n"));
    const TKeyNames keyNames;
    TShortcuts shortcuts(&keyNames);
    // 22 bytes of content plus 4 << 20 = 4194304 blanks, which puts the file over the 4 MB limit.
    // The limit stops the read before any line is parsed, and LadeNr stays 0.
    const QString path = folder.WriteBytes(QStringLiteral("Shortcuts3.txt"),
                                           QByteArray("_STRG_+_C_ = Kopieren\n") + QByteArray(4 << 20, ' '));
    EXPECT_FALSE(shortcuts.LoadListe(3));
    EXPECT_EQ(shortcuts.LastError(),
              QStringLiteral("Die Shortcutdatei konnte nicht gelesen werden:\r\nDie Datei ist zu "
                             "groß: ") +
                  path + QStringLiteral(" (mehr als 4 MB)."));
    EXPECT_EQ(shortcuts.LadeNr, 0);
}

// With no catalogue, list 0 of generic modifiers alone loads with one entry. _C_ needs the
// catalogue, so list 1 is refused.
TEST_F(ShortcutsTest, WithoutCatalogueOnlyGenericModifiersPass)
{
    folder.Write(QStringLiteral("Shortcuts.txt"), QStringLiteral("_STRG_+_ALT_ = Nur Modifikatoren\n"));
    TShortcuts shortcuts(nullptr);
    EXPECT_EQ(shortcuts.Count(), 1);
    folder.Write(QStringLiteral("Shortcuts1.txt"), QStringLiteral("_STRG_+_C_ = Kopieren\n"));
    EXPECT_FALSE(shortcuts.LoadListe(1));
    EXPECT_EQ(shortcuts.LastError(), QStringLiteral("Fehler in Zeile 1: Die Tastendatenbank ist nicht verfügbar."));
}

// Blanks around the combination and the description are trimmed, and no blanks are needed around
// '='. Only the first '=' separates, so "Ausschneiden = Schere" stays whole. The stored
// combination is the normal form "_STRG_+_X_". List 3 replaces list 0, so its _STRG_+_C_ is no
// longer found.
TEST_F(ShortcutsTest, SuccessfulLoadStoresNormalFormsAndMeanings)
{
    folder.Write(QStringLiteral("Shortcuts.txt"), QStringLiteral("_STRG_+_C_ = Kopieren\n"));
    folder.Write(QStringLiteral("Shortcuts3.txt"),
                 QStringLiteral("; Name=Drei\n _x_ + _strg_ =  Ausschneiden = Schere \n_STRG_+_Z_=Rückgängig\n"));
    const TKeyNames keyNames;
    TShortcuts shortcuts(&keyNames);
    ASSERT_TRUE(shortcuts.LoadListe(3));
    EXPECT_EQ(shortcuts.LadeNr, 3);
    EXPECT_EQ(shortcuts.Count(), 2);
    EXPECT_EQ(shortcuts.FindShortcut(QStringLiteral("_X_+_STRGL_")),
              (TShortcutRec{QStringLiteral("_STRG_+_X_"), QStringLiteral("Ausschneiden = Schere")}));
    EXPECT_EQ(shortcuts.FindShortcut(QStringLiteral("_STRGL_+_C_")), TShortcutRec{});
}

// The exact pass runs first, so "_STRGL_+_C_" wins over the earlier generic entry for a left
// press. A right press falls through to the generic one. _STRGR_+_ESC_ lacks the UMSCH part and
// finds nothing.
TEST_F(ShortcutsTest, ExactSideSpecificEntryWinsOverAnEarlierGenericOne)
{
    folder.Write(QStringLiteral("Shortcuts.txt"), QStringLiteral("_STRG_+_C_ = Kopieren\n"
                                                                 "_STRGL_+_C_ = Links kopieren\n"
                                                                 "_STRG_+_UMSCH_+_ESC_ = Task-Manager\n"));
    const TKeyNames keyNames;
    const TShortcuts shortcuts(&keyNames);
    EXPECT_EQ(shortcuts.FindShortcut(QStringLiteral("_C_+_STRGL_")).Beschreibung, QStringLiteral("Links kopieren"));
    EXPECT_EQ(shortcuts.FindShortcut(QStringLiteral("_STRGR_+_C_")).Beschreibung, QStringLiteral("Kopieren"));
    EXPECT_EQ(shortcuts.FindShortcut(QStringLiteral("_STRGR_+_UMSCHL_+_ESC_")).Beschreibung,
              QStringLiteral("Task-Manager"));
    EXPECT_EQ(shortcuts.FindShortcut(QStringLiteral("_STRGR_+_ESC_")), TShortcutRec{});
}

TEST_F(ShortcutsTest, JudgingByMeaningAcceptsEveryCombinationOfThatMeaning)
{
    folder.Write(QStringLiteral("Shortcuts.txt"), QStringLiteral("_STRG_+_Y_ = Wiederholen\n"
                                                                 "_STRG_+_UMSCH_+_Z_ = Wiederholen\n"
                                                                 "_STRG_+_Z_ = Rückgängig\n"));
    const TKeyNames keyNames;
    TShortcuts shortcuts(&keyNames);
    // With byMeaning true, any entry with the same Beschreibung as asked that accepts the press
    // counts, so both "Wiederholen" entries pass. With false, only asked's own combination does.
    const TShortcutRec asked{QStringLiteral("_STRG_+_Y_"), QStringLiteral("Wiederholen")};

    EXPECT_TRUE(shortcuts.MatchesExpected(QStringLiteral("_STRGL_+_Y_"), asked, true));
    EXPECT_TRUE(shortcuts.MatchesExpected(QStringLiteral("_STRGR_+_UMSCHL_+_Z_"), asked, true));
    EXPECT_FALSE(shortcuts.MatchesExpected(QStringLiteral("_STRGL_+_Z_"), asked, true));
    EXPECT_TRUE(shortcuts.MatchesExpected(QStringLiteral("_STRGL_+_Y_"), asked, false));
    EXPECT_FALSE(shortcuts.MatchesExpected(QStringLiteral("_STRGR_+_UMSCHL_+_Z_"), asked, false));
    for (bool byMeaning : {false, true})
        EXPECT_FALSE(shortcuts.MatchesExpected(QStringLiteral("_STRGL_+_Y_"), TShortcutRec{}, byMeaning));

    // Questions by meaning are drawn per meaning: two meanings alternate.
    QString previous;
    QSet<QString> meanings;
    for (int i = 0; i < 20; ++i) {
        // Drawing by meaning picks among two meanings, never repeats the previous one, and returns
        // the first entry of a meaning. So the two meanings alternate and _STRG_+_UMSCH_+_Z_ is
        // never drawn.
        const TShortcutRec question = shortcuts.GetRandomShortcut(true);
        EXPECT_NE(question.Beschreibung, previous);
        previous = question.Beschreibung;
        meanings.insert(question.Beschreibung);
        EXPECT_NE(question.KeyCombo, QStringLiteral("_STRG_+_UMSCH_+_Z_")); // only the first of a meaning
    }
    EXPECT_EQ(meanings.size(), 2);

    // By combination, all three entries are candidates and never repeat.
    QSet<QString> combos;
    previous.clear();
    for (int i = 0; i < 40; ++i) {
        // Drawing by combination picks among all three entries, never repeats the previous one,
        // and reaches each within 40 draws.
        const QString combo = shortcuts.GetRandomShortcut(false).KeyCombo;
        EXPECT_NE(combo, previous);
        previous = combo;
        combos.insert(combo);
    }
    EXPECT_EQ(combos.size(), 3);
}

TEST_F(ShortcutsTest, EmptyListDrawsTheEmptyRecord)
{
    const TKeyNames keyNames;
    // No Shortcuts.txt was written, so the constructor leaves the list empty with a not-found
    // error. Drawing then yields the empty record.
    TShortcuts shortcuts(&keyNames);
    EXPECT_EQ(shortcuts.Count(), 0);
    EXPECT_EQ(shortcuts.GetRandomShortcut(false), TShortcutRec{});
    EXPECT_EQ(shortcuts.LastError(), QStringLiteral("Die Shortcutdatei wurde nicht gefunden:\r\n") + folder.Path() +
                                         QStringLiteral("/Shortcuts.txt"));
}

// Pressed combinations against five entries, each allowing either side at a different place.
TEST_F(ShortcutsTest, EarliestOfSeveralEntriesThatAcceptThePressedSidesWins)
{
    folder.Write(QStringLiteral("Shortcuts.txt"), QStringLiteral("_STRGL_+_UMSCH_+_C_ = Strg links\n"
                                                                 "_STRG_+_UMSCHL_+_C_ = Umschalt links\n"
                                                                 "_STRG_+_UMSCH_+_C_ = Beide allgemein\n"
                                                                 "_STRGL_+_STRG_+_V_ = Beide Strg\n"
                                                                 "_ALTL_+_STRG_+_X_ = Alt links\n"));
    const TKeyNames keyNames;
    const TShortcuts shortcuts(&keyNames);
    ASSERT_EQ(shortcuts.Count(), 5) << shortcuts.LastError().toStdString();
    const struct {
        const char *pressed;
        const char *meaning; // empty: no entry
    } cases[] = {
        {"_STRGL_+_UMSCHL_+_C_", "Strg links"},
        {"_STRGR_+_UMSCHL_+_C_", "Umschalt links"},
        {"_STRGR_+_UMSCHR_+_C_", "Beide allgemein"},
        {"_STRG_+_UMSCHL_+_C_", "Umschalt links"},  // exact
        {"_STRG_+_UMSCHR_+_C_", "Beide allgemein"}, // a generic press fits a generic entry only
        {"_STRGL_+_UMSCH_+_C_", "Strg links"},
        {" _c_ + _umschl_+_strgl_+_C_", "Strg links"},
        {"_STRGR_+_UMSCHR_+_UMSCHL_+_C_", ""},
        {"_STRGL_+_UMSCHL_", ""},
        {"_STRGL_+_STRGR_+_V_", "Beide Strg"}, // the left side for itself, the right for the generic part
        {"_STRGR_+_STRGL_+_V_", "Beide Strg"},
        {"_STRGR_+_STRG_+_V_", ""},
        {"_STRGL_+_V_", ""},
        {"_STRGR_+_ALTL_+_X_", "Alt links"},
        {"_STRGR_+_ALTR_+_X_", ""},
        {"", ""},
        {"+", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shortcuts.FindShortcut(QString::fromUtf8(c.pressed)).Beschreibung, QString::fromUtf8(c.meaning))
            << c.pressed;
    // The record found carries the entry's stored normal form, not the pressed text.
    EXPECT_EQ(shortcuts.FindShortcut(QStringLiteral("_STRGR_+_UMSCHL_+_C_")),
              (TShortcutRec{QStringLiteral("_STRG_+_UMSCHL_+_C_"), QStringLiteral("Umschalt links")}));
}

// Every pressed combination over three modifier families, against lists of
// entries in shuffled order: the lookup finds what the two passes through the
// list, exact first and then by KeyCombosMatch, find.
TEST_F(ShortcutsTest, LookupFindsWhatASearchThroughTheListFinds)
{
    // This catalogue holds the three modifier families and _C_. It is written before TKeyNames is
    // constructed, so it replaces the one from SetUp.
    folder.Write(QStringLiteral("KeyNames.txt"), QStringLiteral("_STRGL_ 4 = 0x1D,0xA2,0\n"
                                                                "_STRGR_ 4 = 0x1D,0xA3,1\n"
                                                                "_UMSCHL_ 4 = 0x2A,0xA0,0\n"
                                                                "_UMSCHR_ 4 = 0x36,0xA1,0\n"
                                                                "_WINL_ 4 = 0x5B,0x5B,1\n"
                                                                "_WINR_ 4 = 0x5C,0x5C,1\n"
                                                                "_C_ 1 = 0x2E\n"));
    const TKeyNames keyNames;
    // Each family: absent, one side, the generic form, or two of them.
    const auto forms = [](const QString &family) {
        const QString left = QStringLiteral("_%1L_").arg(family), right = QStringLiteral("_%1R_").arg(family),
                      generic = QStringLiteral("_%1_").arg(family);
        // Seven forms per family. Only the first four are used for WIN, which gives 7 * 7 * 4 =
        // 196 combinations, each ending in _C_.
        return QList<QStringList>{{}, {left}, {right}, {generic}, {left, right}, {left, generic}, {right, generic}};
    };
    QStringList combos;
    for (const QStringList &strg : forms(QStringLiteral("STRG")))
        for (const QStringList &umsch : forms(QStringLiteral("UMSCH")))
            for (const QStringList &win : forms(QStringLiteral("WIN")).first(4))
                combos.append((strg + umsch + win + QStringList{QStringLiteral("_C_")}).join(u'+'));

    // Fixed seed. In each round about two thirds of the combinations are listed, in shuffled
    // order, with distinct descriptions "Nr i", so a wrong entry is caught.
    std::mt19937 random(17);
    for (int round = 0; round < 4; ++round) {
        QStringList listed;
        for (const QString &combo : combos)
            if (combo != QStringLiteral("_C_") && random() % 3 != 0)
                listed.append(combo);
        std::shuffle(listed.begin(), listed.end(), random);
        QString file;
        QList<TShortcutRec> expectedList;
        for (qsizetype i = 0; i < listed.size(); ++i) {
            file += listed[i] + QStringLiteral(" = Nr %1\n").arg(i);
            expectedList.append({NormalizeKeyCombo(listed[i]), QStringLiteral("Nr %1").arg(i)});
        }
        // Each round builds a fresh TShortcuts on the rewritten Shortcuts.txt.
        TShortcuts shortcuts(&keyNames);
        ASSERT_TRUE(shortcuts.LoadFile(folder.Write(QStringLiteral("Shortcuts.txt"), file)))
            << shortcuts.LastError().toStdString();

        for (const QString &pressed : combos) {
            TShortcutRec expected;
            const QString normal = NormalizeKeyCombo(pressed);
            // First pass: the earliest listed entry whose normal form equals the pressed one.
            for (const TShortcutRec &rec : expectedList)
                if (rec.KeyCombo == normal) {
                    expected = rec;
                    break;
                }
            // Second pass, only when no exact entry exists: the earliest entry that KeyCombosMatch
            // accepts.
            if (expected.KeyCombo.isEmpty())
                for (const TShortcutRec &rec : expectedList)
                    if (KeyCombosMatch(rec.KeyCombo, normal)) {
                        expected = rec;
                        break;
                    }
            EXPECT_EQ(shortcuts.FindShortcut(pressed), expected) << "round " << round << ": " << pressed.toStdString();
        }
    }
}

TEST_F(ShortcutsTest, LookupFollowsTheListLoadedLast)
{
    folder.Write(QStringLiteral("Shortcuts.txt"), QStringLiteral("_STRG_+_C_ = Kopieren\n_STRG_+_V_ = Einfügen\n"));
    folder.Write(QStringLiteral("Shortcuts1.txt"), QStringLiteral("_STRGL_+_V_ = Links einfügen\n"));
    folder.Write(QStringLiteral("Shortcuts2.txt"), QStringLiteral("_STRG_+_Q_ = Fehlerhaft\n"));
    const TKeyNames keyNames;
    TShortcuts shortcuts(&keyNames);
    // List 0 is in force: the generic Kopieren entry accepts a left press.
    EXPECT_EQ(shortcuts.FindShortcut(QStringLiteral("_STRGL_+_C_")).Beschreibung, QStringLiteral("Kopieren"));
    ASSERT_TRUE(shortcuts.LoadListe(1));
    // After list 1 is loaded, list 0's entries no longer answer.
    EXPECT_EQ(shortcuts.FindShortcut(QStringLiteral("_STRGL_+_C_")), TShortcutRec{});
    EXPECT_EQ(shortcuts.FindShortcut(QStringLiteral("_V_+_STRGL_")).Beschreibung, QStringLiteral("Links einfügen"));
    // A refused list leaves the previous one, and its lookup, in place.
    EXPECT_FALSE(shortcuts.LoadListe(2));
    EXPECT_EQ(shortcuts.FindShortcut(QStringLiteral("_V_+_STRGL_")).Beschreibung, QStringLiteral("Links einfügen"));
    // Number 0 reloads Shortcuts.txt, so its entries answer again.
    ASSERT_TRUE(shortcuts.LoadListe(0));
    EXPECT_EQ(shortcuts.FindShortcut(QStringLiteral("_STRGR_+_V_")).Beschreibung, QStringLiteral("Einfügen"));
}

} // namespace
