// The learning modes on the real main window: key events are fed
// to the window's receiving end, timers are fired directly.

#include "app/Haupt.h"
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
constexpr Key kC{0x2E, 0x43};
constexpr Key kV{0x2F, 0x56};
constexpr Key kSpace{0x39, 0x20};
constexpr Key kEsc{0x01, 0x1B};
constexpr Key kF4{0x3E, 0x73};
constexpr Key kShiftL{0x2A, 0xA0};
constexpr Key kCtrlL{0x1D, 0xA2};
constexpr Key kUnknown{0x70, 0xFF};

class LearningModesTest : public ::testing::Test {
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

    void Press(Key key, bool ctrlHeld = false, bool altHeld = false)
    {
        form->HandleKeyModeEvent({key.vk, key.scan, key.extended ? LLKHF_EXTENDED : 0u}, false, ctrlHeld, altHeld);
    }
    void Release(Key key)
    {
        form->HandleKeyModeEvent({key.vk, key.scan, LLKHF_UP | (key.extended ? LLKHF_EXTENDED : 0u)}, true, false, false);
    }
    void Tap(Key key)
    {
        Press(key);
        Release(key);
    }
    void ShortcutDown(Key key) { form->TrackShortcutKey({key.vk, key.scan, 0}); }
    void ShortcutUp(Key key) { form->TrackShortcutKey({key.vk, key.scan, LLKHF_UP}); }
    void DeliverPosted() { QCoreApplication::sendPostedEvents(form.get()); }

    // The catalogue's codes for the key the test asks for, or for another one.
    Key AskedKey() const
    {
        for (const TKeyNameRec &rec : form->KeyNames()->Liste)
            if (rec.KeyName == form->FindKey.KeyName)
                return {static_cast<std::uint32_t>(rec.ScanCodem), static_cast<std::uint32_t>(rec.vkCode), rec.ExtendedS};
        ADD_FAILURE() << "asked key not in catalogue";
        return kA;
    }
    Key OtherKey() const { return form->FindKey.KeyName == QStringLiteral("_A_") ? kC : kA; }

    QTemporaryDir config;
    std::unique_ptr<TForm1> form;
    QStringList errorBoxes;
};

TEST_F(LearningModesTest, WindowCarriesItsTitleCaptionsAndStatus)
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

TEST_F(LearningModesTest, ExplorationAnnouncesEachNewPressOnce)
{
    form->Btn1_4Clicks(1);
    EXPECT_EQ(form->Modus(), mErforschung);
    EXPECT_EQ(form->ReText(),
              QStringLiteral("Starte Tastenerforschung - Steuerung+Leertaste stoppt; ALT+F4 beendet das Programm ..."));
    EXPECT_EQ(form->StatusPanel->text(), QStringLiteral("Tasten erforschen; Strg+Leertaste=Stoppen"));
    EXPECT_EQ(form->PendingCue(), 1);

    Press(kA);
    Press(kA); // a held key repeats
    Press(kA);
    EXPECT_EQ(Lines().size(), 2);
    EXPECT_EQ(LastLine(), QStringLiteral("A wie Anton"));
    Press(kC); // a second key while the first is held
    EXPECT_EQ(LastLine(), QStringLiteral("C wie Cäsar"));
    Release(kC);
    Release(kA);
    Press(kA);
    EXPECT_EQ(Lines().size(), 4);

    Press(kUnknown);
    EXPECT_EQ(LastLine(), QStringLiteral("Unbekannte Taste mit Scancode 112, Tastencode 255, erweitert 0"));

    Press(kCtrlL);
    Press(kSpace, true);
    DeliverPosted();
    EXPECT_EQ(form->Modus(), mStop);
    EXPECT_EQ(LastLine(), QStringLiteral("Erforschung beendet."));
    EXPECT_EQ(form->PendingCue(), 2);
}

TEST_F(LearningModesTest, KeyTestJudgesCountsAndSummarises)
{
    form->Btn1_4Clicks(2);
    ASSERT_EQ(form->Modus(), mPruefung);
    const QString question = LastLine();
    EXPECT_TRUE(question.startsWith(QStringLiteral("Drücke "))) << question.toStdString();
    EXPECT_EQ(form->RichEdit1->textCursor().block().text(), question); // caret on the question

    Tap(AskedKey());
    const QStringList afterRight = Lines();
    EXPECT_EQ(afterRight[afterRight.size() - 3], QStringLiteral("Richtig!"));
    EXPECT_EQ(afterRight[afterRight.size() - 2], QStringLiteral("Richtig!"));
    EXPECT_TRUE(afterRight.last().startsWith(QStringLiteral("Drücke ")));
    EXPECT_EQ(form->PendingCue(), 4);

    const Key wrong = OtherKey();
    Press(wrong);
    const QString description = wrong.vk == kA.vk ? QStringLiteral("A wie Anton") : QStringLiteral("C wie Cäsar");
    EXPECT_EQ(Lines()[Lines().size() - 3], description + QStringLiteral(" ist falsch!"));
    EXPECT_EQ(form->PendingCue(), 3);
    Release(wrong);

    Press(kCtrlL);
    Press(kSpace, true);
    DeliverPosted();
    EXPECT_EQ(LastLine(), QStringLiteral("Prüfung beendet. 1 von 2 richtig. 1 Punkt."));
}

