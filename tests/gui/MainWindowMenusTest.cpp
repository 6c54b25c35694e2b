// The main menu, its shortcut keys, the data-file submenus and the log's
// context menu, on the real window under Xvfb with openbox.

#include "../unit/TempProgramFolder.h"
#include "MainWindowFixture.h"
#include "UrlRecorder.h"
#include "app/HelpMenu.h"
#include "app/LogView.h"
#include "data/KeyText.h"
#include "data/ListName.h"
#include "data/TextFile.h"
#include "settings/BackFontDlgC.h"

#include <QAccessible>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTimer>

namespace {

// Reads a file from the source tree's Daten folder as UTF-8. TASTAVOX_SOURCE_DIR is joined to
// "/Daten/" as one string literal. A file that cannot be opened gives an empty QString, so a test
// that writes the result into its program folder gets an empty file instead of failing here.
QString ShippedData(const char *name)
{
    QFile file(QStringLiteral(TASTAVOX_SOURCE_DIR "/Daten/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A shipped file without its own name line.
QString ShippedWithoutName(const char *name)
{
    // Splits only on '\n', so a "\r" before it stays on its line, and join puts back exactly what
    // was split.
    QStringList lines = ShippedData(name).split(u'\n');
    // Drops every line that contains "; Name=" anywhere, not only at its start. Callers can then
    // put their own name line in front, or none, and it will be the only one.
    lines.removeIf([](const QString &line) { return line.contains(QStringLiteral("; Name=")); });
    return lines.join(u'\n');
}

// The captions without the shortcut key a tab may add.
QStringList Captions(const QMenu *menu)
{
    // Each action's text is cut at its first tab. For example "Tasten &erforschen\t" followed by
    // the key text becomes "Tasten &erforschen". Text without a tab is kept whole, and separators
    // give their empty text.
    QStringList captions;
    for (const QAction *item : menu->actions())
        captions << item->text().section(u'\t', 0, 0);
    return captions;
}

QStringList Checked(const QMenu *menu)
{
    // Compares full texts, tab part included. In the data-file submenus this is the "&N name"
    // caption.
    QStringList checked;
    for (const QAction *item : menu->actions())
        if (item->isChecked())
            checked << item->text();
    return checked;
}

// Looks for an exact text match, so the ampersands in a caption must be written as the menu holds
// them, e.g. "&3 Kurz && knapp". A miss records a non-fatal failure and gives nullptr.
QAction *Item(const QMenu *menu, const QString &caption)
{
    for (QAction *item : menu->actions())
        if (item->text() == caption)
            return item;
    ADD_FAILURE() << "no item " << caption.toStdString();
    return nullptr;
}

// ---- the menu as the user finds it ----

struct MenuCaptions {
    // objectName of the QMenu, looked up with findChild.
    const char *menu;
    // Expected captions in menu order, with their accelerator ampersands and without tab parts.
    QStringList captions;
};

// Checks the whole menu bar as shipped: the top-level captions, each submenu's items in order,
// each item's shortcut text, its "Tag" property, and the QShortcut object that goes with it.
TEST_F(MainWindowFixture, MenusCarryTheirCaptionsAcceleratorsAndShortcutKeys)
{
    Start();
    QStringList bar;
    for (const QAction *menu : form->menuBar()->actions())
        bar << menu->text();
    EXPECT_EQ(bar, (QStringList{QStringLiteral("&Datei"), QStringLiteral("A&ktionen"), QStringLiteral("&Ansicht"),
                                QStringLiteral("&Einstellungen"), QStringLiteral("&Hilfe")}));

    // The lists must match item for item, so a new, removed or reordered item in any of these
    // menus fails the test.
    const MenuCaptions menus[] = {
        {"MenuDatei", {QStringLiteral("&Beenden")}},
        {"MenuAkt",
         {QStringLiteral("Tasten &erforschen"), QStringLiteral("Tasten &prüfen"),
          QStringLiteral("Shortcuts e&rforschen"), QStringLiteral("Shortc&uts prüfen"), QStringLiteral("&Stoppen")}},
        {"MenuAns", {QStringLiteral("&Schrifteinstellungen...")}},
        {"MenuEinst",
         {QStringLiteral("&Stimme, Lautstärke und Geschwindigkeit..."), QStringLiteral("Tasten-&Prüfung..."),
          QStringLiteral("S&hortcut-Prüfung..."), QStringLiteral("&Tastenbeschreibungsdatei auswählen"),
          QStringLiteral("Shortcut&datei auswählen"), QStringLiteral("Sounds &wiedergeben")}},
        {"MenuHilfe",
         {QStringLiteral("&Hilfe..."), QStringLiteral("&Kurztasten..."), QStringLiteral("&Änderungen..."),
          QStringLiteral("&Mail an den Programmierer..."), QStringLiteral("Home&page..."),
          QStringLiteral("&Spenden..."), QStringLiteral("&Aktualisierung..."), QStringLiteral("&Info")}},
    };
    for (const MenuCaptions &m : menus) {
        const auto *menu = form->findChild<QMenu *>(QString::fromLatin1(m.menu));
        ASSERT_NE(menu, nullptr) << m.menu;
        EXPECT_EQ(Captions(menu), m.captions) << m.menu;
    }

    // Each row gives an item, the key its caption shows after the tab, and the integer its "Tag"
    // property must hold. An empty QKeySequence means the caption has no tab part and no QShortcut
    // is expected.
    const struct {
        QAction *item;
        QKeySequence key;
        int tag;
    } keys[] = {
        {MenuDateiBeenden(), QKeySequence(Qt::ALT | Qt::Key_F4), 4},
        {MenuAktErforschung(), QKeySequence(Qt::CTRL | Qt::Key_E), 1},
        {MenuAktPruefung(), QKeySequence(Qt::CTRL | Qt::Key_P), 2},
        {MenuAktShortcutErforschung(), QKeySequence(Qt::CTRL | Qt::Key_R), 1},
        {MenuAktShortcutPruefung(), QKeySequence(Qt::CTRL | Qt::Key_U), 2},
        {MenuAktStoppen(), QKeySequence(), 3},
        {MenuHilfeHilfe(), QKeySequence(Qt::Key_F1), 0},
        {MenuEinstStimme(), QKeySequence(), 0},
    };
    for (const auto &k : keys) {
        // section(u'\t', 1) takes everything after the first tab. It is empty when there is no
        // tab, which matches QKeySequence().toString() for Stoppen and Stimme.
        const QString shortcut = k.item->text().section(u'\t', 1);
        EXPECT_EQ(shortcut, k.key.toString(QKeySequence::NativeText)) << k.item->objectName().toStdString();
        EXPECT_EQ(k.item->property("Tag").toInt(), k.tag) << k.item->objectName().toStdString();
        if (!k.key.isEmpty()) {
            // The key is a separate QShortcut on the window, named after its item's objectName
            // with "Taste" added. It is checked only where a key is expected.
            const auto *key = form->findChild<QShortcut *>(k.item->objectName() + QStringLiteral("Taste"));
            ASSERT_NE(key, nullptr) << k.item->objectName().toStdString();
            EXPECT_EQ(key->key(), k.key);
        }
    }
    // Only checkability is checked here. Whether the item starts checked is covered in
    // SoundsItemTogglesAndSaves.
    EXPECT_TRUE(MenuEinstSounds()->isCheckable());
    EXPECT_EQ(Captions(PopupMenu1()), QStringList{QStringLiteral("Alles &kopieren")});
}

TEST_F(MainWindowFixture, ItemsThatWouldDoNothingAreHidden)
{
    // Visibility in the bar needs both checks: the menu's action must be among the bar's actions,
    // and it must not be hidden.
    Start();
    // Every dialog exists now. The help menu's items work or are hidden;
    // this build of the tests knows no maker's addresses and no update
    // program.
    const auto visibleInBar = [this](const QMenu *menu) {
        return form->menuBar()->actions().contains(menu->menuAction()) && menu->menuAction()->isVisible();
    };
    EXPECT_TRUE(visibleInBar(MenuHilfe()));
    EXPECT_TRUE(visibleInBar(MenuAkt()));
    EXPECT_TRUE(visibleInBar(MenuAns())) << "the font dialog exists";
    EXPECT_TRUE(visibleInBar(MenuEinst()));
    ShowMenu(MenuAns());
    EXPECT_TRUE(MenuAnsSchriftart()->isVisible());
    EXPECT_TRUE(MenuAnsSchriftart()->isEnabled());
    ShowMenu(MenuEinst());
    for (QAction *item : {MenuEinstStimme(), MenuEinstPruefOpt(), MenuEinstShortcutOpt(), MenuEinstSounds()})
        EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
    // The default-constructed TMakerAddresses is in force only while the help menu's opening
    // handler runs. nullopt afterwards hands the choice back, so later tests are not affected.
    THelpMenu::SetMakerAddressesForTests(TMakerAddresses{});
    ShowMenu(MenuHilfe());
    THelpMenu::SetMakerAddressesForTests(std::nullopt);
    for (const char *hidden : {"MenuHilfeMail", "MenuHilfeHomepage", "MenuHilfeSpenden", "MenuHilfeUpdate"})
        EXPECT_FALSE(Find<QAction>(hidden)->isVisible()) << hidden;
    for (QAction *item : {MenuHilfeHilfe(), MenuHilfeKurztasten(), MenuHilfeHistory(), MenuHilfeInfo()})
        EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
    // The program folder of these tests holds no help file: F1 opens nothing.
    Activate();
    // Set up just before F1, so it can only catch what F1 asks to open. With no help file, opened
    // must stay empty and no modal dialog may appear.
    UrlRecorder opened({QStringLiteral("file")});
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(opened.urls, QList<QUrl>());
}

// Starting a mode disables most items. This lets the test check that disabled and hidden items
// still reach the accessibility tree, one child per QAction.
TEST_F(MainWindowFixture, ScreenReadersFindEveryItemAlsoWhenDisabled)
{
    Start();
    Click(Btn1Erforschung()); // a mode runs: most items are off
    ASSERT_EQ(form->Modus(), mErforschung);
    for (QMenu *menu : {MenuAkt(), MenuEinst()}) {
        // Read while the menu is open, as a screen reader does.
        OpenMenu(menu);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(accessible, nullptr);
        // Every item, disabled or not; a hidden one says so.
        const QList<QAction *> items = menu->actions();
        // Hidden items count as children too. So a screen reader's item count equals
        // menu->actions().size(), not the number of items shown.
        ASSERT_EQ(accessible->childCount(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            QAccessibleInterface *child = accessible->child(i);
            SCOPED_TRACE(items[i]->text().toStdString());
            EXPECT_EQ(child->state().invisible, !items[i]->isVisible());
            if (!items[i]->isVisible())
                continue;
            // The accessible name is the caption without its accelerator ampersand. For example
            // "Tasten &prüfen" is read as "Tasten prüfen".
            EXPECT_EQ(child->text(QAccessible::Name), QString(items[i]->text()).remove(u'&'));
            EXPECT_EQ(child->state().disabled, !items[i]->isEnabled());
        }
        // Closed before the next menu opens, so only one popup is open at a time.
        menu->hide();
    }
    EXPECT_FALSE(MenuAktErforschung()->isEnabled());
    Click(Btn3Stoppen());
    EXPECT_EQ(form->Modus(), mStop);
}

// In the stopped state Stoppen is disabled. The loop presses Down once per item, which is enough
// to pass every position, and records the active action after each press. The test demands that
// the disabled Stoppen is among them, so arrow keys must land on disabled items.
TEST_F(MainWindowFixture, ArrowKeysStopOnDisabledItems)
{
    Start();
    Activate();
    // In the stopped state "&Stoppen" is the last item and disabled.
    OpenMenu(MenuAkt());
    QList<QAction *> visited;
    for (int i = 0; i < MenuAkt()->actions().size(); ++i) {
        QTest::keyClick(MenuAkt(), Qt::Key_Down);
        visited << MenuAkt()->activeAction();
    }
    MenuAkt()->hide();
    EXPECT_FALSE(MenuAktStoppen()->isEnabled());
    EXPECT_TRUE(visited.contains(MenuAktStoppen()));
}

// ---- enabled states and shortcut keys ----

struct ModeCase {
    // Used only for printing and for the test's name suffix.
    const char *name;
    TModus modus;
};

// gtest calls this to print a parameter, so failure messages show the short name instead of the
// struct's bytes.
void PrintTo(const ModeCase &c, std::ostream *out)
{
    *out << c.name;
}

class MenuStateTest : public MainWindowFixture, public ::testing::WithParamInterface<ModeCase> {};

// Runs once per mode. The matching start button puts the window into that mode. Then every start
// item and both option items must be enabled exactly when stopped, and Stoppen exactly when not.
TEST_P(MenuStateTest, ItemsFollowTheMode)
{
    Start();
    const TModus modus = GetParam().modus;
    switch (modus) {
    case mErforschung:
        Click(Btn1Erforschung());
        break;
    case mPruefung:
        Click(Btn2Pruefung());
        break;
    case mShortcutErforschung:
        Click(Btn5ShortcutErforschung());
        break;
    case mShortcutPruefung:
        Click(Btn6ShortcutPruefung());
        break;
    // mStop is the state after Start, so no button is clicked.
    case mStop:
        break;
    }
    ASSERT_EQ(form->Modus(), modus);
    const bool stopped = modus == mStop;
    // The opening handlers run as the menus really open.
    for (QMenu *menu : {MenuAkt(), MenuEinst()})
        ShowMenu(menu);
    for (QAction *start :
         {MenuAktErforschung(), MenuAktPruefung(), MenuAktShortcutErforschung(), MenuAktShortcutPruefung()})
        EXPECT_EQ(start->isEnabled(), stopped) << start->objectName().toStdString();
    EXPECT_EQ(MenuAktStoppen()->isEnabled(), !stopped);
    EXPECT_EQ(MenuEinstPruefOpt()->isEnabled(), stopped);
    EXPECT_EQ(MenuEinstShortcutOpt()->isEnabled(), stopped);
    // The data-file submenus are checked through their menuAction, because that is what the parent
    // menu enables or disables.
    EXPECT_EQ(MenuEinstDateien()->menuAction()->isEnabled(), stopped);
    EXPECT_EQ(MenuEinstShortcutDateien()->menuAction()->isEnabled(), stopped);
    EXPECT_TRUE(MenuEinstSounds()->isEnabled());
    EXPECT_TRUE(MenuAnsSchriftart()->isEnabled());
    if (!stopped)
        Click(Btn3Stoppen());
    EXPECT_EQ(form->Modus(), mStop);
}

// The name generator turns each ModeCase's name into the test name's suffix. The names must
// therefore be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Modes, MenuStateTest,
                         ::testing::Values(ModeCase{"Stop", mStop}, ModeCase{"Erforschung", mErforschung},
                                           ModeCase{"Pruefung", mPruefung},
                                           ModeCase{"ShortcutErforschung", mShortcutErforschung},
                                           ModeCase{"ShortcutPruefung", mShortcutPruefung}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ShortcutKeyCase {
    const char *name;
    Qt::Key key;
    // The mode the Ctrl key must start when it is allowed to act.
    TModus starts;
};

void PrintTo(const ShortcutKeyCase &c, std::ostream *out)
{
    *out << c.name;
}

class ShortcutKeyTest : public MainWindowFixture, public ::testing::WithParamInterface<ShortcutKeyCase> {
protected:
    QPushButton *Button() const
    {
        // Maps the mode to its start button. Every value other than the first three, including
        // mShortcutPruefung, falls to Btn6ShortcutPruefung.
        switch (GetParam().starts) {
        case mErforschung:
            return Btn1Erforschung();
        case mPruefung:
            return Btn2Pruefung();
        case mShortcutErforschung:
            return Btn5ShortcutErforschung();
        default:
            return Btn6ShortcutPruefung();
        }
    }
    // Sends Ctrl plus the case's key to the window itself, not to an open menu, so the QShortcut
    // path is the one tested.
    void Press() { QTest::keyClick(form.get(), GetParam().key, Qt::ControlModifier); }
};

// Opening the menu leaves item states that go stale once the start button changes. The two halves
// make the states disagree both ways. In each, the key must follow the button's current state, as
// the opening handler judges it, and not the item's state left by the last opening.
TEST_P(ShortcutKeyTest, ActsOnlyWhenItsItemIsEnabledAfterTheOpeningHandler)
{
    Start();
    Activate();
    // The item is still enabled from the last opening, the button no longer.
    ShowMenu(MenuAkt());
    Button()->setEnabled(false);
    Press();
    EXPECT_EQ(form->Modus(), mStop);

    // The item is still disabled from the last opening, the button enabled again.
    ShowMenu(MenuAkt());
    Button()->setEnabled(true);
    QAction *item = nullptr;
    // The item is found by the tab and native key text that end its caption, e.g. the Ctrl+E text
    // for Key_E. If several match, the last one wins.
    for (QAction *a : MenuAkt()->actions())
        if (a->text().endsWith(u'\t' + QKeySequence(Qt::CTRL | GetParam().key).toString(QKeySequence::NativeText)))
            item = a;
    ASSERT_NE(item, nullptr);
    // Confirms the stale disabled state, so the start counted below comes from the key re-running
    // the opening handler.
    ASSERT_FALSE(item->isEnabled());
    QSignalSpy triggered(item, &QAction::triggered);
    Press();
    EXPECT_EQ(form->Modus(), GetParam().starts);
    // Exactly one triggered signal: the key acts through the item, once, and does not also start
    // the mode by another route.
    EXPECT_EQ(triggered.count(), 1);
    Click(Btn3Stoppen());
    EXPECT_EQ(form->Modus(), mStop);
}

INSTANTIATE_TEST_SUITE_P(Keys, ShortcutKeyTest,
                         ::testing::Values(ShortcutKeyCase{"CtrlE", Qt::Key_E, mErforschung},
                                           ShortcutKeyCase{"CtrlP", Qt::Key_P, mPruefung},
                                           ShortcutKeyCase{"CtrlR", Qt::Key_R, mShortcutErforschung},
                                           ShortcutKeyCase{"CtrlU", Qt::Key_U, mShortcutPruefung}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindowFixture, F1RunsTheHelpMenusOpeningHandlerFirst)
{
    // A temporary program folder with the shipped data, so the window starts without error boxes.
    // It holds no help file yet.
    TempProgramFolder program;
    program.Write(QStringLiteral("KeyNames.txt"), ShippedData("KeyNames.txt"));
    program.Write(QStringLiteral("KeyText.txt"), ShippedData("KeyText.txt"));
    program.Write(QStringLiteral("Shortcuts.txt"), ShippedData("Shortcuts.txt"));
    Start();
    Activate();
    QSignalSpy help(MenuHilfeHilfe(), &QAction::triggered);
    // Found enabled at the last opening, but the help file is not there.
    MenuHilfeHilfe()->setEnabled(true);
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_FALSE(MenuHilfeHilfe()->isEnabled());
    EXPECT_EQ(help.count(), 0);

    // An empty "Tastavox-Hilfe.txt" in the program folder is enough to make the help item work.
    // The test expects only its presence to matter.
    QFile helpFile(QDir(program.Path()).filePath(QStringLiteral("Tastavox-Hilfe.txt")));
    ASSERT_TRUE(helpFile.open(QIODevice::WriteOnly));
    helpFile.close();
    UrlRecorder opened({QStringLiteral("file")});
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_TRUE(MenuHilfeHilfe()->isEnabled());
    EXPECT_EQ(help.count(), 1);
    // The file URL of exactly that path must be the only URL handed out.
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(helpFile.fileName())});
}

TEST_F(MainWindowFixture, HelpItemsFollowTheirFiles)
{
    TempProgramFolder program;
    // The data, so that the window starts without error boxes.
    program.Write(QStringLiteral("KeyNames.txt"), ShippedData("KeyNames.txt"));
    program.Write(QStringLiteral("KeyText.txt"), ShippedData("KeyText.txt"));
    program.Write(QStringLiteral("Shortcuts.txt"), ShippedData("Shortcuts.txt"));
    // Empty files are created, so only their existence counts. The QFile closes each one as it
    // goes out of scope at the end of its turn.
    for (const char *name : {"History.txt", "Kurztasten.txt"}) {
        QFile file(QDir(program.Path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Start();
    ShowMenu(MenuHilfe());
    EXPECT_TRUE(MenuHilfeHistory()->isEnabled());
    EXPECT_TRUE(MenuHilfeKurztasten()->isEnabled());
    // There is no help file in this folder, so Hilfe is off while its two neighbours are on.
    EXPECT_FALSE(MenuHilfeHilfe()->isEnabled());
    EXPECT_FALSE(MenuHilfeUpdate()->isVisible());
    EXPECT_TRUE(MenuHilfeInfo()->isEnabled());
}

TEST_F(MainWindowFixture, SoundsItemTogglesAndSaves)
{
    // Sounds starts checked. Each trigger flips Einstellungen.SoundS and stores it under
    // "SoundEin" as 1 or 0 right away, without a separate save step.
    Start();
    ShowMenu(MenuEinst());
    ASSERT_TRUE(MenuEinstSounds()->isChecked());
    MenuEinstSounds()->trigger();
    EXPECT_FALSE(Einstellungen.SoundS);
    EXPECT_EQ(StoredInteger(QStringLiteral("SoundEin")), 0);
    MenuEinstSounds()->trigger();
    EXPECT_TRUE(Einstellungen.SoundS);
    EXPECT_EQ(StoredInteger(QStringLiteral("SoundEin")), 1);
}

// Unsaid, a failed save would only show at the next start, with the old
// settings back: the log says it while the window is open, a box at the end.
TEST_F(MainWindowFixture, ASaveThatFailsIsSaid)
{
    Start();
    // A file where the settings folder belongs: nothing can be saved there.
    const QString folder = QDir(FConfig.path()).filePath(QStringLiteral("Tastavox"));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The notice names the conf file in native separators. The same text must first reach the log
    // and then, on closing, one message box.
    const QString notice = QStringLiteral("Die Einstellungen konnten nicht gespeichert werden: ") +
                           QDir::toNativeSeparators(folder + QStringLiteral("/Tastavox.conf"));

    ShowMenu(MenuEinst());
    MenuEinstSounds()->trigger();
    EXPECT_TRUE(LogText().contains(notice)) << LogText().toStdString();
    // No box while the window is open: the failed save is only logged then.
    EXPECT_TRUE(boxes.IsEmpty());

    form->close();
    // On close the same notice shows once in a box, and the window still closes.
    EXPECT_EQ(boxes.Texts(), QStringList{notice});
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowFixture, FontItemGivesTheFocusBack)
{
    Start();
    Activate();
    Btn2Pruefung()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Btn2Pruefung());
    // Chosen by its accelerator from the open menu; the dialog it opens is
    // cancelled as soon as it is there.
    OpenMenu(MenuAns());
    QSignalSpy chosen(MenuAnsSchriftart(), &QAction::triggered);
    bool dialogSeen = false;
    // The dialog opened by the key blocks inside keyClick, so a timer polls every 10 ms for a
    // modal TBackFontDlg and rejects it. The test only gets past keyClick once the dialog is gone.
    QTimer cancel;
    cancel.setInterval(10);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<TBackFontDlg *>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            dialog->reject();
        }
    });
    cancel.start();
    // S is the accelerator of "&Schrifteinstellungen...", so the item is chosen from the open menu
    // as a user would choose it.
    QTest::keyClick(MenuAns(), Qt::Key_S);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogSeen && !QApplication::activeModalWidget(); }));
    cancel.stop();
    EXPECT_EQ(chosen.count(), 1);
    // Focus is checked only after the menu has closed, because focus goes back once the menu is
    // gone. It must land on Btn2Pruefung, which held it before the menu opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !MenuAns()->isVisible(); }));
    // Back where the user was when the menu closed.
    EXPECT_EQ(QApplication::focusWidget(), Btn2Pruefung());
}

// ---- data-file menus ----

class DataFileMenuTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // The base setup runs first, then a temporary program folder is filled with the shipped
        // key names, key texts and shortcuts.
        MainWindowFixture::SetUp();
        program = std::make_unique<TempProgramFolder>();
        program->Write(QStringLiteral("KeyNames.txt"), ShippedData("KeyNames.txt"));
        program->Write(QStringLiteral("KeyText.txt"), ShippedData("KeyText.txt"));
        program->Write(QStringLiteral("Shortcuts.txt"), ShippedData("Shortcuts.txt"));
    }
    void TearDown() override
    {
        // The fixture's teardown runs before the temporary program folder is dropped.
        MainWindowFixture::TearDown();
        program.reset();
    }
    void WriteNumberedFiles()
    {
        // Each numbered file gets the shipped entries without their name line, so only the name
        // line written here decides its caption.
        const QString keyText = ShippedWithoutName("KeyText.txt");
        // Leading blanks and a tab before "; Name=", and blanks around the name, are trimmed. The
        // & must appear doubled as "&3 Kurz && knapp" so Qt shows it literally instead of taking
        // it as an accelerator.
        program->Write(QStringLiteral("KeyText3.txt"), QStringLiteral("  \t; Name=  Kurz & knapp  \n") + keyText);
        program->Write(QStringLiteral("KeyText5.txt"), keyText);
        // Not a name line (two blanks), and no entry at all: cannot be loaded.
        program->Write(QStringLiteral("KeyText7.txt"), QStringLiteral(";  Name=Zwei Blanks\n; nur Kommentar\n"));
        // Only the first name line counts, so this list is captioned "Zweite Liste".
        program->Write(QStringLiteral("Shortcuts2.txt"), QStringLiteral("; Name=Zweite Liste\n; Name=Nicht diese\n") +
                                                             ShippedWithoutName("Shortcuts.txt"));
        program->Write(QStringLiteral("Shortcuts4.txt"),
                       QStringLiteral("; name=klein\n_STRG_+_C_ = Kopieren\nkein Gleichheitszeichen\n"));
    }
    std::unique_ptr<TempProgramFolder> program;
};

