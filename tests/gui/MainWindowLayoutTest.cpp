// Layout, placement, font and colours of the main window, and bringing it to
// the front, on the real window under Xvfb with openbox.

#include "MainWindowFixture.h"
#include "SecondClient.h"
#include "app/LogView.h"
#include "ui/Foreground.h"
#include "ui/Layout.h"

#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>

namespace {

constexpr const char *kFace = "Liberation Sans";

// Geometry of a control in the client area below the menu bar.
QRect InClient(const TForm1 &form, const QWidget *control)
{
    return QRect(control->mapTo(form.centralWidget(), QPoint(0, 0)), control->size());
}

class LayoutTest : public MainWindowFixture, public ::testing::WithParamInterface<int> {
protected:
    void StartWithFont(int points)
    {
        Store({{QStringLiteral("FontName"), QString::fromLatin1(kFace)}, {QStringLiteral("FontSize"), points}});
        Start();
    }

    // Checks every rule of the layout against the window as it is now.
    void ExpectLayoutRules(int points)
    {
        const QFont font(QString::fromLatin1(kFace), points);
        ASSERT_EQ(QFontInfo(font).family(), QString::fromLatin1(kFace)) << "the test needs fonts-liberation";
        const QFontMetrics metrics(font);
        // The longest caption by characters, three capital M and one blank.
        const int w = metrics.horizontalAdvance(QStringLiteral("Shortcuts erforschenMMM "));
        const int buttonHeight = metrics.height() + 12;

        const QPushButton *row1[] = {Btn1Erforschung(), Btn2Pruefung(), Btn3Stoppen()};
        const QPushButton *row2[] = {Btn5ShortcutErforschung(), Btn6ShortcutPruefung(), Btn4Beenden()};
        for (const QPushButton *button : row1) {
            EXPECT_EQ(button->size(), QSize(w, buttonHeight)) << button->objectName().toStdString();
        }
        for (const QPushButton *button : row2) {
            EXPECT_EQ(button->size(), QSize(w, buttonHeight)) << button->objectName().toStdString();
        }
        EXPECT_EQ(form->statusBar()->height(), metrics.height() + 6);

        const int cw = form->centralWidget()->width();
        EXPECT_EQ(cw, form->width());
        EXPECT_GE(cw, 3 * w + 40);
        const int gap = (cw - 3 * w) / 4;
        EXPECT_GE(gap, 10);

        const int statusTop = form->statusBar()->mapTo(form.get(), QPoint(0, 0)).y() -
                              form->centralWidget()->mapTo(form.get(), QPoint(0, 0)).y();
        EXPECT_EQ(InClient(*form, RichEdit1()), QRect(10, 10, cw - 20, statusTop - 2 * buttonHeight - 30));
        for (const auto *row : {row1, row2}) {
            EXPECT_EQ(InClient(*form, row[0]).left(), gap);
            EXPECT_EQ(InClient(*form, row[1]).left() - (InClient(*form, row[0]).left() + w), gap);
            EXPECT_EQ(InClient(*form, row[2]).left() - (InClient(*form, row[1]).left() + w), gap);
            const int rightGap = cw - (InClient(*form, row[2]).left() + w);
            EXPECT_GE(rightGap, gap);
            EXPECT_LE(rightGap, gap + 3);
            EXPECT_EQ(InClient(*form, row[1]).top(), InClient(*form, row[0]).top());
            EXPECT_EQ(InClient(*form, row[2]).top(), InClient(*form, row[0]).top());
        }
        const QRect log = InClient(*form, RichEdit1());
        EXPECT_EQ(InClient(*form, row1[0]).top(), log.top() + log.height() + 10);
        EXPECT_EQ(InClient(*form, row2[0]).top(), InClient(*form, row1[0]).top() + buttonHeight + 10);
        // The second row ends exactly where the status bar begins.
        EXPECT_EQ(InClient(*form, row2[0]).top() + buttonHeight, statusTop);
    }
};

TEST_P(LayoutTest, ControlsFollowTheDisplayFont)
{
    StartWithFont(GetParam());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->width() == 1200 && form->height() == 900; }));
    ExpectLayoutRules(GetParam());
}