TEST_F(LearningModesTest, QuestionLimitEndsAfterTheLastAnswerIsAnnounced)
{
    const struct {
        bool right;
        const char *summary;
    } cases[] = {
        {true, "Prüfung beendet. 1 von 1 richtig. 1 Punkt. Perfekt!"},
        {false, "Prüfung beendet. 0 von 1 richtig. 0 Punkte."},
    };
    for (const auto &c : cases) {
        Einstellungen.KeyFragen = 1;
        form->Btn1_4Clicks(2);
        EXPECT_EQ(Lines()[1], QStringLiteral("Es kommt 1 Frage."));
        Tap(c.right ? AskedKey() : OtherKey());
        // The answer is logged once, without a new question.
        EXPECT_EQ(LastLine(), c.right ? QStringLiteral("Richtig!") : Lines().last());
        EXPECT_FALSE(LastLine().startsWith(QStringLiteral("Drücke ")));
        EXPECT_EQ(form->Modus(), mPruefung);
        form->Timer5VoicePlayTimer(); // without a voice the end follows at this tick
        DeliverPosted();
        EXPECT_EQ(form->Modus(), mStop);
        EXPECT_EQ(LastLine(), QString::fromUtf8(c.summary));
    }
}

TEST_F(LearningModesTest, StartTextTellsLimitAndThinkingTime)
{
    const struct {
        int fragen;
        int timeout;
        QStringList lines;
    } cases[] = {
        {0, 0, {}},
        {5, 1000, {QStringLiteral("Es kommen 5 Fragen."), QStringLiteral("Bedenkzeit 1 Sekunde pro Frage.")}},
        {1, 5000, {QStringLiteral("Es kommt 1 Frage."), QStringLiteral("Bedenkzeit 5 Sekunden pro Frage.")}},
    };
    for (const auto &c : cases) {
        Einstellungen.KeyFragen = c.fragen;
        Einstellungen.KeyTimeout = c.timeout;
        form->Btn1_4Clicks(2);
        QStringList lines = Lines();
        EXPECT_EQ(lines.takeFirst(),
                  QStringLiteral("Starte Tastenprüfung - Steuerung+Leertaste stoppt; ALT+F4 beendet das Programm ..."));
        lines.removeLast();
        EXPECT_EQ(lines, c.lines);
        form->Btn1_4Clicks(3);
        EXPECT_EQ(LastLine(), QStringLiteral("Prüfung beendet."));
    }
}

TEST_F(LearningModesTest, TimeoutCountsWrongAndBlocksPressesBriefly)
{
    Einstellungen.KeyTimeout = 2000;
    Einstellungen.SoundS = false;
    form->Btn1_4Clicks(2);
    EXPECT_TRUE(form->Timer4Timeout.isActive()); // no voice: the time counts from the written question
    EXPECT_EQ(form->Timer4Timeout.interval(), 2000);

    form->Timer4TimeoutTimer();
    EXPECT_EQ(Lines()[Lines().size() - 3], QStringLiteral("Zeit ist abgelaufen!"));
    EXPECT_TRUE(form->TimeoutS);
    EXPECT_EQ(form->Timer6TimeoutS.interval(), 300);
    const int linesBefore = static_cast<int>(Lines().size());
    Tap(AskedKey()); // only beeps
    EXPECT_EQ(Lines().size(), linesBefore);
    form->Timer6TimeoutSTimer();
    EXPECT_FALSE(form->TimeoutS);
    Tap(AskedKey());
    EXPECT_EQ(Lines()[Lines().size() - 3], QStringLiteral("Richtig!"));

    form->Btn1_4Clicks(3);
    EXPECT_EQ(LastLine(), QStringLiteral("Prüfung beendet. 1 von 2 richtig. 1 Punkt."));
    EXPECT_FALSE(form->Timer4Timeout.isActive());
}

