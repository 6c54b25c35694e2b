/*
 * Checks how TKeyText reads KeyText.txt, or KeyText<N>.txt through LoadListe, into descriptions
 * looked up by exact key name. GetKeyBeschreibung resolves an alternative group "{a|b}" at random.
 * Wordings lists every wording a stored description can produce. No wording is returned twice in a
 * row, even across keys. A failed LoadListe keeps the list, LadeNr and Filename it had. The random
 * source is seeded so that each run draws the same sequence.
 */
#include "data/KeyText.h"

#include "TempProgramFolder.h"
#include "data/RandomSource.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

class KeyTextTest : public ::testing::Test {
protected:
    void SetUp() override { SeedRandom(42); }
    TempProgramFolder folder;
};

TEST_F(KeyTextTest, LinesFollowTheCatalogueRules)
{
    // Lines starting with ";" are comments, so the name line adds no entry.
    folder.Write(QStringLiteral("KeyText.txt"),
                 QStringLiteral("; Name=Erklärungen\n"
                                "; _X_ = Kommentar\n"
                                "_esc_ = Escape wie Abbrechen\n"
                                "_F 1_ =  F1 = Hilfe \n" // blanks stay in the identifier; a second "=" cuts the text
                                "_ESC_ = zweiter Eintrag\n"
                                "_LEER_ =\n"
                                "OHNE = Unterstrich\n"));
    TKeyText keyText;
    // Not every non-comment line gives an entry: the line without "_" adds none, and the second
    // "_ESC_" does not replace the first.
    EXPECT_EQ(keyText.Count(), 3);
    EXPECT_EQ(keyText.FindKeyText(QStringLiteral("_ESC_")).Beschreibung, QStringLiteral("Escape wie Abbrechen"));
    // The text is trimmed and cut at the second "=", so " F1 = Hilfe " yields "F1".
    EXPECT_EQ(keyText.FindKeyText(QStringLiteral("_F 1_")).Beschreibung, QStringLiteral("F1"));
    // Names are stored upper-cased but looked up as given, so the lower-case spelling finds
    // nothing.
    EXPECT_EQ(keyText.FindKeyText(QStringLiteral("_esc_")), TKeyTextRec{}); // lookup is exact
    EXPECT_EQ(keyText.GetKeyBeschreibung(QStringLiteral("_FEHLT_")), QString());
}

TEST_F(KeyTextTest, AlternativesResolveOneGroup)
{
    folder.Write(QStringLiteral("KeyText.txt"), QStringLiteral("_BAR_ = a|b\n"
                                                               "_KLAMMER_ = {a} b\n"
                                                               "_LEERGRUPPE_ = Taste { | } da\n"
                                                               "_EINE_ = Taste { x | x |  } da\n"
                                                               "_VORN_ = {links|rechts} außen\n"
                                                               "_ZWEI_ = P {a|b} m {c|d} e\n"
                                                               "_DREI_ = Die  {erste|zweite|dritte}  Taste\n"));
    TKeyText keyText;

    const struct {
        const char *key;
        QSet<QString> results;
    } cases[] = {
        {"_BAR_", {"a|b"}},
        {"_KLAMMER_", {"{a} b"}},
        {"_LEERGRUPPE_", {"Taste { | } da"}},
        {"_EINE_", {"Taste x da"}},
        {"_VORN_", {"links außen", "rechts außen"}},
        {"_ZWEI_", {"P a m ", "P b m "}},
        {"_DREI_", {"Die  erste  Taste", "Die  zweite  Taste", "Die  dritte  Taste"}},
    };
    for (const auto &c : cases) {
        QSet<QString> seen;
        // Sixty draws are enough to see each of at most three wordings.
        for (int i = 0; i < 60; ++i)
            seen.insert(keyText.GetKeyBeschreibung(QString::fromUtf8(c.key)));
        EXPECT_EQ(seen, c.results) << c.key;
        // The checker tries every wording; it must know exactly these.
        const QStringList wordings = TKeyText::Wordings(keyText.FindKeyText(QString::fromUtf8(c.key)).Beschreibung);
        EXPECT_EQ(QSet<QString>(wordings.begin(), wordings.end()), c.results) << c.key;
    }
}