TEST_P(LayoutTest, AnotherSizeIsLaidOutAgain)
{
    StartWithFont(GetParam());
    form->resize(1301, 777);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->width() == 1301 && form->height() == 777; }));
    ExpectLayoutRules(GetParam());
}

INSTANTIATE_TEST_SUITE_P(FontSizes, LayoutTest, ::testing::Values(12, 24));

TEST_F(LayoutTest, LargeFontWidensTheWindowToThreeButtonsAndTheirGaps)
{
    // Large enough that three buttons no longer fit in 1200 pixels, small
    // enough that the window still fits the 1600 pixels of the screen.
    const int points = 28;
    const int w = QFontMetrics(QFont(QString::fromLatin1(kFace), points))
                      .horizontalAdvance(QStringLiteral("Shortcuts erforschenMMM "));
    ASSERT_GT(3 * w + 40, 1200);
    ASSERT_LT(3 * w + 40, 1560);
    StartWithFont(points);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->width() == 3 * w + 40; }));
    EXPECT_EQ(form->minimumWidth(), 3 * w + 40);
    ExpectLayoutRules(points);

    // The window cannot be made narrower than that.
    form->resize(1000, 800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->height() == 800; }));
    EXPECT_EQ(form->width(), 3 * w + 40);
    ExpectLayoutRules(points);
}

TEST_F(LayoutTest, SmallFontKeepsTheStartMinimum)
{
    StartWithFont(12);
    EXPECT_EQ(form->minimumSize(), QSize(1000, 700));
}

TEST_F(LayoutTest, RestoringAMinimisedWindowLaysItOutAgain)
{
    StartWithFont(12);
    Activate();
    form->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMinimized(); }));
    // Moved out of place while minimised: nothing is laid out then.
    RichEdit1()->setGeometry(0, 0, 5, 5);
    form->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isMinimized(); }));
    ExpectLayoutRules(12);
}

TEST_F(LayoutTest, TextAreasTakeFontColourAndBackgroundButtonsOnlyTheFont)
{
    const QPalette standard = QApplication::palette();
    Store({{QStringLiteral("FontName"), QString::fromLatin1(kFace)},
           {QStringLiteral("FontSize"), 24},
           {QStringLiteral("FontStyle"), 2},            // bold
           {QStringLiteral("FontColor"), 0x000000C0},   // red, as 00BBGGRR
           {QStringLiteral("BackColor"), 0x00F0CAA6}}); // sky blue
    Start();
    const QColor red(0xC0, 0, 0);
    const QColor sky(0xA6, 0xCA, 0xF0);
    for (const QWidget *area : std::initializer_list<const QWidget *>{RichEdit1(), form->statusBar(), StatusPanel()}) {
        SCOPED_TRACE(area->objectName().toStdString());
        EXPECT_EQ(area->font().family(), QString::fromLatin1(kFace));
        EXPECT_EQ(area->font().pointSize(), 24);
        EXPECT_TRUE(area->font().bold());
        EXPECT_EQ(area->palette().color(area->backgroundRole()), sky);
        EXPECT_EQ(area->palette().color(area->foregroundRole()), red);
    }
    EXPECT_EQ(RichEdit1()->palette().color(QPalette::Base), sky);
    EXPECT_EQ(RichEdit1()->palette().color(QPalette::Text), red);
    EXPECT_TRUE(form->statusBar()->autoFillBackground());
    for (const QPushButton *button : {Btn1Erforschung(), Btn2Pruefung(), Btn3Stoppen(), Btn4Beenden(),
                                      Btn5ShortcutErforschung(), Btn6ShortcutPruefung()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(button->font().family(), QString::fromLatin1(kFace));
        EXPECT_EQ(button->font().pointSize(), 24);
        EXPECT_TRUE(button->font().bold());
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            EXPECT_EQ(button->palette().color(group, QPalette::ButtonText),
                      standard.color(group, QPalette::ButtonText));
            EXPECT_EQ(button->palette().color(group, QPalette::Button), standard.color(group, QPalette::Button));
        }
    }
}

