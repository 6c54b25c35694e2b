// The help menu of the real main window under Xvfb with openbox: which
// items it offers with which files and addresses, what each one opens, the
// About box, the update's configuration and error, the shortcut list that
// must say what the menus really have, and F1 with a real editor.

#include "../unit/TempProgramFolder.h"
#include "MainWindowFixture.h"
#include "UrlRecorder.h"
#include "app/EditorWindowTitle.h"
#include "app/HelpMenu.h"
#include "platform/x11/X11KeyInjector.h"
#include "ui/ForegroundSwitcher.h"
#include "ui/TopLevelWindows.h"

#include <QLibraryInfo>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTranslator>
#include <QUrl>
#include <csignal>
#include <sys/types.h>

namespace {

QByteArray SourceFile(const QString &relative)
{
    QFile file(QStringLiteral(TASTAVOX_SOURCE_DIR "/") + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program folder with a blank in its path, holding the shipped data so
// that the window starts without error boxes.
class HelpMenuTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(FRoot.isValid());
        FProgram = QDir(FRoot.path()).filePath(QStringLiteral("Mein Tastavox"));
        ASSERT_TRUE(QDir().mkpath(FProgram + QStringLiteral("/Daten")));
        for (const char *name : {"KeyNames.txt", "KeyText.txt", "Shortcuts.txt"}) {
            QFile file(FProgram + QStringLiteral("/Daten/") + QString::fromLatin1(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(SourceFile(QStringLiteral("Daten/") + QString::fromLatin1(name)));
        }
        SetProgramFolderForTests(FProgram);
        THelpMenu::SetMakerAddressesForTests(TMakerAddresses{});
    }
    void TearDown() override
    {
        THelpMenu::SetMakerAddressesForTests(std::nullopt);
        MainWindowFixture::TearDown();
    }
    QString ProgramFile(const char *name) const { return QDir(FProgram).filePath(QString::fromUtf8(name)); }
    // The shipped help file of that name, put beside the program.
    void Ship(const char *name)
    {
        QFile file(ProgramFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SourceFile(QStringLiteral("Hilfe/") + QString::fromUtf8(name)));
    }
    void PlaceUpdater(bool executable)
    {
        QFile file(ProgramFile(THelpMenu::kUpdateProgram));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                   : QFile::ReadOwner | QFile::WriteOwner));
    }
    QAction *Item(const char *name) const { return Find<QAction>(name); }

    QTemporaryDir FRoot;
    QString FProgram;
};

// ---- which items the menu offers ----

struct OfferCase {
    const char *name;
    QStringList files; // help files beside the program
    int updater;       // 0 none, 1 not executable, 2 executable
    TMakerAddresses addresses;
    QStringList enabled; // of the three text items
    QStringList visible; // of the items that may be hidden
};

void PrintTo(const OfferCase &c, std::ostream *out)
{
    *out << c.name;
}

class HelpMenuOfferTest : public HelpMenuTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(HelpMenuOfferTest, ItemsFollowTheirFilesAndAddresses)
{
    const OfferCase &c = GetParam();
    for (const QString &file : c.files)
        Ship(file.toUtf8().constData());
    if (c.updater > 0)
        PlaceUpdater(c.updater == 2);
    THelpMenu::SetMakerAddressesForTests(c.addresses);
    Start();
    ShowMenu(MenuHilfe());
    EXPECT_TRUE(MenuHilfe()->menuAction()->isVisible());
    QStringList enabled;
    for (const char *name : {"MenuHilfeHilfe", "MenuHilfeKurztasten", "MenuHilfeHistory"}) {
        EXPECT_TRUE(Item(name)->isVisible()) << name;
        if (Item(name)->isEnabled())
            enabled << QString::fromLatin1(name);
    }
    EXPECT_EQ(enabled, c.enabled);
    QStringList visible;
    for (const char *name : {"MenuHilfeMail", "MenuHilfeHomepage", "MenuHilfeSpenden", "MenuHilfeUpdate"})
        if (Item(name)->isVisible())
            visible << QString::fromLatin1(name);
    EXPECT_EQ(visible, c.visible);
    EXPECT_TRUE(Item("MenuHilfeInfo")->isVisible());
    EXPECT_TRUE(Item("MenuHilfeInfo")->isEnabled());
}

const TMakerAddresses kAllAddresses{QStringLiteral("post@example.org"), QStringLiteral("https://example.org/"),
                                    QStringLiteral("https://example.org/spenden.htm")};

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpMenuOfferTest,
    ::testing::Values(
        OfferCase{"Nothing", {}, 0, {}, {}, {}},
        OfferCase{"HelpOnly", {QStringLiteral("Tastavox-Hilfe.txt")}, 0, {}, {QStringLiteral("MenuHilfeHilfe")}, {}},
        OfferCase{
            "ShortcutsOnly", {QStringLiteral("Kurztasten.txt")}, 0, {}, {QStringLiteral("MenuHilfeKurztasten")}, {}},
        OfferCase{"HistoryOnly", {QStringLiteral("History.txt")}, 0, {}, {QStringLiteral("MenuHilfeHistory")}, {}},
        OfferCase{
            "AllTexts",
            {QStringLiteral("Tastavox-Hilfe.txt"), QStringLiteral("Kurztasten.txt"), QStringLiteral("History.txt")},
            0,
            {},
            {QStringLiteral("MenuHilfeHilfe"), QStringLiteral("MenuHilfeKurztasten"),
             QStringLiteral("MenuHilfeHistory")},
            {}},
        OfferCase{"UpdaterNotExecutable", {}, 1, {}, {}, {}},
        OfferCase{"UpdaterExecutable", {}, 2, {}, {}, {QStringLiteral("MenuHilfeUpdate")}},
        OfferCase{
            "MailOnly", {}, 0, {QStringLiteral("post@example.org"), {}, {}}, {}, {QStringLiteral("MenuHilfeMail")}},
        OfferCase{"AllAddresses",
                  {},
                  0,
                  kAllAddresses,
                  {},
                  {QStringLiteral("MenuHilfeMail"), QStringLiteral("MenuHilfeHomepage"),
                   QStringLiteral("MenuHilfeSpenden")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HelpMenuTest, ItemsFollowFilesThatComeAndGoWhileTheProgramRuns)
{
    Start();
    ShowMenu(MenuHilfe());
    EXPECT_FALSE(Item("MenuHilfeKurztasten")->isEnabled());
    EXPECT_FALSE(Item("MenuHilfeUpdate")->isVisible());
    Ship("Kurztasten.txt");
    PlaceUpdater(true);
    ShowMenu(MenuHilfe());
    EXPECT_TRUE(Item("MenuHilfeKurztasten")->isEnabled());
    EXPECT_TRUE(Item("MenuHilfeUpdate")->isVisible());
    ASSERT_TRUE(QFile::remove(ProgramFile("Kurztasten.txt")));
    ASSERT_TRUE(QFile::remove(ProgramFile(THelpMenu::kUpdateProgram)));
    ShowMenu(MenuHilfe());
    EXPECT_FALSE(Item("MenuHilfeKurztasten")->isEnabled());
    EXPECT_FALSE(Item("MenuHilfeUpdate")->isVisible());
}

// ---- what the items open ----

TEST_F(HelpMenuTest, ItemsHandTheirFileOrAddressToTheDesktop)
{
    for (const char *name : {"Kurztasten.txt", "History.txt"})
        Ship(name);
    THelpMenu::SetMakerAddressesForTests(kAllAddresses);
    UrlRecorder opened({QStringLiteral("file"), QStringLiteral("mailto"), QStringLiteral("https")});
    Start();
    ShowMenu(MenuHilfe());
    const struct {
        const char *item;
        QUrl url;
    } cases[] = {
        {"MenuHilfeKurztasten", QUrl::fromLocalFile(ProgramFile("Kurztasten.txt"))},
        {"MenuHilfeHistory", QUrl::fromLocalFile(ProgramFile("History.txt"))},
        {"MenuHilfeMail", QUrl(QStringLiteral("mailto:post@example.org?subject=Tastavox%20V1.22"))},
        {"MenuHilfeHomepage", QUrl(QStringLiteral("https://example.org/"))},
        {"MenuHilfeSpenden", QUrl(QStringLiteral("https://example.org/spenden.htm"))},
    };
    for (const auto &c : cases) {
        opened.urls.clear();
        Item(c.item)->trigger();
        EXPECT_EQ(opened.urls, QList<QUrl>{c.url}) << c.item;
    }
    // The path with its blank reaches the desktop whole.
    EXPECT_TRUE(ProgramFile("History.txt").contains(u' '));
    EXPECT_TRUE(boxes.IsEmpty());
}

TEST_F(HelpMenuTest, InfoTellsWhatSupportNeeds)
{
    Start();
    ShowMenu(MenuHilfe());
    Item("MenuHilfeInfo")->trigger();
    ASSERT_EQ(boxes.Texts().size(), 1);
    const QStringList lines = boxes.Texts().first().split(u'\n');
    ASSERT_EQ(lines.size(), 13) << boxes.Texts().first().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Tastavox V1.22"));
    EXPECT_EQ(lines[1],
              QStringLiteral("Mit diesem Programm können PC-Tastatur und Shortcuts erforscht und geprüft werden."));
    EXPECT_EQ(lines[12], QStringLiteral("Dieses Programm wurde mit C++ und Qt " QT_VERSION_STR " programmiert."));
    const QString middle = lines.mid(2, 10).join(u'\n');
    // Where the files really are for this window.
    for (const QString &fact :
         {QCoreApplication::applicationFilePath(), QDir(FProgram).filePath(QStringLiteral("Daten/KeyText.txt")),
          QDir(FProgram).filePath(QStringLiteral("Daten/Shortcuts.txt")),
          QDir(FConfig.path()).filePath(QStringLiteral("Tastavox/Tastavox.conf"))})
        EXPECT_TRUE(middle.contains(fact)) << fact.toStdString() << "\n" << middle.toStdString();
    // A screen reader reads the same text.
    EXPECT_EQ(boxes.Descriptions().first(), boxes.Texts().first());
}

// ---- the update ----

class UpdateItemTest : public HelpMenuTest {
protected:
    void SetUp() override
    {
        HelpMenuTest::SetUp();
        ASSERT_TRUE(FTemporary.isValid());
        FOldTmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(FTemporary.path()));
        PlaceUpdater(true);
    }
    void TearDown() override
    {
        if (FOldTmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FOldTmpdir);
        HelpMenuTest::TearDown();
    }
    QString Config() const { return QDir(FTemporary.path()).filePath(QStringLiteral("Tastavox.cfg")); }

    QTemporaryDir FTemporary;
    QByteArray FOldTmpdir;
};

TEST_F(UpdateItemTest, WritesTheRunningProgramIntoTheConfiguration)
{
    Start();
    ShowMenu(MenuHilfe());
    Item("MenuHilfeUpdate")->trigger();
    EXPECT_TRUE(boxes.IsEmpty()) << boxes.Texts().join(u'|').toStdString();
    QFile file(Config());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray expected = "Tastavox V1.22\r\nTastavox V1.22\r\n" +
                                QCoreApplication::applicationFilePath().toLatin1() +
                                "\r\nTastavox\r\n12 Arial\r\n0 -16777208 16777215\r\n";
    EXPECT_EQ(file.readAll(), expected);
}

TEST_F(UpdateItemTest, ConfigurationThatCannotBeWrittenIsReportedWithItsPath)
{
    qputenv("TMPDIR", QFile::encodeName(QDir(FTemporary.path()).filePath(QStringLiteral("weg"))));
    Start();
    ShowMenu(MenuHilfe());
    Item("MenuHilfeUpdate")->trigger();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Es ist ein Fehler beim Aktualisieren aufgetreten!\n"
                                                        "Die Datei \"%1/weg/Tastavox.cfg\" konnte nicht gespeichert "
                                                        "werden.")
                                             .arg(FTemporary.path())});
}

