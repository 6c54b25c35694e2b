// The main window around the learning modes: its controls follow the mode,
// its shortcut keys start modes only when their items are enabled, and a
// close from a key mode waits until every key is up. The modes themselves
// are tested on their own (tests/app).

#include "app/Haupt.h"
#include "app/LearningModes.h"
#include "app/LogView.h"
#include "data/DataFolder.h"
#include "data/KeyNames.h"
#include "data/RandomSource.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

struct Key {
    std::uint32_t scan;
    std::uint32_t vk;
    bool extended = false;
};
constexpr Key kA{0x1E, 0x41};
constexpr Key kF4{0x3E, 0x73};

class MainWindowModesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts from the settings of a first run.
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        SetProgramFolderForTests(QStringLiteral(TASTAVOX_SOURCE_DIR));
        form = std::make_unique<TForm1>();
        form->ShowErrorBox = [this](const QString &text) { errorBoxes << text; };
        form->show();
        QCoreApplication::processEvents();
        SeedRandom(99);
    }
    void TearDown() override
    {
        form.reset();
        SetProgramFolderForTests(QString());
    }

    QStringList Lines() const { return form->RichEdit1->AllText().split(u'\n'); }
    QString LastLine() const { return Lines().last(); }
    void DeliverPosted() { QCoreApplication::sendPostedEvents(form.get()); }

    void Press(Key key, bool ctrlHeld = false, bool altHeld = false)
    {
        form->Modes().CapturedKey({key.vk, key.scan, key.extended ? LLKHF_EXTENDED : 0u}, false, ctrlHeld, altHeld);
    }
    void Release(Key key)
    {
        form->Modes().CapturedKey({key.vk, key.scan, LLKHF_UP | (key.extended ? LLKHF_EXTENDED : 0u)}, true, false,
                                  false);
    }
    QTemporaryDir config;
    std::unique_ptr<TForm1> form;
    QStringList errorBoxes;
};

TEST_F(MainWindowModesTest, WindowCarriesItsTitleCaptionsAndStatus)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tastavox V1.22"));
    EXPECT_EQ(form->Btn4Beenden->text(), QStringLiteral("&Beenden"));
    EXPECT_EQ(form->Btn2Pruefung->toolTip(), QStringLiteral("Startet die Prüfung einzelner Tasten"));
    EXPECT_EQ(form->StatusPanel->text(),
              QStringLiteral("Strg+E=Tasten erforschen; Strg+P=Tasten prüfen; Strg+R=Shortcuts erforschen; "
                             "Strg+U=Shortcuts prüfen"));
    EXPECT_TRUE(form->Btn1Erforschung->isEnabled());
    EXPECT_TRUE(form->Btn6ShortcutPruefung->isEnabled());
    EXPECT_FALSE(form->Btn3Stoppen->isEnabled());
    EXPECT_TRUE(errorBoxes.isEmpty());
}

TEST_F(MainWindowModesTest, ControlsMenusAndLogFollowTheMode)
{
    form->Btn1_4Clicks(2);
    ASSERT_EQ(form->Modus(), mPruefung);
    for (QPushButton *button :
         {form->Btn1Erforschung, form->Btn2Pruefung, form->Btn5ShortcutErforschung, form->Btn6ShortcutPruefung})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(form->Btn3Stoppen->isEnabled());
    EXPECT_FALSE(form->MenuEinstPruefOpt->isEnabled());
    EXPECT_FALSE(form->MenuEinstShortcutOpt->isEnabled());
    EXPECT_EQ(form->RichEdit1->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(form->StatusPanel->text(), QStringLiteral("Tasten prüfen; Strg+Leertaste=Stoppen"));
    EXPECT_TRUE(LastLine().startsWith(QStringLiteral("Drücke ")));
    // The caret stands on the question.
    EXPECT_EQ(form->RichEdit1->textCursor().block().text(), LastLine());

    // A stop requested by the modes is posted and handled by the window.
    form->Modes().CapturedKey({0x20, 0x39, 0}, false, true, false);
    EXPECT_EQ(form->Modus(), mPruefung);
    DeliverPosted();
    EXPECT_EQ(form->Modus(), mStop);
    EXPECT_EQ(LastLine(), QStringLiteral("Prüfung beendet."));
    EXPECT_TRUE(form->Btn1Erforschung->isEnabled());
    EXPECT_FALSE(form->Btn3Stoppen->isEnabled());
    EXPECT_TRUE(form->MenuEinstPruefOpt->isEnabled());
    EXPECT_EQ(form->RichEdit1->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(MainWindowModesTest, AltF4InAKeyModeClosesOnlyAfterEveryKeyIsUp)
{
    bool altDown = false;
    form->AnyModifierDown = [&] { return altDown; };
    form->Btn1_4Clicks(1);
    altDown = true;
    Press(kF4, false, true);
    DeliverPosted();
    EXPECT_TRUE(form->IsClosing);
    EXPECT_TRUE(form->isVisible());
    form->Timer2BeendenTimer();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Timer2Beenden.isActive());
    altDown = false;
    form->Timer2BeendenTimer();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowModesTest, MenuShortcutActsOnlyWhenItsItemIsEnabled)
{
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->Btn1Erforschung->setEnabled(false);
    QTest::keyClick(form.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(form->Modus(), mStop);
    form->Btn1Erforschung->setEnabled(true);
    QTest::keyClick(form.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(form->Modus(), mErforschung);
    QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier); // start items are off while a mode runs
    EXPECT_EQ(form->Modus(), mErforschung);
}

TEST(MainWindowData, MissingDataDisablesModesAndSaysSoInOrder)
{
    SetProgramFolderForTests(QStringLiteral("/nonexistent-tastavox"));
    TForm1 form;
    QStringList boxes;
    form.ShowErrorBox = [&](const QString &text) { boxes << text; };
    form.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.Btn1Erforschung->isEnabled());
    EXPECT_FALSE(form.Btn5ShortcutErforschung->isEnabled());
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Die Tastendaten konnten nicht vollständig geladen werden.\r\n"
                                                 "Erforschung und Prüfung sind deshalb nicht verfügbar."),
                                  QStringLiteral("Die Shortcutliste konnte nicht geladen werden.\r\n"
                                                 "Shortcut-Erforschung und Shortcut-Prüfung sind deshalb nicht "
                                                 "verfügbar.")}));
    form.MenuAktShortcutClick(1);
    EXPECT_EQ(form.Modus(), mStop);
    SetProgramFolderForTests(QString());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