TEST_F(KeyTextTest, LargeGroupKeepsEachAlternativeOnceInItsOrder)
{
    QStringList written, distinct;
    for (int i = 0; i < 3000; ++i)
        written.append(QStringLiteral(" w%1 ").arg(i % 1000));
    for (int i = 0; i < 1000; ++i)
        distinct.append(QStringLiteral("Taste w%1 da").arg(i));
    folder.Write(QStringLiteral("KeyText.txt"),
                 QStringLiteral("_A_ = Taste {") + written.join(u'|') + QStringLiteral("} da\n_A_ = nicht diese\n"));
    TKeyText keyText;
    // 3000 written alternatives give the 1000 distinct wordings, trimmed and in order of first
    // appearance.
    EXPECT_EQ(TKeyText::Wordings(keyText.FindKeyText(QStringLiteral("_A_")).Beschreibung), distinct);
    QString previous;
    for (int i = 0; i < 200; ++i) {
        const QString next = keyText.GetKeyBeschreibung(QStringLiteral("_A_"));
        EXPECT_TRUE(distinct.contains(next)) << next.toStdString();
        EXPECT_NE(next, previous);
        previous = next;
    }
}

TEST_F(KeyTextTest, SameWordingNeverTwiceInARowEvenAcrossKeys)
{
    folder.Write(QStringLiteral("KeyText.txt"),
                 QStringLiteral("_A_ = {eins|zwei}\n_B_ = {eins|zwei}\n_C_ = {eins|eins}\n"));
    TKeyText keyText;
    QString previous = keyText.GetKeyBeschreibung(QStringLiteral("_A_"));
    for (int i = 0; i < 40; ++i) {
        // "_A_" and "_B_" share their wordings, so the last wording is remembered across keys and
        // the alternation still holds.
        const QString next = keyText.GetKeyBeschreibung(QString::fromLatin1(i % 2 ? "_A_" : "_B_"));
        EXPECT_NE(next, previous);
        // A single alternative neither counts as a draw nor breaks the alternation.
        EXPECT_EQ(keyText.GetKeyBeschreibung(QStringLiteral("_C_")), QStringLiteral("eins"));
        previous = next;
    }
}

TEST_F(KeyTextTest, FailedLoadsChangeNothing)
{
    folder.Write(QStringLiteral("KeyText.txt"), QStringLiteral("_A_ = Standard\n"));
    folder.Write(QStringLiteral("KeyText2.txt"), QStringLiteral("; Name=Zwei\n_A_ = Zwei\n"));
    folder.Write(QStringLiteral("KeyText4.txt"), QStringLiteral("; nur Kommentar\n"));
    TKeyText keyText;
    // Constructing loads the standard file, which has number 0.
    EXPECT_EQ(keyText.LadeNr, 0);
    EXPECT_EQ(keyText.Filename, folder.DataPath(QStringLiteral("KeyText.txt")));

    ASSERT_TRUE(keyText.LoadListe(2));
    EXPECT_EQ(keyText.LadeNr, 2);
    EXPECT_EQ(keyText.Filename, folder.DataPath(QStringLiteral("KeyText2.txt")));
    EXPECT_EQ(keyText.GetKeyBeschreibung(QStringLiteral("_A_")), QStringLiteral("Zwei"));

    for (int nr : {3, 4}) {
        // Number 3 has no file, and number 4 has only a comment; both loads fail, and the earlier
        // list stays in place.
        EXPECT_FALSE(keyText.LoadListe(nr)) << nr;
        EXPECT_EQ(keyText.LadeNr, 2);
        EXPECT_EQ(keyText.Filename, folder.DataPath(QStringLiteral("KeyText2.txt")));
        EXPECT_EQ(keyText.GetKeyBeschreibung(QStringLiteral("_A_")), QStringLiteral("Zwei"));
    }

    // A negative number loads the standard file and resets LadeNr to 0.
    ASSERT_TRUE(keyText.LoadListe(-5));
    EXPECT_EQ(keyText.LadeNr, 0);
    EXPECT_EQ(keyText.GetKeyBeschreibung(QStringLiteral("_A_")), QStringLiteral("Standard"));
}

TEST_F(KeyTextTest, MissingStandardFileLeavesTheListEmpty)
{
    TKeyText keyText;
    EXPECT_EQ(keyText.Count(), 0);
    EXPECT_EQ(keyText.LadeNr, 0);
    // Filename is set even when the file is missing; the list is then empty, not a failure.
    EXPECT_EQ(keyText.Filename, folder.Path() + QStringLiteral("/KeyText.txt"));
}

} // namespace
