// The guard that keeps a menu open which Alt+E has just opened, while a
// stand-in for Qt's accessibility bridge holds the key presses back as the
// bridge does while a screen reader listens for keys, on Qt's offscreen
// platform with the real menu bar and its shortcut.

#include "keyboard/MenuAltGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Holds every key event that comes from the desktop to a window and
// delivers copies of them later, as the accessibility bridge does once the
// screen reader has answered. Installed after the guard, it sees the events
// first, as the bridge does.
class HeldKeys : public QObject {
public:
    void DeliverHeld()
    {
        std::vector<Held> held;
        held.swap(FHeld);
        for (Held &key : held) {
            if (key.target)
                QCoreApplication::sendEvent(key.target, key.event.get());
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWindowType() ||
            !event->spontaneous())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        FHeld.push_back({watched, std::make_unique<QKeyEvent>(key->type(), key->key(), key->modifiers(), key->text())});
        return true;
    }

private:
    struct Held {
        QPointer<QObject> target;
        std::unique_ptr<QKeyEvent> event;
    };
    std::vector<Held> FHeld;
};

class MenuAltGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qApp->installEventFilter(&guard);
        qApp->installEventFilter(&bridge);
        settings = window.menuBar()->addMenu(QStringLiteral("&Einstellungen"));
        settings->addAction(QStringLiteral("&Tasten-Prüfung..."));
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&bridge);
        qApp->removeEventFilter(&guard);
    }

    // Alt+E: Alt goes down, E is pressed and released, Alt comes up.
    void PressAltE()
    {
        QTest::keyClick(window.windowHandle(), Qt::Key_E, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([this] { return settings->isVisible(); })) << "Alt+E opens the menu";
    }

    TMenuAltGuard guard;
    HeldKeys bridge;
    QMainWindow window;
    QMenu *settings = nullptr;
};

TEST_F(MenuAltGuardTest, TheAltOfTheShortcutDeliveredLateLeavesTheMenuOpen)
{
    ASSERT_NO_FATAL_FAILURE(PressAltE());
    bridge.DeliverHeld();
    QCoreApplication::processEvents();
    EXPECT_TRUE(settings->isVisible()) << "the held-back Alt press closed the menu";
    EXPECT_EQ(QApplication::activePopupWidget(), settings);
}

TEST_F(MenuAltGuardTest, AnAltPressedAnewClosesTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(PressAltE());
    bridge.DeliverHeld();
    ASSERT_TRUE(settings->isVisible());

    QTest::keyPress(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Alt);
    bridge.DeliverHeld();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !settings->isVisible(); })) << "a new Alt press closes the menu";
    QTest::keyRelease(window.windowHandle(), Qt::Key_Alt);
    bridge.DeliverHeld();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
