// The window search of a second start on the real X display with its window
// manager: titles from either property, the stacking order, minimised windows.

#include "SecondClient.h"
#include "relay/WindowSearch.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

const QString kTitle = QStringLiteral("Tastavox V1.22");

class WindowSearchX11Test : public ::testing::Test {
protected:
    static quintptr Id(const QWidget &window) { return static_cast<quintptr>(window.winId()); }
    void Show(QWidget &window, const QString &title)
    {
        window.setWindowTitle(title);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The window manager lists a window a moment after it maps it.
    static bool Finds(const QString &text, quintptr window)
    {
        return QTest::qWaitFor([&] { return FindWindowByTitleEnd(text) == window; });
    }
};

TEST_F(WindowSearchX11Test, FindsTheTopmostMatchWhicheverPropertyCarriesTheTitle)
{
    QWidget trainer;
    Show(trainer, kTitle);
    EXPECT_TRUE(Finds(kTitle, Id(trainer)));

    // A window with only the old WM_NAME, in front of it.
    TSecondClient other;
    ASSERT_EQ(other.Open("Anderes Tastavox V1.22"), QString());
    ASSERT_TRUE(other.Activate());
    EXPECT_TRUE(Finds(kTitle, other.Window())) << "the topmost window is the first match";

    trainer.activateWindow();
    trainer.raise();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&trainer));
    EXPECT_TRUE(Finds(kTitle, Id(trainer)));
}

TEST_F(WindowSearchX11Test, ReadsTitlesBeyondLatin1)
{
    QWidget window;
    const QString title = QStringLiteral("Übung – Tastavox V1.22");
    Show(window, title);
    EXPECT_TRUE(Finds(QStringLiteral("g – Tastavox V1.22"), Id(window)));
}

TEST_F(WindowSearchX11Test, FindsAMinimisedWindowButNotAClosedOne)
{
    QWidget trainer;
    Show(trainer, kTitle);
    trainer.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return trainer.isMinimized(); }));
    EXPECT_TRUE(Finds(kTitle, Id(trainer)));

    trainer.close();
    EXPECT_TRUE(Finds(kTitle, 0));
}

} // namespace