TEST_F(DataFileMenuTest, OnlyTheStandardFiles)
{
    Start();
    // With only unnumbered files, each submenu has just the "&0 Standarddatei" item, and it is
    // checked.
    EXPECT_EQ(Captions(MenuEinstDateien()), QStringList{QStringLiteral("&0 Standarddatei")});
    EXPECT_EQ(Checked(MenuEinstDateien()), QStringList{QStringLiteral("&0 Standarddatei")});
    EXPECT_EQ(Captions(MenuEinstShortcutDateien()), QStringList{QStringLiteral("&0 Standarddatei")});
    EXPECT_EQ(Checked(MenuEinstShortcutDateien()), QStringList{QStringLiteral("&0 Standarddatei")});
    EXPECT_TRUE(MenuEinstDateien()->menuAction()->isEnabled());
}

TEST_F(DataFileMenuTest, NumberedFilesAreListedByTheirListNames)
{
    WriteNumberedFiles();
    Start();
    // Items are ordered by file number. A file without a usable name line is listed by its file
    // name, even when it cannot be loaded, as with KeyText7.
    EXPECT_EQ(Captions(MenuEinstDateien()),
              (QStringList{QStringLiteral("&0 Standarddatei"), QStringLiteral("&3 Kurz && knapp"),
                           QStringLiteral("&5 KeyText5.txt"), QStringLiteral("&7 KeyText7.txt")}));
    EXPECT_EQ(Captions(MenuEinstShortcutDateien()),
              (QStringList{QStringLiteral("&0 Standarddatei"), QStringLiteral("&2 Zweite Liste"),
                           QStringLiteral("&4 Shortcuts4.txt")}));
    for (QMenu *menu : {MenuEinstDateien(), MenuEinstShortcutDateien()}) {
        for (int i = 0; i < menu->actions().size(); ++i) {
            QAction *item = menu->actions()[i];
            EXPECT_TRUE(item->isCheckable());
            // The Tag must equal the file number after the ampersand. mid(1, 1) reads one
            // character, e.g. "&5 KeyText5.txt" gives 5, so this check covers the single-digit
            // numbers used here.
            EXPECT_EQ(item->property("Tag").toInt(), item->text().mid(1, 1).toInt());
        }
    }
}

