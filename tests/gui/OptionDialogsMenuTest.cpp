// The test option dialogs opened from the real main window's settings menu:
// what is confirmed there reaches the settings in memory and in the store,
// what is cancelled reaches neither, and nothing opens while a mode runs.

#include "MainWindowFixture.h"
#include "settings/DigitField.h"
#include "settings/PruefOptDlgC.h"
#include "settings/ShortcutOptDlgC.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTimer>
#include <functional>

namespace {

// Adds helpers that act on a modal dialog from inside its own event loop, find its controls by
// object name and enter values by mouse and keyboard the way a user would.
class OptionDialogsMenuTest : public MainWindowFixture {
protected:
    // Triggers the item; once its dialog runs modally, `work` is done on it.
    // Returns whether the dialog was seen at all.
    template <class Dialog> bool RunDialog(QAction *item, const std::function<void(Dialog &)> &work)
    {
        // Captured by reference by the timeout lambda, which runs nested inside item->trigger();
        // it turns true only if a visible modal dialog of the requested type appeared.
        bool seen = false;
        // A repeating timer, because the dialog becomes the active modal widget only once
        // trigger() has entered its event loop; each 10 ms tick looks again.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // qobject_cast yields null when there is no modal widget or it is of another type, so
            // a disabled item or a different dialog leaves seen false.
            auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before work runs, so that no further tick fires while work clicks and types
            // inside the dialog.
            poll.stop();
            seen = true;
            EXPECT_EQ(dialog->parentWidget(), form.get()) << "owned by the main window";
            work(*dialog);
            // Closes a dialog that work left open, so that trigger() can return instead of the
            // test hanging; rejecting applies nothing.
            if (dialog->isVisible())
                dialog->reject();
        });
        poll.start();
        // The dialog's own event loop runs inside; the poll works in it.
        QTimer::singleShot(3000, &poll, [&] { poll.stop(); });
        // Runs the menu slot synchronously; when it opens the dialog modally, this returns only
        // after the dialog has closed.
        item->trigger();
        QCoreApplication::processEvents();
        return seen;
    }
    // Searches all descendants of the dialog by object name; when none matches it records a
    // non-fatal failure naming the control and returns null.
    template <class T> static T *In(QWidget &dialog, const char *name)
    {
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        if (!found)
            ADD_FAILURE() << "the dialog has no " << name;
        return found;
    }
    // On its round button: the item is much wider than its text.
    static void Choose(QRadioButton *item)
    {
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(6, item->height() / 2));
        // The checked state is confirmed at once, with the button's object name in the failure
        // message.
        EXPECT_TRUE(item->isChecked()) << item->objectName().toStdString();
    }
    // Replaces the whole text: select-all plus Backspace empties the field, then the text is typed
    // key by key so the field's own input handling sees each digit.
    static void Type(DigitField *field, const char *text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
};

// Stored flags 7 become 6 after one click on Cb1Zeichen; the expectations also show the units, a
// typed 5 being held as 5000 in memory but stored as 5.
TEST_F(OptionDialogsMenuTest, KeyTestOptionsAreStoredOnOk)
{
    // Seeded before Start, so the window loads these values and the dialog opens with them.
    Store({{QStringLiteral("KeyFlags"), 7}, {QStringLiteral("KeyTimeout"), 3}, {QStringLiteral("KeyFragen"), 10}});
    Start();
    ASSERT_TRUE(MenuEinstPruefOpt()->isEnabled());
    const bool seen = RunDialog<TPruefOptDlg>(MenuEinstPruefOpt(), [](TPruefOptDlg &dialog) {
        EXPECT_EQ(In<DigitField>(dialog, "Le1Bedenkzeit")->text(), QStringLiteral("3"));
        EXPECT_EQ(In<DigitField>(dialog, "Le2Fragen")->text(), QStringLiteral("10"));
        QTest::mouseClick(In<QCheckBox>(dialog, "Cb1Zeichen"), Qt::LeftButton);
        Type(In<DigitField>(dialog, "Le1Bedenkzeit"), "5");
        Type(In<DigitField>(dialog, "Le2Fragen"), "25");
        QTest::mouseClick(In<QPushButton>(dialog, "Btn1Ok"), Qt::LeftButton);
    });
    ASSERT_TRUE(seen) << "no key-test dialog opened";
    EXPECT_EQ(Einstellungen.KeyFlags, 6);
    EXPECT_EQ(Einstellungen.KeyTimeout, 5000);
    EXPECT_EQ(Einstellungen.KeyFragen, 25);
    EXPECT_EQ(StoredInteger(QStringLiteral("KeyFlags")), 6);
    EXPECT_EQ(StoredInteger(QStringLiteral("KeyTimeout")), 5) << "stored in seconds";
    EXPECT_EQ(StoredInteger(QStringLiteral("KeyFragen")), 25);
}