// ---- the shortcut list says what the menus have ----

// "&Hilfe..." → "Hilfe...", and its accelerator letter.
QString Caption(const QAction *item)
{
    return item->text().section(u'\t', 0, 0).remove(u'&');
}
QString Letter(const QAction *item)
{
    const QString text = item->text().section(u'\t', 0, 0);
    const qsizetype at = text.indexOf(u'&');
    return at >= 0 && at + 1 < text.size() ? text.mid(at + 1, 1).toUpper() : QString();
}

QStringList Section(const QString &text, const QString &heading)
{
    QStringList lines;
    bool inside = false;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(QStringLiteral("Kapitel ")))
            inside = line.contains(heading);
        else if (inside && !line.trimmed().isEmpty())
            lines << line;
    }
    return lines;
}

TEST_F(HelpMenuTest, ShortcutListNamesEveryKeyOfTheMenusAsTheyAre)
{
    // The program's own words for keys ("Strg"), and every item that can
    // appear shown.
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&german);
    THelpMenu::SetMakerAddressesForTests(kAllAddresses);
    PlaceUpdater(true);
    Start();
    const QString text = QString::fromUtf8(SourceFile(QStringLiteral("Hilfe/Kurztasten.txt")));
    ASSERT_FALSE(text.isEmpty());

    QStringList withKeys;
    QStringList menus;
    for (QAction *bar : form->menuBar()->actions()) {
        if (!bar->isVisible() || !bar->menu())
            continue;
        ShowMenu(bar->menu());
        menus << QStringLiteral("Menü %1: Alt+%2").arg(Caption(bar), Letter(bar));
        for (QAction *item : bar->menu()->actions()) {
            if (!item->isVisible() || item->isSeparator())
                continue;
            menus << QStringLiteral("  %1: %2").arg(Letter(item), Caption(item));
            const QString key = item->text().section(u'\t', 1);
            if (!key.isEmpty())
                withKeys << QStringLiteral("%1: %2").arg(key, Caption(item));
        }
    }
    QCoreApplication::removeTranslator(&german);

    // Every line of the form "Menü …" or "  X: …" in the file, in order.
    static const QRegularExpression menuLine(QStringLiteral("^(Menü .+: Alt\\+\\S|  \\S: .+)$"));
    QStringList listed;
    for (const QString &line : text.split(u'\n'))
        if (menuLine.match(line).hasMatch())
            listed << line;
    EXPECT_EQ(listed, menus);

    QStringList keyLines = Section(text, QStringLiteral("Befehle mit eigener Taste"));
    keyLines.removeIf([](const QString &line) { return !line.contains(QStringLiteral(": ")); });
    withKeys.sort();
    keyLines.sort();
    EXPECT_EQ(keyLines, withKeys);
    EXPECT_TRUE(withKeys.contains(QStringLiteral("Strg+E: Tasten erforschen"))) << "not the German key names";
}

