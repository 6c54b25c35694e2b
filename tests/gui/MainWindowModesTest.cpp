// The main window around the learning modes: its controls follow the mode,
// its shortcut keys start modes only when their items are enabled, and a
// close from a key mode waits until every key is up. The modes themselves
// are tested on their own (tests/app).

#include "MainWindowFixture.h"
#include "data/KeyNames.h"
#include "data/RandomSource.h"
#include "data/VirtualKeys.h"

#include <QTextBlock>

namespace {

struct Key {
    std::uint32_t scan;
    std::uint32_t vk;
    bool extended = false;
};
constexpr Key kF4{0x3E, 0x73};
constexpr Key kSpace{0x39, 0x20};

class MainWindowModesTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Every test starts from the settings of a first run.
        RegistryKey::DeleteKey(kSettingsKey);
        StartWithScriptedKeys();
        SeedRandom(99);
    }

    void DeliverPosted() { QCoreApplication::sendPostedEvents(form.get()); }

    // A key as the capture hands it to the modes.
    void Press(Key key, bool ctrlHeld = false, bool altHeld = false)
    {
        form->Modes().CapturedKey({key.vk, key.scan, key.extended ? LLKHF_EXTENDED : 0u}, false, ctrlHeld, altHeld);
    }
};

TEST_F(MainWindowModesTest, WindowCarriesItsTitleCaptionsAndStatus)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tastavox V1.22"));
    EXPECT_EQ(Btn4Beenden()->text(), QStringLiteral("&Beenden"));
    EXPECT_EQ(Btn2Pruefung()->toolTip(), QStringLiteral("Startet die Prüfung einzelner Tasten"));
    EXPECT_EQ(StatusPanel()->text(),
              QStringLiteral("Strg+E=Tasten erforschen; Strg+P=Tasten prüfen; Strg+R=Shortcuts erforschen; "
                             "Strg+U=Shortcuts prüfen"));
    EXPECT_TRUE(Btn1Erforschung()->isEnabled());
    EXPECT_TRUE(Btn6ShortcutPruefung()->isEnabled());
    EXPECT_FALSE(Btn3Stoppen()->isEnabled());
    EXPECT_TRUE(boxes.IsEmpty()) << boxes.Texts().join(u'|').toStdString();
}

TEST_F(MainWindowModesTest, ControlsMenusAndLogFollowTheMode)
{
    Click(Btn2Pruefung());
    ASSERT_EQ(form->Modus(), mPruefung);
    for (QPushButton *button : {Btn1Erforschung(), Btn2Pruefung(), Btn5ShortcutErforschung(), Btn6ShortcutPruefung()})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(Btn3Stoppen()->isEnabled());
    EXPECT_FALSE(MenuEinstPruefOpt()->isEnabled());
    EXPECT_FALSE(MenuEinstShortcutOpt()->isEnabled());
    EXPECT_EQ(RichEdit1()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(StatusPanel()->text(), QStringLiteral("Tasten prüfen; Strg+Leertaste=Stoppen"));
    EXPECT_TRUE(LastLogLine().startsWith(QStringLiteral("Drücke ")));
    // The caret stands on the question.
    EXPECT_EQ(RichEdit1()->textCursor().block().text(), LastLogLine());

    // A stop requested by the modes is posted and handled by the window.
    Press(kSpace, true);
    EXPECT_EQ(form->Modus(), mPruefung);
    DeliverPosted();
    EXPECT_EQ(form->Modus(), mStop);
    EXPECT_EQ(LastLogLine(), QStringLiteral("Prüfung beendet."));
    EXPECT_TRUE(Btn1Erforschung()->isEnabled());
    EXPECT_FALSE(Btn3Stoppen()->isEnabled());
    EXPECT_TRUE(MenuEinstPruefOpt()->isEnabled());
    EXPECT_EQ(RichEdit1()->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(MainWindowModesTest, AltF4InAKeyModeClosesOnlyAfterEveryKeyIsUp)
{
    Click(Btn1Erforschung());
    ASSERT_EQ(form->Modus(), mErforschung);
    keys.Down.set(VirtualKey::Menu);
    keys.Down.set(VirtualKey::LMenu);
    Press(kF4, false, true);
    DeliverPosted();
    EXPECT_TRUE(form->IsClosing);
    EXPECT_TRUE(form->isVisible());
    // The close waits and looks at the keys again and again while Alt is held.
    const int reads = keys.Reads;
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.Reads >= reads + 3; }));
    EXPECT_TRUE(form->isVisible());
    keys.Down.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }));
}

TEST_F(MainWindowModesTest, MenuShortcutActsOnlyWhenItsItemIsEnabled)
{
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Btn1Erforschung()->setEnabled(false);
    QTest::keyClick(form.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(form->Modus(), mStop);
    Btn1Erforschung()->setEnabled(true);
    QTest::keyClick(form.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(form->Modus(), mErforschung);
    QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier); // start items are off while a mode runs
    EXPECT_EQ(form->Modus(), mErforschung);
}

class MainWindowData : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        SetProgramFolderForTests(QStringLiteral("/nonexistent-tastavox"));
    }
};

TEST_F(MainWindowData, MissingDataDisablesModesAndSaysSoInOrder)
{
    StartWithScriptedKeys();
    // The boxes follow once the window is on screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.Texts().size() >= 2; }));
    EXPECT_FALSE(Btn1Erforschung()->isEnabled());
    EXPECT_FALSE(Btn5ShortcutErforschung()->isEnabled());
    // The box shows the two lines of each message apart, and a screen reader reads the same.
    const QStringList expected{QStringLiteral("Die Tastendaten konnten nicht vollständig geladen werden.\n"
                                              "Erforschung und Prüfung sind deshalb nicht verfügbar."),
                               QStringLiteral("Die Shortcutliste konnte nicht geladen werden.\n"
                                              "Shortcut-Erforschung und Shortcut-Prüfung sind deshalb nicht "
                                              "verfügbar.")};
    EXPECT_EQ(boxes.Texts(), expected);
    EXPECT_EQ(boxes.Descriptions(), expected);

    // Neither the shortcut key nor the modes start a shortcut mode without a list.
    Activate();
    QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(form->Modus(), mStop);
    form->Modes().SetModus(mShortcutErforschung);
    EXPECT_EQ(form->Modus(), mStop);
    EXPECT_EQ(boxes.Texts().size(), 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