TEST_F(LayoutTest, CaptionIsAlsoTheApplicationTitle)
{
    Start();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tastavox V1.22"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Tastavox V1.22"));
}

// ---- start size and placement ----

struct InitialSizeCase {
    QSize workArea;
    QSize requested, minimum, maximum;
    TInitialSize expected;
};

void PrintTo(const InitialSizeCase &c, std::ostream *out)
{
    *out << "work area " << c.workArea.width() << 'x' << c.workArea.height();
}

class InitialSizeTest : public ::testing::TestWithParam<InitialSizeCase> {};

TEST_P(InitialSizeTest, CutToTheWorkAreaAndKeptWithinItsLimits)
{
    const InitialSizeCase &c = GetParam();
    EXPECT_EQ(InitialSizeFor(c.requested, c.minimum, c.maximum, c.workArea), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    WorkAreas, InitialSizeTest,
    ::testing::Values(
        InitialSizeCase{{1600, 1200}, {1200, 900}, {1000, 700}, {0, 0}, {{1200, 900}, {1000, 700}, {0, 0}}},
        InitialSizeCase{{1280, 800}, {1200, 900}, {1000, 700}, {0, 0}, {{1200, 800}, {1000, 700}, {0, 0}}},
        InitialSizeCase{{900, 600}, {1200, 900}, {1000, 700}, {0, 0}, {{900, 600}, {900, 600}, {0, 0}}},
        InitialSizeCase{{1024, 650}, {1200, 900}, {1000, 700}, {0, 0}, {{1024, 650}, {1000, 650}, {0, 0}}},
        // A maximum below the minimum is raised to it.
        InitialSizeCase{{1600, 1200}, {1200, 900}, {1000, 700}, {800, 600}, {{1000, 700}, {1000, 700}, {1000, 700}}},
        InitialSizeCase{{1600, 1200}, {1200, 900}, {1000, 700}, {1100, 0}, {{1100, 900}, {1000, 700}, {1100, 0}}},
        // Without a known work area nothing is cut.
        InitialSizeCase{{0, 0}, {1200, 900}, {1000, 700}, {0, 0}, {{1200, 900}, {1000, 700}, {0, 0}}}));

TEST(ApplyInitialSize, SmallWorkAreaBecomesSizeAndMinimum)
{
    QWidget window;
    ApplyInitialSize(window, 1200, 900, 1000, 700, 0, 0, QRect(0, 0, 900, 600));
    EXPECT_EQ(window.size(), QSize(900, 600));
    EXPECT_EQ(window.minimumSize(), QSize(900, 600));
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    ApplyInitialSize(window, 1200, 900, 1000, 700, 1100, 800, QRect(0, 0, 1280, 800));
    EXPECT_EQ(window.size(), QSize(1100, 800));
    EXPECT_EQ(window.minimumSize(), QSize(1000, 700));
    EXPECT_EQ(window.maximumSize(), QSize(1100, 800));
}

TEST_F(LayoutTest, NormalWindowIsCentredInTheWorkArea)
{
    Start();
    const QRect work = WorkAreaOf(form.get());
    // Once the window manager has framed the window, if it does so in time.
    (void)QTest::qWaitFor([&] { return form->frameGeometry().size() != form->size(); });
    // The window places itself as it is shown the first time, before it is
    // mapped: it cannot know its frame yet, so the rule centres its own area.
    // The window manager keeps that place; centring it by its own rule would
    // centre the frame instead.
    EXPECT_EQ(form->geometry().topLeft(), QPoint((work.width() - form->width()) / 2 + work.left(),
                                                 (work.height() - form->height()) / 2 + work.top()))
        << "frame " << form->frameGeometry().x() << ',' << form->frameGeometry().y();
}

TEST_F(LayoutTest, FirstRunOpensMaximisedAtTheWorkAreaCorner)
{
    RegistryKey::DeleteKey(kSettingsKey);
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMaximized(); }));
    const QRect work = WorkAreaOf(form.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry().topLeft() == work.topLeft(); }));
}

