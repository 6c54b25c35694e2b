// The whole main window on Qt's offscreen platform, with a scripted keyboard
// in place of the desktop's: no X server is needed to start a mode, capture
// keys and hear them named.

#include "../gui/ScriptedKeyState.h"
#include "../unit/ScriptedKeyboardGrab.h"
#include "app/Haupt.h"
#include "app/LearningModes.h"
#include "data/DataFolder.h"
#include "data/VirtualKeys.h"
#include "keyboard/KeyStateSource.h"
#include "keyboard/TastavoxHookThread.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MainWindowWithoutDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        SetProgramFolderForTests(QStringLiteral(TASTAVOX_SOURCE_DIR));
        TKeyboardSources keyboard;
        keyboard.KeyHook = [this](QObject *target, quintptr grabWindow) {
            return std::make_unique<TTastavoxHookThread>(target, grabWindow,
                                                         std::make_unique<TScriptedKeyboardGrab>(script));
        };
        keyboard.KeyState = [this] { return std::make_unique<ScriptedKeyState>(keys); };
        form = std::make_unique<TForm1>(std::move(keyboard));
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        form.reset();
        SetProgramFolderForTests(QString());
    }

    template <class T> T *Find(const char *name)
    {
        T *child = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QString LastLine() { return Find<QPlainTextEdit>("RichEdit1")->toPlainText().split(u'\n').last(); }

    QTemporaryDir config;
    std::shared_ptr<TKeyboardScript> script = std::make_shared<TKeyboardScript>();
    KeyboardScript keys;
    std::unique_ptr<TForm1> form;
};

TEST_F(MainWindowWithoutDesktopTest, AModeCapturesTheScriptedKeyboardAndNamesItsKeys)
{
    EXPECT_FALSE(script->Held()) << "the keyboard is held before a mode runs";
    Find<QPushButton>("Btn1Erforschung")->click();
    ASSERT_EQ(form->Modus(), mErforschung);
    ASSERT_TRUE(QTest::qWaitFor([this] { return script->Held(); })) << "capture did not begin";

    script->Type({{0x41, 0x1E, 0}, {0x41, 0x1E, LLKHF_UP}});
    ASSERT_TRUE(QTest::qWaitFor([this] { return LastLine() == QStringLiteral("A wie Anton"); }))
        << LastLine().toStdString();

    // Ctrl+Space stops the mode and gives the keyboard back.
    script->Type({{VirtualKey::LControl, 0x1D, 0}, {VirtualKey::Space, 0x39, 0}});
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->Modus() == mStop; }));
    EXPECT_EQ(LastLine(), QStringLiteral("Erforschung beendet."));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !script->Held(); }));
}

TEST_F(MainWindowWithoutDesktopTest, WhatTheKeyboardCannotDoHereIsLogged)
{
    // A Wayland compositor that keeps its shortcuts says so when capture
    // begins; the mode goes on with the keys it gets.
    const QString notice = QStringLiteral("Desktop-Kurztasten können auf diesem Desktop nicht geübt werden.");
    Find<QPushButton>("Btn1Erforschung")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return script->Held(); })) << "capture did not begin";
    script->Tell(notice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LastLine() == notice; })) << LastLine().toStdString();
    script->Type({{0x41, 0x1E, 0}, {0x41, 0x1E, LLKHF_UP}});
    ASSERT_TRUE(QTest::qWaitFor([this] { return LastLine() == QStringLiteral("A wie Anton"); }))
        << LastLine().toStdString();
    EXPECT_EQ(form->Modus(), mErforschung);
}

TEST_F(MainWindowWithoutDesktopTest, StartWaitsWhileAModifierIsHeld)
{
    // The release of the modifier must reach this program: the start waits.
    keys.Down.set(VirtualKey::Menu);
    QTimer::singleShot(50, [this] { keys.Down.reset(); });
    Find<QPushButton>("Btn2Pruefung")->click();
    EXPECT_TRUE(keys.Down.none());
    EXPECT_EQ(form->Modus(), mPruefung);
}

TEST_F(MainWindowWithoutDesktopTest, AKeyStuckForGoodDoesNotFreezeTheStart)
{
    // A remote-desktop client may leave Caps Lock reading as held for ever.
    keys.Down.set(VirtualKey::Capital);
    // Only a safety net for the test itself: the start must not wait for it.
    QTimer::singleShot(20000, [this] { keys.Down.reset(); });
    Find<QPushButton>("Btn1Erforschung")->click();
    EXPECT_TRUE(keys.Down.test(VirtualKey::Capital)) << "the start waited until the key came up";
    EXPECT_EQ(form->Modus(), mErforschung);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
