#pragma once

// The real main window under Xvfb with openbox: each test starts from its
// own configuration folder with the settings it writes before the start.
// Tests work the window from outside, as a user or a screen reader does:
// they find its controls, menus and items by their object names, click,
// open menus, press keys and answer the message boxes it shows.

#include "MessageBoxAnswerer.h"
#include "ScriptedKeyState.h"
#include "app/Haupt.h"
#include "app/LearningModes.h"
#include "app/LogView.h"
#include "data/DataFolder.h"
#include "platform/registry/RegistryKey.h"
#include "settings/SettingsPersistence.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

inline void PrintTo(const QRect &r, std::ostream *out)
{
    *out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

inline void PrintTo(const QSize &s, std::ostream *out)
{
    *out << s.width() << 'x' << s.height();
}

using TStoredValue = std::variant<int, QString>;

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FConfig.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfig.path()));
        SetProgramFolderForTests(QStringLiteral(TASTAVOX_SOURCE_DIR));
        // A normal window of a known size unless a test says otherwise.
        Store({{QStringLiteral("WindowState"), 0}, {QStringLiteral("Width"), 1200}, {QStringLiteral("Height"), 900}});
    }
    void TearDown() override
    {
        form.reset();
        SetProgramFolderForTests(QString());
        EXPECT_EQ(boxes.Unseen(), QStringList()) << "message boxes the test did not expect";
    }

    // Writes values into the settings key as a previous run would have.
    void Store(std::initializer_list<std::pair<QString, TStoredValue>> values)
    {
        RegistryKey key;
        ASSERT_TRUE(key.OpenKey(kSettingsKey, true));
        for (const auto &[name, value] : values) {
            if (const int *number = std::get_if<int>(&value))
                key.WriteInteger(name, *number);
            else
                key.WriteString(name, std::get<QString>(value));
        }
        ASSERT_TRUE(key.CloseKey());
    }
    std::optional<std::int32_t> StoredInteger(const QString &name)
    {
        RegistryKey key;
        if (!key.OpenKey(kSettingsKey, false))
            return std::nullopt;
        return key.ReadInteger(name);
    }

    // Creates and shows the window and waits until it is on screen.
    // keyboard: where its capture and key state come from; the desktop's by default.
    void Start(TKeyboardSources keyboard = {})
    {
        form = std::make_unique<TForm1>(std::move(keyboard));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QCoreApplication::processEvents();
    }
    // The keyboard of the window is the script `keys`.
    void StartWithScriptedKeys()
    {
        Start({{}, [this] { return std::make_unique<ScriptedKeyState>(keys); }});
    }
    // The window is in front and active, as the user works with it.
    void Activate()
    {
        form->raise();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // ---- finding the window's parts ----

    // The window's control, menu or item of that object name; a test that
    // looks for one the window does not have fails there.
    template <class T> T *Find(const char *name) const
    {
        T *found = form ? form->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        if (!found) {
            ADD_FAILURE() << "the main window has no " << T::staticMetaObject.className() << " named " << name;
            throw std::runtime_error(std::string("missing ") + name);
        }
        return found;
    }

    TLogView *RichEdit1() const { return Find<TLogView>("RichEdit1"); }
    QLabel *StatusPanel() const { return Find<QLabel>("StatusBar1"); }
    QPushButton *Btn1Erforschung() const { return Find<QPushButton>("Btn1Erforschung"); }
    QPushButton *Btn2Pruefung() const { return Find<QPushButton>("Btn2Pruefung"); }
    QPushButton *Btn3Stoppen() const { return Find<QPushButton>("Btn3Stoppen"); }
    QPushButton *Btn4Beenden() const { return Find<QPushButton>("Btn4Beenden"); }
    QPushButton *Btn5ShortcutErforschung() const { return Find<QPushButton>("Btn5ShortcutErforschung"); }
    QPushButton *Btn6ShortcutPruefung() const { return Find<QPushButton>("Btn6ShortcutPruefung"); }

    QMenu *MenuAkt() const { return Find<QMenu>("MenuAkt"); }
    QMenu *MenuAns() const { return Find<QMenu>("MenuAns"); }
    QMenu *MenuEinst() const { return Find<QMenu>("MenuEinst"); }
    QMenu *MenuEinstDateien() const { return Find<QMenu>("MenuEinstDateien"); }
    QMenu *MenuEinstShortcutDateien() const { return Find<QMenu>("MenuEinstShortcutDateien"); }
    QMenu *MenuHilfe() const { return Find<QMenu>("MenuHilfe"); }
    QMenu *PopupMenu1() const { return Find<QMenu>("PopupMenu1"); }

    QAction *MenuDateiBeenden() const { return Find<QAction>("MenuDateiBeenden"); }
    QAction *MenuAktErforschung() const { return Find<QAction>("MenuAktErforschung"); }
    QAction *MenuAktPruefung() const { return Find<QAction>("MenuAktPruefung"); }
    QAction *MenuAktShortcutErforschung() const { return Find<QAction>("MenuAktShortcutErforschung"); }
    QAction *MenuAktShortcutPruefung() const { return Find<QAction>("MenuAktShortcutPruefung"); }
    QAction *MenuAktStoppen() const { return Find<QAction>("MenuAktStoppen"); }
    QAction *MenuAnsSchriftart() const { return Find<QAction>("MenuAnsSchriftart"); }
    QAction *MenuEinstStimme() const { return Find<QAction>("MenuEinstStimme"); }
    QAction *MenuEinstPruefOpt() const { return Find<QAction>("MenuEinstPruefOpt"); }
    QAction *MenuEinstShortcutOpt() const { return Find<QAction>("MenuEinstShortcutOpt"); }
    QAction *MenuEinstSounds() const { return Find<QAction>("MenuEinstSounds"); }
    QAction *MenuHilfeHilfe() const { return Find<QAction>("MenuHilfeHilfe"); }
    QAction *MenuHilfeKurztasten() const { return Find<QAction>("MenuHilfeKurztasten"); }
    QAction *MenuHilfeHistory() const { return Find<QAction>("MenuHilfeHistory"); }
    QAction *MenuHilfeUpdate() const { return Find<QAction>("MenuHilfeUpdate"); }
    QAction *MenuHilfeInfo() const { return Find<QAction>("MenuHilfeInfo"); }
    QAction *Pu1AllesKopieren() const { return Find<QAction>("Pu1AllesKopieren"); }

    // ---- what the user does ----

    // A left click on the button; one that cannot be clicked fails the test.
    void Click(QPushButton *button)
    {
        if (!button->isVisible() || !button->isEnabled()) {
            ADD_FAILURE() << button->objectName().toStdString() << " cannot be clicked";
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Opens the menu below the window's top-left corner; its opening handler runs.
    void OpenMenu(QMenu *menu)
    {
        menu->popup(form->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    }
    // Opens the menu and closes it again without choosing anything.
    void ShowMenu(QMenu *menu)
    {
        OpenMenu(menu);
        menu->hide();
    }

    QString LogText() const { return RichEdit1()->AllText(); }
    QString LastLogLine() const { return LogText().split(u'\n').last(); }

    QTemporaryDir FConfig;
    // Every message box shown, answered at once.
    MessageBoxAnswerer boxes;
    // The keys held, for windows started with StartWithScriptedKeys.
    KeyboardScript keys;
    std::unique_ptr<TForm1> form;
};
