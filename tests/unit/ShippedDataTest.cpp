// The data files that ship with Tastavox are as much the product as the code:
// every one must load with the program's own loaders and cover the others.

#include "app/SpokenTexts.h"
#include "data/DataFolder.h"
#include "data/KeyNames.h"
#include "data/KeyText.h"
#include "data/NoneTemplate.h"
#include "data/Shortcuts.h"
#include "data/TextFile.h"
#include "data/TextUtils.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Fixture that points the program folder at the source tree, so each loader reads the shipped
// Daten folder. TearDown resets it to an empty path so that no later test inherits it.
class ShippedDataTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolderForTests(QStringLiteral(TASTAVOX_SOURCE_DIR)); }
    void TearDown() override { SetProgramFolderForTests(QString()); }
    // Builds the path by plain concatenation under the source Daten folder, so name must be a bare
    // file name such as "KeyNames.txt".
    static QString DataFile(const QString &name) { return QStringLiteral(TASTAVOX_SOURCE_DIR "/Daten/") + name; }
};

TEST_F(ShippedDataTest, EveryFileIsUtf8WithMark)
{
    // FileTextType must report UTF-8 with a byte-order mark for every .txt file. The ASSERT keeps
    // a wrong or empty folder from passing through an empty loop.
    const QStringList files = QDir(QStringLiteral(TASTAVOX_SOURCE_DIR "/Daten")).entryList({QStringLiteral("*.txt")});
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files)
        EXPECT_EQ(FileTextType(DataFile(file)), fttUtf8Bom) << file.toStdString();
}

TEST_F(ShippedDataTest, KeyCatalogueIdentifiesEveryCodeGroupAsItsOwnKey)
{
    const TKeyNames keyNames;
    // _NONE_ is read from description files as a template (see the next test), so it must never be
    // a catalogue key of its own.
    ASSERT_GE(keyNames.Count(), 105);
    EXPECT_FALSE(keyNames.ContainsKeyName(QStringLiteral("_NONE_")));
    for (const char *required : {"_ESC_", "_STRGL_", "_STRGR_", "_ALTL_", "_ALTR_", "_UMSCHL_", "_UMSCHR_", "_WINL_",
                                 "_WINR_", "_AE_", "_OE_", "_UE_", "_SZ_", "_LEER_", "_F4_"})
        EXPECT_TRUE(keyNames.ContainsKeyName(QString::fromLatin1(required))) << required;
    // The generic modifier forms have no entry of their own; only the left and right forms are
    // real keys.
    for (const char *generic : {"_STRG_", "_ALT_", "_UMSCH_", "_WIN_"})
        EXPECT_FALSE(keyNames.ContainsKeyName(QString::fromLatin1(generic))) << generic;

    for (const TKeyNameRec &rec : keyNames.Liste) {
        SCOPED_TRACE(rec.KeyName.toStdString());
        EXPECT_GT(rec.KeyFlag, 0);
        EXPECT_GT(rec.ScanCodem, 0);
        EXPECT_GT(rec.vkCode, 0);
        // No identifier may break the combination notation.
        for (QChar c : {u'+', u'=', u'|', u' ', u';'})
            EXPECT_FALSE(rec.KeyName.contains(c));
        // Each identifier needs at least three characters with an underscore at both ends, as in
        // "_F4_".
        EXPECT_TRUE(rec.KeyName.size() >= 3 && rec.KeyName.startsWith(u'_') && rec.KeyName.endsWith(u'_'));
        // An earlier line must not swallow this key's events.
        const TKeyStruct event{static_cast<std::uint32_t>(rec.vkCode), static_cast<std::uint32_t>(rec.ScanCodem),
                               rec.ExtendedS ? LLKHF_EXTENDED : 0u};
        EXPECT_EQ(keyNames.FindKey(event).KeyName, rec.KeyName);
    }
}

TEST_F(ShippedDataTest, EveryDescriptionFileDescribesEveryKey)
{
    const TKeyNames keyNames;
    TKeyText keyText;
    const TShortcuts shortcuts(&keyNames);
    const TSpokenTexts texts(keyText, shortcuts);
    for (int nr = 0; nr <= 9; ++nr) {
        // File 0 must exist, so a missing one fails at the ASSERT below. Numbered files 1 to 9 are
        // optional and are skipped when absent.
        const QString path = NumberedDataPath(keyText.Filename, QStringLiteral("KeyText%s.txt"), nr);
        if (nr > 0 && !QFile::exists(path))
            continue;
        SCOPED_TRACE(path.toStdString());
        // ASSERT ends the whole test on a failed load, because the lookups below would otherwise
        // read the previously loaded list.
        ASSERT_TRUE(keyText.LoadListe(nr));
        for (const TKeyNameRec &rec : keyNames.Liste) {
            const QString description = keyText.GetKeyBeschreibung(rec.KeyName);
            EXPECT_FALSE(description.isEmpty()) << rec.KeyName.toStdString();
            // A description must be finished text: a '{' or '|' left in it fails the check.
            EXPECT_FALSE(description.contains(u'{') || description.contains(u'|')) << description.toStdString();
            EXPECT_FALSE(texts.KeyIdToSpoken(rec.KeyName).isEmpty()) << rec.KeyName.toStdString();
        }
        const QString noneTemplate = keyText.GetKeyBeschreibung(QStringLiteral("_NONE_"));
        // The template filled with 0x70, 0xFF and 1 must yield text. The "112" check is the
        // decimal form of 0x70, so that value must reach the text in decimal.
        const std::optional<QString> filled = FillNoneTemplate(noneTemplate, 0x70, 0xFF, 1);
        ASSERT_TRUE(filled.has_value()) << noneTemplate.toStdString();
        EXPECT_TRUE(filled->contains(QStringLiteral("112"))) << filled->toStdString();
    }
}

TEST_F(ShippedDataTest, EveryShortcutListLoadsAgainstTheShippedCatalogue)
{
    const TKeyNames keyNames;
    TShortcuts shortcuts(&keyNames);
    ASSERT_GE(shortcuts.Count(), 40) << shortcuts.LastError().toStdString();
    for (int nr = 1; nr <= 5; ++nr) {
        EXPECT_TRUE(shortcuts.LoadListe(nr)) << nr << ": " << shortcuts.LastError().toStdString();
        EXPECT_GE(shortcuts.Count(), 25) << nr;
        // Each numbered list names itself for the settings menu.
        const QString text = LoadTextFile(shortcuts.Filename);
        EXPECT_TRUE(SplitLines(text).first().startsWith(QStringLiteral("; Name="))) << nr;
    }
}

} // namespace
