// The main menu, its shortcut keys, the data-file submenus and the log's
// context menu, on the real window under Xvfb with openbox.

#include "../unit/TempProgramFolder.h"
#include "MainWindowFixture.h"
#include "data/ListName.h"
#include "app/LogView.h"
#include "data/KeyText.h"
#include "data/TextFile.h"

#include <QAccessible>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTextCursor>

namespace {

QString ShippedData(const char *name)
{
    QFile file(QStringLiteral(TASTAVOX_SOURCE_DIR "/Daten/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A shipped file without its own name line.
QString ShippedWithoutName(const char *name)
{
    QStringList lines = ShippedData(name).split(u'\n');
    lines.removeIf([](const QString &line) { return line.contains(QStringLiteral("; Name=")); });
    return lines.join(u'\n');
}

// The captions without the shortcut key a tab may add.
QStringList Captions(const QMenu *menu)
{
    QStringList captions;
    for (const QAction *item : menu->actions())
        captions << item->text().section(u'\t', 0, 0);
    return captions;
}

QStringList Checked(const QMenu *menu)
{
    QStringList checked;
    for (const QAction *item : menu->actions())
        if (item->isChecked())
            checked << item->text();
    return checked;
}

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
    const char *menu;
    QStringList captions;
};

TEST_F(MainWindowFixture, MenusCarryTheirCaptionsAcceleratorsAndShortcutKeys)
{
    Start();
    QStringList bar;
    for (const QAction *menu : form->menuBar()->actions())
        bar << menu->text();
    EXPECT_EQ(bar, (QStringList{QStringLiteral("&Datei"), QStringLiteral("A&ktionen"), QStringLiteral("&Ansicht"),
                                QStringLiteral("&Einstellungen"), QStringLiteral("&Hilfe")}));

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

    const struct {
        QAction *item;
        QKeySequence key;
        int tag;
    } keys[] = {
        {form->MenuDateiBeenden, QKeySequence(Qt::ALT | Qt::Key_F4), 4},
        {form->MenuAktErforschung, QKeySequence(Qt::CTRL | Qt::Key_E), 1},
        {form->MenuAktPruefung, QKeySequence(Qt::CTRL | Qt::Key_P), 2},
        {form->MenuAktShortcutErforschung, QKeySequence(Qt::CTRL | Qt::Key_R), 1},
        {form->MenuAktShortcutPruefung, QKeySequence(Qt::CTRL | Qt::Key_U), 2},
        {form->MenuAktStoppen, QKeySequence(), 3},
        {form->MenuHilfeHilfe, QKeySequence(Qt::Key_F1), 0},
        {form->MenuEinstStimme, QKeySequence(), 0},
    };
    for (const auto &k : keys) {
        const QString shortcut = k.item->text().section(u'\t', 1);
        EXPECT_EQ(shortcut, k.key.toString(QKeySequence::NativeText)) << k.item->objectName().toStdString();
        EXPECT_EQ(k.item->property("Tag").toInt(), k.tag) << k.item->objectName().toStdString();
        if (!k.key.isEmpty()) {
            const auto *key = form->findChild<QShortcut *>(k.item->objectName() + QStringLiteral("Taste"));
            ASSERT_NE(key, nullptr) << k.item->objectName().toStdString();
            EXPECT_EQ(key->key(), k.key);
        }
    }
    EXPECT_TRUE(form->MenuEinstSounds->isCheckable());
    EXPECT_EQ(Captions(form->PopupMenu1), QStringList{QStringLiteral("Alles &kopieren")});
}

TEST_F(MainWindowFixture, ScreenReadersFindEveryItemAlsoWhenDisabled)
{
    Start();
    form->Btn1_4Clicks(1); // a mode runs: most items are off
    emit form->MenuAkt->aboutToShow();
    emit form->MenuEinst->aboutToShow();
    for (QMenu *menu : {form->MenuAkt, form->MenuEinst}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(accessible, nullptr);
        const QList<QAction *> items = menu->actions();
        ASSERT_EQ(accessible->childCount(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            QAccessibleInterface *child = accessible->child(i);
            SCOPED_TRACE(items[i]->text().toStdString());
            EXPECT_EQ(child->text(QAccessible::Name), QString(items[i]->text()).remove(u'&'));
            EXPECT_EQ(child->state().disabled, !items[i]->isEnabled());
            EXPECT_TRUE(items[i]->isVisible());
        }
    }
    EXPECT_FALSE(form->MenuAktErforschung->isEnabled());
    form->Btn1_4Clicks(3);
}

TEST_F(MainWindowFixture, ArrowKeysStopOnDisabledItems)
{
    Start();
    Activate();
    // In the stopped state "&Stoppen" is the last item and disabled.
    form->MenuAkt->popup(form->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->MenuAkt));
    QList<QAction *> visited;
    for (int i = 0; i < form->MenuAkt->actions().size(); ++i) {
        QTest::keyClick(form->MenuAkt, Qt::Key_Down);
        visited << form->MenuAkt->activeAction();
    }
    form->MenuAkt->hide();
    EXPECT_FALSE(form->MenuAktStoppen->isEnabled());
    EXPECT_TRUE(visited.contains(form->MenuAktStoppen));
}

// ---- enabled states and shortcut keys ----

struct ModeCase {
    const char *name;
    TModus modus;
};

void PrintTo(const ModeCase &c, std::ostream *out)
{
    *out << c.name;
}

class MenuStateTest : public MainWindowFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(MenuStateTest, ItemsFollowTheMode)
{
    Start();
    const TModus modus = GetParam().modus;
    switch (modus) {
    case mErforschung:
        form->Btn1_4Clicks(1);
        break;
    case mPruefung:
        form->Btn1_4Clicks(2);
        break;
    case mShortcutErforschung:
        form->MenuAktShortcutClick(1);
        break;
    case mShortcutPruefung:
        form->MenuAktShortcutClick(2);
        break;
    case mStop:
        break;
    }
    ASSERT_EQ(form->Modus(), modus);
    const bool stopped = modus == mStop;
    // The opening handlers run as the menus really open.
    for (QMenu *menu : {form->MenuAkt, form->MenuEinst}) {
        menu->popup(form->mapToGlobal(QPoint(20, 20)));
        menu->hide();
    }
    for (QAction *start : {form->MenuAktErforschung, form->MenuAktPruefung, form->MenuAktShortcutErforschung,
                           form->MenuAktShortcutPruefung})
        EXPECT_EQ(start->isEnabled(), stopped) << start->objectName().toStdString();
    EXPECT_EQ(form->MenuAktStoppen->isEnabled(), !stopped);
    EXPECT_EQ(form->MenuEinstPruefOpt->isEnabled(), stopped);
    EXPECT_EQ(form->MenuEinstShortcutOpt->isEnabled(), stopped);
    EXPECT_EQ(form->MenuEinstDateien->menuAction()->isEnabled(), stopped);
    EXPECT_EQ(form->MenuEinstShortcutDateien->menuAction()->isEnabled(), stopped);
    EXPECT_TRUE(form->MenuEinstStimme->isEnabled());
    EXPECT_TRUE(form->MenuEinstSounds->isEnabled());
    EXPECT_TRUE(form->MenuAnsSchriftart->isEnabled());
    form->Btn1_4Clicks(3);
    EXPECT_EQ(form->Modus(), mStop);
}

INSTANTIATE_TEST_SUITE_P(Modes, MenuStateTest,
                         ::testing::Values(ModeCase{"Stop", mStop}, ModeCase{"Erforschung", mErforschung},
                                           ModeCase{"Pruefung", mPruefung},
                                           ModeCase{"ShortcutErforschung", mShortcutErforschung},
                                           ModeCase{"ShortcutPruefung", mShortcutPruefung}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ShortcutKeyCase {
    const char *name;
    Qt::Key key;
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
        switch (GetParam().starts) {
        case mErforschung:
            return form->Btn1Erforschung;
        case mPruefung:
            return form->Btn2Pruefung;
        case mShortcutErforschung:
            return form->Btn5ShortcutErforschung;
        default:
            return form->Btn6ShortcutPruefung;
        }
    }
    void Press() { QTest::keyClick(form.get(), GetParam().key, Qt::ControlModifier); }
};

TEST_P(ShortcutKeyTest, ActsOnlyWhenItsItemIsEnabledAfterTheOpeningHandler)
{
    Start();
    Activate();
    // The item is still enabled from the last opening, the button no longer.
    form->MenuAktClick();
    Button()->setEnabled(false);
    Press();
    EXPECT_EQ(form->Modus(), mStop);

    // The item is still disabled from the last opening, the button enabled again.
    form->MenuAktClick();
    Button()->setEnabled(true);
    QAction *item = nullptr;
    for (QAction *a : form->MenuAkt->actions())
        if (a->text().endsWith(u'\t' + QKeySequence(Qt::CTRL | GetParam().key).toString(QKeySequence::NativeText)))
            item = a;
    ASSERT_NE(item, nullptr);
    ASSERT_FALSE(item->isEnabled());
    QSignalSpy triggered(item, &QAction::triggered);
    Press();
    EXPECT_EQ(form->Modus(), GetParam().starts);
    EXPECT_EQ(triggered.count(), 1);
    form->Btn1_4Clicks(3);
}

INSTANTIATE_TEST_SUITE_P(Keys, ShortcutKeyTest,
                         ::testing::Values(ShortcutKeyCase{"CtrlE", Qt::Key_E, mErforschung},
                                           ShortcutKeyCase{"CtrlP", Qt::Key_P, mPruefung},
                                           ShortcutKeyCase{"CtrlR", Qt::Key_R, mShortcutErforschung},
                                           ShortcutKeyCase{"CtrlU", Qt::Key_U, mShortcutPruefung}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindowFixture, F1RunsTheHelpMenusOpeningHandlerFirst)
{
    TempProgramFolder program;
    program.Write(QStringLiteral("KeyNames.txt"), ShippedData("KeyNames.txt"));
    program.Write(QStringLiteral("KeyText.txt"), ShippedData("KeyText.txt"));
    program.Write(QStringLiteral("Shortcuts.txt"), ShippedData("Shortcuts.txt"));
    Start();
    Activate();
    QSignalSpy help(form->MenuHilfeHilfe, &QAction::triggered);
    // Found enabled at the last opening, but the help file is not there.
    form->MenuHilfeHilfe->setEnabled(true);
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_FALSE(form->MenuHilfeHilfe->isEnabled());
    EXPECT_EQ(help.count(), 0);

    QFile helpFile(QDir(program.Path()).filePath(QStringLiteral("Tastavox-Hilfe.txt")));
    ASSERT_TRUE(helpFile.open(QIODevice::WriteOnly));
    helpFile.close();
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_TRUE(form->MenuHilfeHilfe->isEnabled());
    EXPECT_EQ(help.count(), 1);
}

TEST_F(MainWindowFixture, HelpItemsFollowTheirFiles)
{
    TempProgramFolder program;
    for (const char *name : {"History.txt", "Kurztasten.txt"}) {
        QFile file(QDir(program.Path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Start();
    form->MenuHilfe->popup(form->mapToGlobal(QPoint(20, 20)));
    form->MenuHilfe->hide();
    EXPECT_TRUE(form->MenuHilfeHistory->isEnabled());
    EXPECT_TRUE(form->MenuHilfeKurztasten->isEnabled());
    EXPECT_FALSE(form->MenuHilfeHilfe->isEnabled());
    EXPECT_FALSE(form->MenuHilfeUpdate->isVisible());
    EXPECT_TRUE(form->MenuHilfeInfo->isEnabled());
}

TEST_F(MainWindowFixture, SoundsItemTogglesAndSaves)
{
    Start();
    form->MenuEinst->popup(form->mapToGlobal(QPoint(20, 20)));
    form->MenuEinst->hide();
    ASSERT_TRUE(form->MenuEinstSounds->isChecked());
    form->MenuEinstSounds->trigger();
    EXPECT_FALSE(Einstellungen.SoundS);
    EXPECT_EQ(StoredInteger(QStringLiteral("SoundEin")), 0);
    form->MenuEinstSounds->trigger();
    EXPECT_TRUE(Einstellungen.SoundS);
    EXPECT_EQ(StoredInteger(QStringLiteral("SoundEin")), 1);
}

TEST_F(MainWindowFixture, FontItemGivesTheFocusBack)
{
    Start();
    Activate();
    form->Btn2Pruefung->setFocus();
    form->MenuAnsSchriftart->trigger();
    EXPECT_EQ(form->MerkActiveControl, form->Btn2Pruefung);
    EXPECT_EQ(QApplication::focusWidget(), form->Btn2Pruefung);
}

// ---- data-file menus ----

class DataFileMenuTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        program = std::make_unique<TempProgramFolder>();
        program->Write(QStringLiteral("KeyNames.txt"), ShippedData("KeyNames.txt"));
        program->Write(QStringLiteral("KeyText.txt"), ShippedData("KeyText.txt"));
        program->Write(QStringLiteral("Shortcuts.txt"), ShippedData("Shortcuts.txt"));
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        program.reset();
    }
    void WriteNumberedFiles()
    {
        const QString keyText = ShippedWithoutName("KeyText.txt");
        program->Write(QStringLiteral("KeyText3.txt"), QStringLiteral("  \t; Name=  Kurz & knapp  \n") + keyText);
        program->Write(QStringLiteral("KeyText5.txt"), keyText);
        // Not a name line (two blanks), and no entry at all: cannot be loaded.
        program->Write(QStringLiteral("KeyText7.txt"), QStringLiteral(";  Name=Zwei Blanks\n; nur Kommentar\n"));
        program->Write(QStringLiteral("Shortcuts2.txt"), QStringLiteral("; Name=Zweite Liste\n; Name=Nicht diese\n") +
                                                             ShippedWithoutName("Shortcuts.txt"));
        program->Write(QStringLiteral("Shortcuts4.txt"),
                       QStringLiteral("; name=klein\n_STRG_+_C_ = Kopieren\nkein Gleichheitszeichen\n"));
    }
    QString LastLogLine() const { return form->RichEdit1->AllText().split(u'\n').last(); }

    std::unique_ptr<TempProgramFolder> program;
};

TEST_F(DataFileMenuTest, OnlyTheStandardFiles)
{
    Start();
    EXPECT_EQ(Captions(form->MenuEinstDateien), QStringList{QStringLiteral("&0 Standarddatei")});
    EXPECT_EQ(Checked(form->MenuEinstDateien), QStringList{QStringLiteral("&0 Standarddatei")});
    EXPECT_EQ(Captions(form->MenuEinstShortcutDateien), QStringList{QStringLiteral("&0 Standarddatei")});
    EXPECT_EQ(Checked(form->MenuEinstShortcutDateien), QStringList{QStringLiteral("&0 Standarddatei")});
    EXPECT_TRUE(form->MenuEinstDateien->menuAction()->isEnabled());
}

TEST_F(DataFileMenuTest, NumberedFilesAreListedByTheirListNames)
{
    WriteNumberedFiles();
    Start();
    EXPECT_EQ(Captions(form->MenuEinstDateien),
              (QStringList{QStringLiteral("&0 Standarddatei"), QStringLiteral("&3 Kurz && knapp"),
                           QStringLiteral("&5 KeyText5.txt"), QStringLiteral("&7 KeyText7.txt")}));
    EXPECT_EQ(Captions(form->MenuEinstShortcutDateien),
              (QStringList{QStringLiteral("&0 Standarddatei"), QStringLiteral("&2 Zweite Liste"),
                           QStringLiteral("&4 Shortcuts4.txt")}));
    for (QMenu *menu : {form->MenuEinstDateien, form->MenuEinstShortcutDateien}) {
        for (int i = 0; i < menu->actions().size(); ++i) {
            QAction *item = menu->actions()[i];
            EXPECT_TRUE(item->isCheckable());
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
    form->MenuEinstDateien->popup(form->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->MenuEinstDateien));
    QTest::keyClick(form->MenuEinstDateien, Qt::Key_3);
    EXPECT_EQ(form->KeyText()->LadeNr, 3);
    EXPECT_EQ(Einstellungen.Tastenbeschreibung, 3);
    EXPECT_EQ(StoredInteger(QStringLiteral("Tastenbeschreibung")), 3);
    EXPECT_EQ(Checked(form->MenuEinstDateien), QStringList{QStringLiteral("&3 Kurz && knapp")});

    // A file that cannot be loaded changes nothing and says nothing.
    Item(form->MenuEinstDateien, QStringLiteral("&7 KeyText7.txt"))->trigger();
    EXPECT_EQ(form->KeyText()->LadeNr, 3);
    EXPECT_EQ(Checked(form->MenuEinstDateien), QStringList{QStringLiteral("&3 Kurz && knapp")});
    EXPECT_EQ(StoredInteger(QStringLiteral("Tastenbeschreibung")), 3);
    EXPECT_TRUE(errorBoxes.isEmpty());

    // The one in use, chosen again, is loaded again and stays marked.
    Store({{QStringLiteral("Tastenbeschreibung"), 0}});
    Item(form->MenuEinstDateien, QStringLiteral("&3 Kurz && knapp"))->trigger();
    EXPECT_EQ(Checked(form->MenuEinstDateien), QStringList{QStringLiteral("&3 Kurz && knapp")});
    EXPECT_EQ(StoredInteger(QStringLiteral("Tastenbeschreibung")), 3);
}

TEST_F(DataFileMenuTest, ChoosingAShortcutListLoadsAnnouncesAndSavesIt)
{
    WriteNumberedFiles();
    Start();
    form->Btn5ShortcutErforschung->setEnabled(false);
    Item(form->MenuEinstShortcutDateien, QStringLiteral("&2 Zweite Liste"))->trigger();
    EXPECT_EQ(form->Shortcuts()->LadeNr, 2);
    EXPECT_EQ(StoredInteger(QStringLiteral("ShortcutListe")), 2);
    EXPECT_EQ(LastLogLine(), QStringLiteral("Shortcutdatei geladen: Zweite Liste"));
    EXPECT_EQ(Checked(form->MenuEinstShortcutDateien), QStringList{QStringLiteral("&2 Zweite Liste")});
    EXPECT_TRUE(form->Btn5ShortcutErforschung->isEnabled());
    EXPECT_TRUE(form->Btn6ShortcutPruefung->isEnabled());
    EXPECT_TRUE(errorBoxes.isEmpty());

    // Chosen again: loaded, saved and announced again.
    const int lines = form->RichEdit1->AllText().split(u'\n').size();
    Item(form->MenuEinstShortcutDateien, QStringLiteral("&2 Zweite Liste"))->trigger();
    EXPECT_EQ(form->RichEdit1->AllText().split(u'\n').size(), lines + 1);
    EXPECT_EQ(LastLogLine(), QStringLiteral("Shortcutdatei geladen: Zweite Liste"));
    EXPECT_EQ(Checked(form->MenuEinstShortcutDateien), QStringList{QStringLiteral("&2 Zweite Liste")});
}

TEST_F(DataFileMenuTest, FaultyShortcutListShowsItsErrorAndKeepsTheOldOne)
{
    WriteNumberedFiles();
    Start();
    Item(form->MenuEinstShortcutDateien, QStringLiteral("&2 Zweite Liste"))->trigger();
    const QString log = form->RichEdit1->AllText();
    const int count = form->Shortcuts()->Count();
    Store({{QStringLiteral("ShortcutListe"), 7}});

    Item(form->MenuEinstShortcutDateien, QStringLiteral("&4 Shortcuts4.txt"))->trigger();
    EXPECT_EQ(errorBoxes, QStringList{QStringLiteral("Fehler in Zeile 3: Gleichheitszeichen fehlt.")});
    EXPECT_EQ(form->Shortcuts()->LadeNr, 2);
    EXPECT_EQ(form->Shortcuts()->Count(), count);
    EXPECT_EQ(Checked(form->MenuEinstShortcutDateien), QStringList{QStringLiteral("&2 Zweite Liste")});
    EXPECT_EQ(form->RichEdit1->AllText(), log);
    EXPECT_EQ(StoredInteger(QStringLiteral("ShortcutListe")), 7); // nothing saved
}

TEST_F(DataFileMenuTest, ChoicesAreThereAfterARestart)
{
    WriteNumberedFiles();
    Start();
    Item(form->MenuEinstDateien, QStringLiteral("&5 KeyText5.txt"))->trigger();
    Item(form->MenuEinstShortcutDateien, QStringLiteral("&2 Zweite Liste"))->trigger();
    form.reset();
    Start();
    EXPECT_EQ(form->KeyText()->LadeNr, 5);
    EXPECT_EQ(form->Shortcuts()->LadeNr, 2);
    EXPECT_EQ(Checked(form->MenuEinstDateien), QStringList{QStringLiteral("&5 KeyText5.txt")});
    EXPECT_EQ(Checked(form->MenuEinstShortcutDateien), QStringList{QStringLiteral("&2 Zweite Liste")});
}

TEST_F(DataFileMenuTest, ChoicesHaveNoEffectWhileAModeRuns)
{
    WriteNumberedFiles();
    Start();
    form->Btn1_4Clicks(1);
    EXPECT_FALSE(form->MenuEinstDateien->menuAction()->isEnabled());
    EXPECT_FALSE(form->MenuEinstShortcutDateien->menuAction()->isEnabled());
    Item(form->MenuEinstDateien, QStringLiteral("&3 Kurz && knapp"))->trigger();
    Item(form->MenuEinstShortcutDateien, QStringLiteral("&4 Shortcuts4.txt"))->trigger();
    EXPECT_EQ(form->KeyText()->LadeNr, 0);
    EXPECT_EQ(form->Shortcuts()->LadeNr, 0);
    EXPECT_TRUE(errorBoxes.isEmpty());
    form->Btn1_4Clicks(3);
    EXPECT_TRUE(form->MenuEinstDateien->menuAction()->isEnabled());
    EXPECT_EQ(Checked(form->MenuEinstDateien), QStringList{QStringLiteral("&0 Standarddatei")});
}

TEST_F(DataFileMenuTest, NoDescriptionFileLeavesItsMenuEmptyAndDisabled)
{
    program->Remove(QStringLiteral("KeyText.txt"));
    Start();
    EXPECT_TRUE(form->MenuEinstDateien->actions().isEmpty());
    EXPECT_FALSE(form->MenuEinstDateien->menuAction()->isEnabled());
    form->MenuEinst->popup(form->mapToGlobal(QPoint(20, 20)));
    form->MenuEinst->hide();
    EXPECT_FALSE(form->MenuEinstDateien->menuAction()->isEnabled());
    EXPECT_TRUE(form->MenuEinstShortcutDateien->menuAction()->isEnabled());
}

// ---- list names ----

struct ListNameCase {
    const char *name;
    QByteArray bytes;
    QString expected; // empty: the default
};

void PrintTo(const ListNameCase &c, std::ostream *out)
{
    *out << c.name;
}

class ListNameTest : public ::testing::TestWithParam<ListNameCase> {};

TEST_P(ListNameTest, FirstNameLineOrTheDefault)
{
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
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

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
    EXPECT_EQ(ListenNameLesen(dir.filePath(QStringLiteral("fehlt.txt")), QStringLiteral("fehlt.txt")),
              QStringLiteral("fehlt.txt"));
    EXPECT_EQ(ListenNameLesen(dir.path(), QStringLiteral("Ordner")), QStringLiteral("Ordner"));
}

// ---- the log's context menu ----

TEST_F(MainWindowFixture, CopyAllLeavesCaretAndSelectionWhereTheyWere)
{
    Start();
    emit form->PopupMenu1->aboutToShow();
    EXPECT_FALSE(form->Pu1AllesKopieren->isEnabled());

    form->Modes().SetReText(QStringLiteral("Erste Zeile"));
    form->Modes().SetReText(QStringLiteral("Zweite Zeile\rDritte Zeile"));
    QTextCursor cursor = form->RichEdit1->textCursor();
    cursor.setPosition(14);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    form->RichEdit1->setTextCursor(cursor);
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));

    emit form->PopupMenu1->aboutToShow();
    ASSERT_TRUE(form->Pu1AllesKopieren->isEnabled());
    form->Pu1AllesKopieren->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Erste Zeile\nZweite Zeile\nDritte Zeile"));
    EXPECT_EQ(form->RichEdit1->textCursor().anchor(), 14);
    EXPECT_EQ(form->RichEdit1->textCursor().position(), 4);
}

} // namespace