// All three values start at 0; choosing Rg1Pruefart2 is expected to give ShortcutPruefart 2, and
// 999 is expected to be kept as typed.
TEST_F(OptionDialogsMenuTest, ShortcutTestOptionsAreStoredOnOk)
{
    Store({{QStringLiteral("ShortcutPruefart"), 0},
           {QStringLiteral("ShortcutTimeout"), 0},
           {QStringLiteral("ShortcutFragen"), 0}});
    Start();
    const bool seen = RunDialog<TShortcutOptDlg>(MenuEinstShortcutOpt(), [](TShortcutOptDlg &dialog) {
        Choose(In<QRadioButton>(dialog, "Rg1Pruefart2"));
        Type(In<DigitField>(dialog, "Le1Bedenkzeit"), "7");
        Type(In<DigitField>(dialog, "Le2Fragen"), "999");
        // No OK click here: Return in the last field is expected to confirm the dialog, since the
        // values are checked as stored afterwards.
        QTest::keyClick(In<DigitField>(dialog, "Le2Fragen"), Qt::Key_Return);
    });
    ASSERT_TRUE(seen) << "no shortcut-test dialog opened";
    EXPECT_EQ(StoredInteger(QStringLiteral("ShortcutPruefart")), 2);
    EXPECT_EQ(StoredInteger(QStringLiteral("ShortcutTimeout")), 7) << "stored in seconds";
    EXPECT_EQ(StoredInteger(QStringLiteral("ShortcutFragen")), 999);
    EXPECT_EQ(Einstellungen.ShortcutPruefart, 2);
}

// One dialog is left by Escape and the other by its Abbrechen button, each after edits, and
// neither may change memory or store.
TEST_F(OptionDialogsMenuTest, CancelChangesNothing)
{
    Store({{QStringLiteral("KeyFlags"), 5},
           {QStringLiteral("KeyTimeout"), 2},
           {QStringLiteral("ShortcutPruefart"), 1},
           {QStringLiteral("ShortcutFragen"), 4}});
    Start();
    // Copied after Start, so it holds the loaded values; the whole record is compared afterwards.
    const TEinstellungen before = Einstellungen;
    EXPECT_TRUE(RunDialog<TPruefOptDlg>(MenuEinstPruefOpt(), [](TPruefOptDlg &dialog) {
        QTest::mouseClick(In<QCheckBox>(dialog, "Cb2Nummernblock"), Qt::LeftButton);
        Type(In<DigitField>(dialog, "Le1Bedenkzeit"), "9");
        QTest::keyClick(&dialog, Qt::Key_Escape);
    }));
    EXPECT_TRUE(RunDialog<TShortcutOptDlg>(MenuEinstShortcutOpt(), [](TShortcutOptDlg &dialog) {
        Choose(In<QRadioButton>(dialog, "Rg1Pruefart0"));
        Type(In<DigitField>(dialog, "Le2Fragen"), "12");
        QTest::mouseClick(In<QPushButton>(dialog, "Btn2Abbrechen"), Qt::LeftButton);
    }));
    EXPECT_EQ(Einstellungen, before);
    EXPECT_EQ(StoredInteger(QStringLiteral("KeyFlags")), 5);
    EXPECT_EQ(StoredInteger(QStringLiteral("KeyTimeout")), 2);
    EXPECT_EQ(StoredInteger(QStringLiteral("ShortcutPruefart")), 1);
    EXPECT_EQ(StoredInteger(QStringLiteral("ShortcutFragen")), 4);
}

// Btn1Erforschung starts a mode, during which both option items must be disabled.
TEST_F(OptionDialogsMenuTest, NothingOpensWhileAModeRuns)
{
    StartWithScriptedKeys();
    Activate();
    Click(Btn1Erforschung());
    ASSERT_EQ(form->Modus(), mErforschung);
    EXPECT_FALSE(MenuEinstPruefOpt()->isEnabled());
    EXPECT_FALSE(MenuEinstShortcutOpt()->isEnabled());
    // A disabled action ignores trigger(), so the poll never finds a dialog and RunDialog is
    // expected to return false.
    EXPECT_FALSE(RunDialog<TestOptionsDialog>(MenuEinstPruefOpt(), [](TestOptionsDialog &) {}));
    EXPECT_FALSE(RunDialog<TestOptionsDialog>(MenuEinstShortcutOpt(), [](TestOptionsDialog &) {}));
    // Stopping ends the mode, after which the item is enabled again.
    Click(Btn3Stoppen());
    EXPECT_TRUE(MenuEinstPruefOpt()->isEnabled());
}

} // namespace

// The QApplication is created first, because the fixtures build widgets; InitGoogleTest then
// removes its own flags from argv.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