TEST_F(DataFileMenuTest, ChoosingADescriptionFileLoadsMarksAndSavesIt)
{
    WriteNumberedFiles();
    Start();
    Activate();
    // By its accelerator, as the user chooses it.
    OpenMenu(MenuEinstDateien());
    // Key 3 is the accelerator of "&3 Kurz && knapp" in the open submenu.
    QTest::keyClick(MenuEinstDateien(), Qt::Key_3);
    EXPECT_EQ(Einstellungen.Tastenbeschreibung, 3);
    EXPECT_EQ(StoredInteger(QStringLiteral("Tastenbeschreibung")), 3);
    EXPECT_EQ(Checked(MenuEinstDateien()), QStringList{QStringLiteral("&3 Kurz && knapp")});

    // A file that cannot be loaded changes nothing and says nothing.
    Item(MenuEinstDateien(), QStringLiteral("&7 KeyText7.txt"))->trigger();
    EXPECT_EQ(Checked(MenuEinstDateien()), QStringList{QStringLiteral("&3 Kurz && knapp")});
    EXPECT_EQ(StoredInteger(QStringLiteral("Tastenbeschreibung")), 3);
    EXPECT_TRUE(boxes.IsEmpty()) << boxes.Texts().join(u'|').toStdString();

    // The one in use, chosen again, is loaded again and stays marked.
    Store({{QStringLiteral("Tastenbeschreibung"), 0}});
    Item(MenuEinstDateien(), QStringLiteral("&3 Kurz && knapp"))->trigger();
    EXPECT_EQ(Checked(MenuEinstDateien()), QStringList{QStringLiteral("&3 Kurz && knapp")});
    EXPECT_EQ(StoredInteger(QStringLiteral("Tastenbeschreibung")), 3);
}