TEST_F(LearningModesTest, ModifierIsJudgedAtItsReleaseUnlessAnotherKeyCame)
{
    form->Btn1_4Clicks(2);
    form->FindKey = TKeyNameRec{QStringLiteral("_UMSCHL_"), 4, 0x2A, 0xA0, false};

    Press(kShiftL);
    const int before = static_cast<int>(Lines().size());
    Press(kShiftL); // repeats of a held modifier
    EXPECT_EQ(Lines().size(), before);
    Release(kShiftL);
    EXPECT_EQ(Lines()[Lines().size() - 3], QStringLiteral("Richtig!"));

    form->FindKey = TKeyNameRec{QStringLiteral("_UMSCHL_"), 4, 0x2A, 0xA0, false};
    Press(kShiftL);
    Press(kA); // Shift held while A is pressed answers with A
    EXPECT_EQ(Lines()[Lines().size() - 3], QStringLiteral("A wie Anton ist falsch!"));
    Release(kA);
    const int afterA = static_cast<int>(Lines().size());
    Release(kShiftL);
    EXPECT_EQ(Lines().size(), afterA);

    Einstellungen.KeyTimeout = 3000;
    form->Timer4Timeout.stop();
    Press(kShiftL);
    Press(kUnknown); // not in the catalogue: the modifier is spoiled, nothing judged
    Release(kUnknown);
    Release(kShiftL);
    EXPECT_EQ(Lines().size(), afterA);
    EXPECT_TRUE(form->Timer4Timeout.isActive());
}

TEST_F(LearningModesTest, AltF4InAKeyModeClosesOnlyAfterEveryKeyIsUp)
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

TEST_F(LearningModesTest, ShortcutExplorationNamesTheCombinationAtTheLastRelease)
{
    form->MenuAktShortcutClick(1);
    ASSERT_EQ(form->Modus(), mShortcutErforschung);
    EXPECT_EQ(LastLine(), QStringLiteral("Starte Shortcut-Erforschung - Escape lange gedrückt halten stoppt ..."));

    ShortcutDown(kCtrlL);
    ShortcutDown(kC);
    ShortcutDown(kC);
    ShortcutUp(kC);
    ShortcutDown(kV);
    ShortcutUp(kV);
    EXPECT_EQ(Lines().size(), 1);
    ShortcutUp(kCtrlL);
    EXPECT_EQ(LastLine(), QStringLiteral("Steuerung links plus C plus V - keine Beschreibung vorhanden."));

    ShortcutDown(kCtrlL);
    ShortcutDown(kC);
    ShortcutUp(kC);
    ShortcutUp(kCtrlL);
    EXPECT_EQ(LastLine(), QStringLiteral("Steuerung links plus C - Kopieren"));

    // Ctrl+Space is a combination like any other here.
    ShortcutDown(kCtrlL);
    ShortcutDown(kSpace);
    ShortcutUp(kSpace);
    ShortcutUp(kCtrlL);
    DeliverPosted();
    EXPECT_EQ(form->Modus(), mShortcutErforschung);
}

TEST_F(LearningModesTest, EscapeHeldAloneStopsAtItsRelease)
{
    form->MenuAktShortcutClick(1);
    ShortcutDown(kEsc);
    EXPECT_TRUE(form->Timer8ShortcutStop.isActive());
    form->Timer8ShortcutStopTimer();
    ShortcutDown(kA); // another key afterwards does not cancel the stop
    ShortcutUp(kEsc);
    EXPECT_EQ(form->Modus(), mShortcutErforschung);
    ShortcutUp(kA);
    EXPECT_EQ(form->Modus(), mStop);
    EXPECT_EQ(LastLine(), QStringLiteral("Erforschung beendet."));

    // Escape after another key never arms the stop.
    form->MenuAktShortcutClick(1);
    ShortcutDown(kA);
    ShortcutDown(kEsc);
    EXPECT_FALSE(form->Timer8ShortcutStop.isActive());
}

TEST_F(LearningModesTest, ShortcutTestByMeaningAndByCombination)
{
    for (int kind : {0, 1}) {
        Einstellungen.ShortcutPruefart = kind;
        form->MenuAktShortcutClick(2);
        ASSERT_EQ(form->Modus(), mShortcutPruefung);
        const QString question = LastLine();
        EXPECT_TRUE(question.startsWith(kind == 0 ? QStringLiteral("Führe aus: ") : QStringLiteral("Drücke ")))
            << question.toStdString();

        // A wrong combination names what was pressed.
        ShortcutDown(kEsc);
        ShortcutUp(kEsc);
        EXPECT_EQ(Lines()[Lines().size() - 3], QStringLiteral("Escape ist falsch!"));

        ShortcutDown(kEsc);
        form->Timer8ShortcutStopTimer();
        ShortcutUp(kEsc);
        EXPECT_EQ(LastLine(), QStringLiteral("Prüfung beendet. 0 von 1 richtig. 0 Punkte."));
    }
}

TEST_F(LearningModesTest, MenuShortcutActsOnlyWhenItsItemIsEnabled)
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
