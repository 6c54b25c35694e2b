#include "app/SpokenTexts.h"

#include "TempProgramFolder.h"
#include "data/KeyNames.h"
#include "data/KeyText.h"
#include "data/RandomSource.h"
#include "data/Shortcuts.h"

#include <gtest/gtest.h>

namespace {

class SpokenTextsTest : public ::testing::Test {
protected:
    SpokenTextsTest()
    {
        SeedRandom(3);
        folder.Write(QStringLiteral("KeyNames.txt"), QStringLiteral("_STRGL_ 4 = 0x1D,0xA2,0\n"
                                                                    "_C_ 1 = 0x2E\n"
                                                                    "_ESC_ 4 = 0x01\n"
                                                                    "_F5_ 4 = 0x3F\n"
                                                                    "_ENTF_ 4 = 0x53,0x2E,1\n"));
        folder.Write(QStringLiteral("KeyText.txt"),
                     QStringLiteral("_ESC_ = Escape wie Abbrechen, ganz links oben\n"
                                    "_ENTF_ =   Entfernen  \n"
                                    "_STRGL_ = Steuerung links wie links unten\n"
                                    "_C_ = C wie Cäsar\n"
                                    "_NONE_ = Unbekannt: Scan %d, Code %d, erweitert %d, 100%%\n"));
        folder.Write(QStringLiteral("Shortcuts.txt"), QStringLiteral("_STRG_+_C_ = Kopieren\n"));
        keyNames = std::make_unique<TKeyNames>();
        keyText = std::make_unique<TKeyText>();
        shortcuts = std::make_unique<TShortcuts>(keyNames.get());
        texts = std::make_unique<TSpokenTexts>(*keyText, *shortcuts);
    }
    TempProgramFolder folder;
    std::unique_ptr<TKeyNames> keyNames;
    std::unique_ptr<TKeyText> keyText;
    std::unique_ptr<TShortcuts> shortcuts;
    std::unique_ptr<TSpokenTexts> texts;
};

TEST_F(SpokenTextsTest, KeyIdentifiersAreSpokenByTheFirstRuleThatApplies)
{
    const struct {
        const char *keyId;
        const char *spoken;
    } cases[] = {
        {"_STRG_", "Steuerung"},
        {"_ALT_", "Alt"},
        {"_UMSCH_", "Umschalt"},
        {"_WIN_", "Windows"},
        {"_NONE_", "Unbekannte Taste"},
        {"_AE_", "Ä"},
        {"_OE_", "Ö"},
        {"_UE_", "Ü"},
        {"_SZ_", "ß"},
        {"_C_", "C"},
        {"___", "_"},
        {"_ESC_", "Escape"},
        {"_ENTF_", "Entfernen"},
        {"_STRGL_", "Steuerung links"},
        {"_F5_", "F5"},
        {"__", ""},
        {"OHNE", "OHNE"},
        {"_X", "_X"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(texts->KeyIdToSpoken(QString::fromUtf8(c.keyId)), QString::fromUtf8(c.spoken)) << c.keyId;
}

TEST_F(SpokenTextsTest, CombinationsAreSpokenInNormalFormJoinedByPlus)
{
    const struct {
        const char *combo;
        const char *spoken;
    } cases[] = {
        {"_ESC_+_UMSCH_+_STRG_", "Steuerung plus Umschalt plus Escape"},
        {"_STRG_+_C_", "Steuerung plus C"},
        {"_C_+_STRGL_", "Steuerung links plus C"},
        {"_C_+__", "C plus "},
        {"_ÄX_+__", "ÄX"}, // "__" sorts first, is spoken as nothing and adds no separator
        {"_STRG_+__", "Steuerung plus "},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(texts->ComboToSpoken(QString::fromUtf8(c.combo)), QString::fromUtf8(c.spoken)) << c.combo;
}

TEST_F(SpokenTextsTest, QuestionsOfBothTests)
{
    const TShortcutRec copy{QStringLiteral("_STRG_+_C_"), QStringLiteral("Kopieren")};
    EXPECT_EQ(texts->ShortcutFrageText(copy, 0), QStringLiteral("Führe aus: Kopieren"));
    EXPECT_EQ(texts->ShortcutFrageText(copy, 1), QStringLiteral("Drücke Steuerung plus C"));
    EXPECT_EQ(texts->ShortcutFrageText(TShortcutRec{}, 1), QStringLiteral("Keine Shortcut-Aufgabe verfügbar."));
    EXPECT_EQ(texts->KeyFrageText(TKeyNameRec{QStringLiteral("_ESC_")}),
              QStringLiteral("Drücke Escape wie Abbrechen, ganz links oben"));
}

TEST_F(SpokenTextsTest, ExplorationEntries)
{
    EXPECT_EQ(texts->ErforschungEntry(TKeyNameRec{QStringLiteral("_C_")}), QStringLiteral("C wie Cäsar"));
    EXPECT_EQ(texts->ShortcutErforschungEntry(QStringLiteral("_STRGL_+_C_")),
              QStringLiteral("Steuerung links plus C - Kopieren"));
    EXPECT_EQ(texts->ShortcutErforschungEntry(QStringLiteral("_STRGL_+_ESC_")),
              QStringLiteral("Steuerung links plus Escape - keine Beschreibung vorhanden."));
    const TKeyNameRec unknown = keyNames->GetNoneKey({0x2E, 0x70, LLKHF_EXTENDED});
    EXPECT_EQ(texts->NoneKeyEntry(unknown), QStringLiteral("Unbekannt: Scan 112, Code 46, erweitert 1, 100%"));
}

TEST_F(SpokenTextsTest, FaultyTemplateIsLoggedAsItStands)
{
    folder.Write(QStringLiteral("KeyText1.txt"), QStringLiteral("_NONE_ = Taste %s %n\n"));
    ASSERT_TRUE(keyText->LoadListe(1));
    EXPECT_EQ(texts->NoneKeyEntry(keyNames->GetNoneKey({1, 2, 0})), QStringLiteral("Taste %s %n"));
}

TEST_F(SpokenTextsTest, JudgedEntriesNameWhatWasPressedAndAppendTheNextQuestion)
{
    const TKeyNameRec pressed{QStringLiteral("_ENTF_")};
    int questionsDrawn = 0;
    auto nextQuestion = [&] {
        ++questionsDrawn;
        return QStringLiteral("Drücke C wie Cäsar");
    };
    const struct {
        TSpeakModus modus;
        const char *answer;
    } cases[] = {
        {smPruefungFalsch, "Entfernen ist falsch!"},
        {smPruefungRichtig, "Richtig!"},
        {smPruefungTimeout, "Zeit ist abgelaufen!"},
        {smShortcutPruefungFalsch, "Steuerung links plus Escape ist falsch!"},
        {smShortcutPruefungRichtig, "Richtig!"},
        {smShortcutPruefungTimeout, "Zeit ist abgelaufen!"},
    };
    for (const auto &c : cases) {
        const QString answer = QString::fromUtf8(c.answer);
        const TJudgedEntries going =
            texts->JudgedEntries(c.modus, false, nextQuestion, pressed, QStringLiteral("_ESC_+_STRGL_"));
        EXPECT_EQ(going.Answer, answer);
        EXPECT_EQ(going.AnswerWithQuestion, answer + QStringLiteral("\rDrücke C wie Cäsar"));

        const TJudgedEntries ending =
            texts->JudgedEntries(c.modus, true, nextQuestion, pressed, QStringLiteral("_ESC_+_STRGL_"));
        EXPECT_EQ(ending.Answer, answer);
        EXPECT_FALSE(ending.AnswerWithQuestion.has_value());
    }
    EXPECT_EQ(questionsDrawn, 6);
}

TEST_F(SpokenTextsTest, NextQuestionIsDrawnBeforeTheAnswerIsWorded)
{
    folder.Write(QStringLiteral("KeyText2.txt"), QStringLiteral("_C_ = C {eins|zwei}\n_ESC_ = E {eins|zwei}\n"));
    ASSERT_TRUE(keyText->LoadListe(2));
    // The question draws first; the answer may then not use the same wording.
    for (int i = 0; i < 10; ++i) {
        const TJudgedEntries entries = texts->JudgedEntries(
            smPruefungFalsch, false, [&] { return texts->KeyFrageText(TKeyNameRec{QStringLiteral("_C_")}); },
            TKeyNameRec{QStringLiteral("_ESC_")}, QString());
        const QString questionWord = entries.AnswerWithQuestion->section(u' ', -1);
        const QString answerWord = entries.Answer.section(u' ', 1, 1);
        EXPECT_NE(questionWord, answerWord);
    }
}

} // namespace