TEST_F(DataFileMenuTest, ChoosingAShortcutListLoadsAnnouncesAndSavesIt)
{
    WriteNumberedFiles();
    Start();
    // Disabled by hand. A successful load must enable both shortcut buttons again.
    Btn5ShortcutErforschung()->setEnabled(false);
    Item(MenuEinstShortcutDateien(), QStringLiteral("&2 Zweite Liste"))->trigger();
    EXPECT_EQ(StoredInteger(QStringLiteral("ShortcutListe")), 2);
    EXPECT_EQ(LastLogLine(), QStringLiteral("Shortcutdatei geladen: Zweite Liste"));
    EXPECT_EQ(Checked(MenuEinstShortcutDateien()), QStringList{QStringLiteral("&2 Zweite Liste")});
    EXPECT_TRUE(Btn5ShortcutErforschung()->isEnabled());
    EXPECT_TRUE(Btn6ShortcutPruefung()->isEnabled());
    EXPECT_TRUE(boxes.IsEmpty()) << boxes.Texts().join(u'|').toStdString();

    // Chosen again: loaded, saved and announced again.
    const int lines = RichEdit1()->AllText().split(u'\n').size();
    Item(MenuEinstShortcutDateien(), QStringLiteral("&2 Zweite Liste"))->trigger();
    EXPECT_EQ(RichEdit1()->AllText().split(u'\n').size(), lines + 1);
    EXPECT_EQ(LastLogLine(), QStringLiteral("Shortcutdatei geladen: Zweite Liste"));
    EXPECT_EQ(Checked(MenuEinstShortcutDateien()), QStringList{QStringLiteral("&2 Zweite Liste")});
}