// ---- F1 with a real editor ----

// The windows on the desktop that show the file, topmost first.
QList<TTopLevelWindow> EditorWindowsOf(const QString &path)
{
    QList<TTopLevelWindow> found;
    if (const auto windows = CreateTopLevelWindowList())
        for (const TTopLevelWindow &window : windows->TopFirst())
            if (IsEditorTitleOf(window.Title, path, QDir::homePath()))
                found << window;
    return found;
}

TEST_F(HelpMenuTest, F1OpensTheHelpInAnEditorAndThenBringsThatWindowForward)
{
    // The desktop's editor for plain text, as a user would have set it.
    QDir(FConfig.path()).mkpath(QStringLiteral("."));
    QFile mimeApps(QDir(FConfig.path()).filePath(QStringLiteral("mimeapps.list")));
    ASSERT_TRUE(mimeApps.open(QIODevice::WriteOnly));
    mimeApps.write("[Default Applications]\ntext/plain=org.xfce.mousepad.desktop\n");
    mimeApps.close();
    Ship("Tastavox-Hilfe.txt");
    const QString help = ProgramFile("Tastavox-Hilfe.txt");
    Start();
    Activate();

    QTest::keyClick(form.get(), Qt::Key_F1);
    QList<TTopLevelWindow> editors;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(editors = EditorWindowsOf(help)).isEmpty(); }, 30000))
        << "no editor window shows " << help.toStdString();
    const TTopLevelWindow editor = editors.first();
    const auto stopEditor = qScopeGuard([&] {
        if (editor.ProcessId > 0)
            ::kill(static_cast<pid_t>(editor.ProcessId), SIGTERM);
    });
    const std::unique_ptr<TForegroundSwitcher> desktop = CreateForegroundSwitcher();
    ASSERT_NE(desktop, nullptr);
    // Whether the window manager gives a new window the focus is its own
    // policy; the keys below must reach the editor. An editor that is still
    // starting may move the focus on its own meanwhile (which ends a wait
    // for the focus at once), so it is asked again until it keeps it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->Activate(editor.Id, 2000); }, 30000))
        << "the window manager did not give the editor the focus";

    // Unsaved changes put a "*" before the title; the window is still found.
    X11KeyInjector keys;
    ASSERT_TRUE(keys.Open()) << keys.ErrorText().toStdString();
    keys.Tap(38); // a
    keys.Sync();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<TTopLevelWindow> now = EditorWindowsOf(help);
            return !now.isEmpty() && now.first().Title.startsWith(u'*');
        },
        10000));

    // Back in the trainer, F1 again: the same window comes forward and the
    // file is not handed to the desktop a second time.
    Activate();
    UrlRecorder opened({QStringLiteral("file")});
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop->ActiveWindow() == editor.Id; }, 10000));
    EXPECT_EQ(opened.urls, QList<QUrl>());
    const QList<TTopLevelWindow> after = EditorWindowsOf(help);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.first().Id, editor.Id);
}

} // namespace