// ---- bringing the window to the front ----

class ForegroundTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_EQ(observer.Open("Beobachter"), QString());
    }
    void TearDown() override
    {
        otherProgram.kill();
        otherProgram.waitForFinished();
        MainWindowFixture::TearDown();
    }
    // As the window manager sees it, asked on a connection of another program.
    bool IsActive(const QWidget *window)
    {
        return observer.ActiveWindow() == static_cast<xcb_window_t>(window->winId());
    }
    // Another program opens a window, which the window manager puts in front.
    void OtherProgramInFront()
    {
        otherProgram.start(QStringLiteral("xmessage"), {QStringLiteral("Anderes Programm")});
        ASSERT_TRUE(otherProgram.waitForStarted()) << "the test needs xmessage (x11-utils)";
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == nullptr; }));
    }
    void PostToForm(int type) { QCoreApplication::postEvent(form.get(), new QEvent(static_cast<QEvent::Type>(type))); }

    TSecondClient observer;
    QProcess otherProgram;
};

TEST_F(ForegroundTest, BringsAMinimisedWindowBackAndActive)
{
    Start();
    Activate();
    form->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMinimized() && !form->isActiveWindow(); }));
    EXPECT_TRUE(BringToForeground(form.get()));
    EXPECT_TRUE(IsActive(form.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isMinimized() && form->isActiveWindow(); }));
}

TEST_F(ForegroundTest, TakesTheFrontFromAnotherProgram)
{
    Start();
    OtherProgramInFront();
    EXPECT_TRUE(BringToForeground(form.get()));
    EXPECT_TRUE(IsActive(form.get()));
    // Asked again while in front: nothing to do, and it says so.
    EXPECT_TRUE(BringToForeground(form.get()));
}

TEST_F(ForegroundTest, RelayedSetFocusBringsAMinimisedWindowBack)
{
    Start();
    Activate();
    form->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMinimized() && !form->isActiveWindow(); }));
    PostToForm(WM_RELAY_SETFOCUS);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !form->isMinimized() && form->isActiveWindow() && IsActive(form.get()); }));
}

TEST_F(ForegroundTest, RelayedSetFocusBringsOwnedWindowsLast)
{
    Start();
    Activate();
    QDialog owned(form.get());
    owned.setWindowTitle(QStringLiteral("Stimme"));
    owned.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owned));
    OtherProgramInFront();
    PostToForm(WM_RELAY_SETFOCUS);
    // Brought forward after the main window, it ends in front.
    EXPECT_TRUE(QTest::qWaitFor([&] { return owned.isActiveWindow() && IsActive(&owned); }));
}

// While a modal dialog is open the window manager keeps it on screen when
// the main window is minimised; the main window comes back, the dialog on top.
TEST_F(ForegroundTest, RelayedSetFocusPutsAnOpenModalDialogOnTop)
{
    Start();
    Activate();
    QDialog dialog(form.get());
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    form->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMinimized(); }));
    PostToForm(WM_RELAY_SETFOCUS);
    // Qt and the window manager both, once they agree.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isMinimized() && dialog.isActiveWindow() && IsActive(&dialog); }));
}

TEST_F(ForegroundTest, RelayMessagesAreIgnoredWhileClosing)
{
    Start();
    OtherProgramInFront();
    form->IsClosing = true;
    PostToForm(WM_RELAY_SETFOCUS);
    PostToForm(WM_RELAY_CLOSE);
    QCoreApplication::sendPostedEvents(form.get());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(IsActive(form.get()));
    form->IsClosing = false;
}

TEST_F(ForegroundTest, RelayedCloseClosesAsBeendenAndSaves)
{
    Start();
    Store({{QStringLiteral("SoundEin"), 0}});
    PostToForm(WM_RELAY_CLOSE);
    QCoreApplication::sendPostedEvents(form.get());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->IsClosing);
    // Every value written again from memory, where sounds are still on.
    EXPECT_EQ(StoredInteger(QStringLiteral("SoundEin")), 1);
}

} // namespace