TEST_F(DataFileMenuTest, FaultyShortcutListShowsItsErrorAndKeepsTheOldOne)
{
    WriteNumberedFiles();
    Start();
    Item(MenuEinstShortcutDateien(), QStringLiteral("&2 Zweite Liste"))->trigger();
    const QString log = LogText();
    // 7 is a value no choice below writes. If it is still there afterwards, the faulty list saved
    // nothing.
    Store({{QStringLiteral("ShortcutListe"), 7}});

    Item(MenuEinstShortcutDateien(), QStringLiteral("&4 Shortcuts4.txt"))->trigger();
    const QStringList error{QStringLiteral("Fehler in Zeile 3: Gleichheitszeichen fehlt.")};
    EXPECT_EQ(boxes.Texts(), error);
    // The error goes to both the box text and its description, and the log is left unchanged.
    EXPECT_EQ(boxes.Descriptions(), error);
    EXPECT_EQ(Checked(MenuEinstShortcutDateien()), QStringList{QStringLiteral("&2 Zweite Liste")});
    EXPECT_EQ(LogText(), log);
    EXPECT_EQ(StoredInteger(QStringLiteral("ShortcutListe")), 7); // nothing saved

    // The whole second list is still the one in use: it knows Ctrl+V, which
    // the faulty one, read up to its error, would not.
    Click(Btn5ShortcutErforschung());
    ASSERT_EQ(form->Modus(), mShortcutErforschung);
    // The first two reports have no LLKHF_UP flag and the last two have it, in reverse order. This
    // forms one key combination, which the log must name from the second list's entry for Ctrl+V.
    for (const TKeyStruct &key : {TKeyStruct{0xA2, 0x1D, 0}, TKeyStruct{0x56, 0x2F, 0}})
        form->Modes().CapturedKey(key, false, false, false);
    for (const TKeyStruct &key : {TKeyStruct{0x56, 0x2F, LLKHF_UP}, TKeyStruct{0xA2, 0x1D, LLKHF_UP}})
        form->Modes().CapturedKey(key, true, false, false);
    EXPECT_EQ(LastLogLine(), QStringLiteral("Steuerung links plus V - Einfügen"));
    Click(Btn3Stoppen());
    // Running the mode adds no further box. Only the one error from the faulty file remains.
    EXPECT_EQ(boxes.Texts(), error);
}

