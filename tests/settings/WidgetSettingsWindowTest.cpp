// The settings on a real top-level widget (offscreen platform): a maximised
// window keeps the size it returns to, and loading gives it back.

#include "settings/WidgetSettingsWindow.h"

#include "SettingsFixture.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace {

// Runs each test on a real QWidget; the tests pair RegistryLadenSpeichern(false, …) with reading
// StoredValue and RegistryLadenSpeichern(true, …) with text placed by PutOnDisk.
class WidgetSettingsWindowTest : public SettingsFixture {
protected:
    // Keeps the fixture's KeyText, Shortcuts and Report ports but puts the widget adapter in the
    // first slot and leaves the three other slots default-constructed.
    TSettingsPorts WidgetPorts(TWidgetSettingsWindow &window)
    {
        TSettingsPorts ports = Ports();
        return TSettingsPorts{window, ports.KeyText, ports.Shortcuts, {}, {}, {}, ports.Report};
    }
    // Runs pending events so a requested window-state change has reached the widget before its
    // size or state is read.
    static void Settle() { QCoreApplication::processEvents(); }
};

TEST_F(WidgetSettingsWindowTest, MaximisedWindowStoresTheSizeItReturnsTo)
{
    QWidget widget;
    widget.resize(500, 400);
    widget.show();
    // The widget is exposed before it is maximised, so the state change applies to a window the
    // platform shows.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.setWindowState(Qt::WindowMaximized);
    Settle();
    // Guard: if the platform left the size alone, the current size and the restored size could not
    // be told apart.
    ASSERT_NE(widget.size(), QSize(500, 400)) << "the platform maximises";

    // Built after maximising, so it must still report the 500x400 the widget had before, not its
    // current size.
    TWidgetSettingsWindow window(widget);
    EXPECT_EQ(window.State(), TSettingsWindowState::Maximised);
    EXPECT_EQ(window.RestoredSize(), QSize(500, 400));
    ASSERT_TRUE(RegistryLadenSpeichern(false, WidgetPorts(window)));
    // Maximised is stored as 2 and Normal as 0, and the size stored is the restored one.
    EXPECT_EQ(StoredValue(QStringLiteral("WindowState"))->Number, 2);
    EXPECT_EQ(StoredValue(QStringLiteral("Height"))->Number, 400);
    EXPECT_EQ(StoredValue(QStringLiteral("Width"))->Number, 500);
}

TEST_F(WidgetSettingsWindowTest, NormalWindowStoresItsSize)
{
    QWidget widget;
    widget.resize(450, 350);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    TWidgetSettingsWindow window(widget);
    EXPECT_EQ(window.State(), TSettingsWindowState::Normal);
    ASSERT_TRUE(RegistryLadenSpeichern(false, WidgetPorts(window)));
    EXPECT_EQ(StoredValue(QStringLiteral("WindowState"))->Number, 0);
    EXPECT_EQ(StoredValue(QStringLiteral("Height"))->Number, 350);
    EXPECT_EQ(StoredValue(QStringLiteral("Width"))->Number, 450);
}

TEST_F(WidgetSettingsWindowTest, LoadedWindowOpensMaximisedAndRestoresToTheStoredSize)
{
    // Each stored value is a name=i:number line.
    PutOnDisk("WindowState=i:2\nHeight=i:300\nWidth=i:420\n");
    QWidget widget;
    // Differs from the stored 420x300, so a restore to 420x300 can only come from the loaded
    // values.
    widget.resize(600, 500);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    TWidgetSettingsWindow window(widget);
    ASSERT_TRUE(RegistryLadenSpeichern(true, WidgetPorts(window)));
    Settle();
    EXPECT_TRUE(widget.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window.RestoredSize(), QSize(420, 300));

    // Leaving the maximised state must bring the widget to the loaded size.
    widget.setWindowState(Qt::WindowNoState);
    Settle();
    EXPECT_EQ(widget.size(), QSize(420, 300));
}

TEST_F(WidgetSettingsWindowTest, StoredNormalStateLeavesAMaximisedWindowNormalAtTheStoredSize)
{
    PutOnDisk("WindowState=i:0\nHeight=i:310\nWidth=i:430\n");
    QWidget widget;
    widget.resize(600, 500);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // Maximised before loading, so the stored state 0 has to take it back to normal and resize it.
    widget.setWindowState(Qt::WindowMaximized);
    Settle();
    TWidgetSettingsWindow window(widget);
    ASSERT_TRUE(RegistryLadenSpeichern(true, WidgetPorts(window)));
    Settle();
    EXPECT_EQ(window.State(), TSettingsWindowState::Normal);
    EXPECT_EQ(widget.size(), QSize(430, 310));
}

TEST_F(WidgetSettingsWindowTest, WorkAreaIsTheScreensAvailableArea)
{
    QWidget widget;
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    EXPECT_EQ(TWidgetSettingsWindow(widget).WorkAreaSize(), widget.screen()->availableGeometry().size());
    // Guards against the equality above holding only because both sizes are empty.
    EXPECT_FALSE(TWidgetSettingsWindow(widget).WorkAreaSize().isEmpty());
}

} // namespace

int main(int argc, char **argv)
{
    // The QApplication must exist before any widget is created, and lives until every test has
    // run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