TEST_F(DataFileMenuTest, ChoicesAreThereAfterARestart)
{
    WriteNumberedFiles();
    Start();
    Item(MenuEinstDateien(), QStringLiteral("&5 KeyText5.txt"))->trigger();
    Item(MenuEinstShortcutDateien(), QStringLiteral("&2 Zweite Liste"))->trigger();
    // Destroying the window ends the first run. The stored integers must already hold the choices
    // at that point, and the next Start must load and mark them.
    form.reset();
    EXPECT_EQ(StoredInteger(QStringLiteral("Tastenbeschreibung")), 5);
    EXPECT_EQ(StoredInteger(QStringLiteral("ShortcutListe")), 2);
    Start();
    // The marks show the files the new run loaded.
    EXPECT_EQ(Checked(MenuEinstDateien()), QStringList{QStringLiteral("&5 KeyText5.txt")});
    EXPECT_EQ(Checked(MenuEinstShortcutDateien()), QStringList{QStringLiteral("&2 Zweite Liste")});
}

TEST_F(DataFileMenuTest, ChoicesHaveNoEffectWhileAModeRuns)
{
    WriteNumberedFiles();
    // Both settings start at the standard file, so any change made while the mode runs would show
    // in the stored values.
    Store({{QStringLiteral("Tastenbeschreibung"), 0}, {QStringLiteral("ShortcutListe"), 0}});
    Start();
    Click(Btn1Erforschung());
    ASSERT_EQ(form->Modus(), mErforschung);
    EXPECT_FALSE(MenuEinstDateien()->menuAction()->isEnabled());
    EXPECT_FALSE(MenuEinstShortcutDateien()->menuAction()->isEnabled());
    const QString log = LogText();
    // trigger() still reaches the items' handlers while their submenus are disabled. The handlers
    // themselves must refuse while a mode runs, so no mark, save, log line or box may result.
    Item(MenuEinstDateien(), QStringLiteral("&3 Kurz && knapp"))->trigger();
    Item(MenuEinstShortcutDateien(), QStringLiteral("&2 Zweite Liste"))->trigger();
    Item(MenuEinstShortcutDateien(), QStringLiteral("&4 Shortcuts4.txt"))->trigger();
    EXPECT_EQ(Checked(MenuEinstDateien()), QStringList{QStringLiteral("&0 Standarddatei")});
    EXPECT_EQ(Checked(MenuEinstShortcutDateien()), QStringList{QStringLiteral("&0 Standarddatei")});
    EXPECT_EQ(StoredInteger(QStringLiteral("Tastenbeschreibung")), 0);
    EXPECT_EQ(StoredInteger(QStringLiteral("ShortcutListe")), 0);
    EXPECT_EQ(LogText(), log);
    EXPECT_TRUE(boxes.IsEmpty()) << boxes.Texts().join(u'|').toStdString();
    Click(Btn3Stoppen());
    EXPECT_TRUE(MenuEinstDateien()->menuAction()->isEnabled());
    // After stopping, the submenu is enabled again and the standard file is still the one marked.
    EXPECT_EQ(Checked(MenuEinstDateien()), QStringList{QStringLiteral("&0 Standarddatei")});
}

TEST_F(DataFileMenuTest, NoDescriptionFileLeavesItsMenuEmptyAndDisabled)
{
    // Without KeyText.txt the description submenu gets no items at all, not even the standard one.
    program->Remove(QStringLiteral("KeyText.txt"));
    Start();
    // The key modes cannot run without descriptions, and the user is told so.
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Die Tastendaten konnten nicht vollständig geladen werden.\n"
                                                        "Erforschung und Prüfung sind deshalb nicht verfügbar.")});
    EXPECT_TRUE(MenuEinstDateien()->actions().isEmpty());
    EXPECT_FALSE(MenuEinstDateien()->menuAction()->isEnabled());
    // Opening the settings menu must not enable the empty submenu. The shortcut submenu stays
    // usable because Shortcuts.txt is still there.
    ShowMenu(MenuEinst());
    EXPECT_FALSE(MenuEinstDateien()->menuAction()->isEnabled());
    EXPECT_TRUE(MenuEinstShortcutDateien()->menuAction()->isEnabled());
}

// ---- list names ----

struct ListNameCase {
    const char *name;
    QByteArray bytes;
    // ListenNameLesen is called with "Vorgabe" as the default. An empty expected value in the
    // table stands for that default.
    QString expected; // empty: the default
};

void PrintTo(const ListNameCase &c, std::ostream *out)
{
    *out << c.name;
}

class ListNameTest : public ::testing::TestWithParam<ListNameCase> {};

TEST_P(ListNameTest, FirstNameLineOrTheDefault)
{
    // Each case writes its raw bytes into a fresh temporary folder, so no encoding step in the
    // test touches them.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Liste.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().bytes);
    file.close();
    const QString expected = GetParam().expected.isEmpty() ? QStringLiteral("Vorgabe") : GetParam().expected;
    EXPECT_EQ(ListenNameLesen(path, QStringLiteral("Vorgabe")), expected);
}

QByteArray Utf16(const QString &text)
{
    // A two-byte little-endian UTF-16 byte-order mark, then text's UTF-16 code units as they lie
    // in memory, two bytes each. text.size() counts those code units.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

// The table shows the name line rules: exactly "; Name=" after optional leading whitespace, with
// the name trimmed. Only the first name line counts, even when it is empty. A byte-order mark is
// honoured, and bytes without one that are not UTF-8 are still read. Every case that breaks a rule
// yields the default.
INSTANTIATE_TEST_SUITE_P(
    Files, ListNameTest,
    ::testing::Values(ListNameCase{"Plain", "; Name=Alpha\n_A_ = A\n", QStringLiteral("Alpha")},
                      ListNameCase{"Trimmed", "  \t; Name=  Beta  \t\r\n", QStringLiteral("Beta")},
                      ListNameCase{"NotFirstLine", "_A_ = A\n; Name=Gamma\n; Name=Delta\n", QStringLiteral("Gamma")},
                      ListNameCase{"TwoBlanks", ";  Name=Epsilon\n", QString()},
                      ListNameCase{"LowerCase", "; name=Zeta\n", QString()},
                      ListNameCase{"BlankBeforeEquals", "; Name =Eta\n", QString()},
                      ListNameCase{"FirstIsEmpty", "; Name=  \n; Name=Theta\n", QString()},
                      ListNameCase{"NoNameLine", "; Kommentar\n_A_ = A\n", QString()},
                      ListNameCase{"Utf8Mark",
                                   "\xEF\xBB\xBF; Name=\xC3\x9C"
                                   "ber\n",
                                   QStringLiteral("Über")},
                      ListNameCase{"Ansi",
                                   "; Name=Gr\xFC\xDF"
                                   "e\n",
                                   QStringLiteral("Grüße")},
                      ListNameCase{"Utf16", Utf16(QStringLiteral("; Name=Sechzehn\r\n")), QStringLiteral("Sechzehn")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ListNameFile, MissingOrUnreadableGivesTheDefault)
{
    QTemporaryDir dir;
    // A missing file and a folder passed as the file both give back the default unchanged.
    EXPECT_EQ(ListenNameLesen(dir.filePath(QStringLiteral("fehlt.txt")), QStringLiteral("fehlt.txt")),
              QStringLiteral("fehlt.txt"));
    EXPECT_EQ(ListenNameLesen(dir.path(), QStringLiteral("Ordner")), QStringLiteral("Ordner"));
}

// ---- the log's context menu ----

TEST_F(MainWindowFixture, CopyAllLeavesCaretAndSelectionWhereTheyWere)
{
    Start();
    Activate();
    // Nothing to copy yet.
    ShowMenu(PopupMenu1());
    EXPECT_FALSE(Pu1AllesKopieren()->isEnabled());

    form->Modes().SetReText(QStringLiteral("Erste Zeile"));
    // The "\r" inside the second text must come out as a line break, so the clipboard holds three
    // lines joined by "\n".
    form->Modes().SetReText(QStringLiteral("Zweite Zeile\rDritte Zeile"));
    QTextCursor cursor = RichEdit1()->textCursor();
    cursor.setPosition(14);
    // Setting position 14 and then 4 with KeepAnchor selects backwards: anchor 14, caret 4.
    // Copying everything must leave both numbers as they were.
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    RichEdit1()->setTextCursor(cursor);
    // A known old clipboard text, so a copy that did nothing would show.
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));

    OpenMenu(PopupMenu1());
    ASSERT_TRUE(Pu1AllesKopieren()->isEnabled());
    QSignalSpy copied(Pu1AllesKopieren(), &QAction::triggered);
    // K is the accelerator of "Alles &kopieren". The item is chosen by the key from the open
    // context menu.
    QTest::keyClick(PopupMenu1(), Qt::Key_K);
    ASSERT_EQ(copied.count(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Erste Zeile\nZweite Zeile\nDritte Zeile"));
    EXPECT_EQ(RichEdit1()->textCursor().anchor(), 14);
    EXPECT_EQ(RichEdit1()->textCursor().position(), 4);
}

} // namespace
