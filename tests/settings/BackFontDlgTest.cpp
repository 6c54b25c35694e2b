// The font and colour dialog on the offscreen platform, with the fonts
// fontconfig really has: what it shows first, what it gives back after OK
// for each state of its controls, its size rule, the question about equal
// colours, what it says to the screen reader, its paste guard and its place
// on the screen.

#include "../gui/MessageBoxAnswerer.h"
#include "settings/BackFontDlgC.h"
#include "settings/DigitField.h"
#include "settings/SpinButtons.h"
#include "ui/Layout.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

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

inline std::string Describe(const QRect &r)
{
    std::ostringstream out;
    PrintTo(r, &out);
    return out.str();
}

namespace {

// The start font: a face Debian does not have, in the system's text colour.
TDisplayFont StartFont()
{
    return TDisplayFont{};
}

// The family fontconfig draws a face name in.
QString Rendered(const QString &face)
{
    return QFontInfo(ToQFont(TDisplayFont{face})).family();
}

class BackFontDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = std::make_unique<QWidget>();
        owner->setGeometry(100, 80, 1000, 700);
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    }
    void TearDown() override
    {
        dialog.reset();
        owner.reset();
        EXPECT_EQ(boxes.Unseen(), QStringList()) << "message boxes the test did not expect";
    }

    // Opens the dialog modally, as the main window does, without blocking the
    // test, and waits for the focus to reach the font list.
    TBackFontDlg &Open(const TDisplayFont &font, TColor back, bool withScreenReader = true)
    {
        current = font;
        dialog = std::make_unique<TBackFontDlg>(owner.get(), back, &current, Announcer(withScreenReader));
        dialog->open();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == Fonts(); }))
            << "the focus moves to the font list after showing";
        return *dialog;
    }
    TBackFontDlg::TAnnounce Announcer(bool withScreenReader)
    {
        if (!withScreenReader)
            return {};
        return [this](const QString &text) { spoken.append(text); };
    }

    template <class T> T *Find(const char *name) const
    {
        T *found = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << "no " << name;
        return found;
    }
    QTreeWidget *Fonts() const { return Find<QTreeWidget>("LvFonts"); }
    DigitField *Size() const { return Find<DigitField>("LeSize"); }
    QCheckBox *Bold() const { return Find<QCheckBox>("CbBold"); }
    QComboBox *TextColors() const { return Find<QComboBox>("CoBoColors"); }
    QComboBox *BackColors() const { return Find<QComboBox>("CoBoBackColors"); }
    QLineEdit *Preview() const { return Find<QLineEdit>("EditTest"); }
    QPushButton *Ok() const { return Find<QPushButton>("Btn1OK"); }
    QPushButton *Cancel() const { return Find<QPushButton>("Btn2Cancel"); }
    QWidget *Focused() const { return QApplication::focusWidget(); }

    QString SelectedCaption() const
    {
        const auto selected = Fonts()->selectedItems();
        return selected.isEmpty() ? QString() : selected.first()->text(0);
    }
    int RowOf(const QString &family) const { return static_cast<int>(dialog->Families().indexOf(family)); }
    // Moves through the font list with the arrow keys, as a user does.
    void PickFont(int row)
    {
        Fonts()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Fonts(), Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(Fonts(), Qt::Key_Down);
        ASSERT_EQ(Fonts()->indexOfTopLevelItem(Fonts()->selectedItems().value(0)), row);
    }
    // An entry of a colour list chosen with the keyboard.
    static void PickColor(QComboBox *list, int index)
    {
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        ASSERT_EQ(list->currentIndex(), index);
    }
    void TypeSize(const QString &text)
    {
        Size()->setFocus(Qt::TabFocusReason);
        Size()->selectAll();
        QTest::keyClick(Size(), Qt::Key_Backspace);
        QTest::keyClicks(Size(), text);
    }
    TDisplayFont Confirmed()
    {
        QTest::mouseClick(Ok(), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        TDisplayFont font;
        dialog->GetNewFont(font);
        return font;
    }

    std::unique_ptr<QWidget> owner;
    std::unique_ptr<TBackFontDlg> dialog;
    TDisplayFont current;
    QStringList spoken;
    MessageBoxAnswerer boxes;
};

TEST(BackFontDlgTexts, GermanDefaults)
{
    const TBackFontDlgTexts t = TBackFontDlgTexts::Defaults();
    const std::pair<QString, const char *> fields[] = {
        {t.WindowCaption, "Schrifteinstellungen"},
        {t.FontColumnCaption, "Schriftart"},
        {t.FontSizeCaption, "Schrift&größe (%1-%2):"},
        {t.BoldCaption, "&Fett"},
        {t.PreviewText, "Das ist eine Vorschau, wie der Text aussehen wird."},
        {t.OkCaption, "O&K"},
        {t.CancelCaption, "&Abbrechen"},
        {t.InsertCaption, "Einfügen"},
        {t.CopyCaption, "&Kopieren"},
        {t.SelectAllCaption, "Alles &markieren"},
        {t.BackgroundSuffix, " (Hintergrund)"},
        {t.EqualColorsQuestion,
         "Schriftfarbe und Hintergrundfarbe sind identisch!\r\nSoll trotzdem fortgesetzt werden?"},
        {t.TolkFontName, "Schriftart: %1"},
        {t.TolkFontColor, "Schriftfarbe: %1"},
        {t.TolkFontSize, "Schriftgröße (%1 bis %2): %3"},
        {t.TolkBackColor, "Hintergrundfarbe: %1"},
    };
    for (const auto &[field, expected] : fields)
        EXPECT_EQ(field, QString::fromUtf8(expected));
    EXPECT_EQ(t.ColorNames, DefaultColorNames());
    EXPECT_EQ(t.ColorNames[16], QStringLiteral("Braun"));
}

TEST(BackFontDlgTexts, EmptyFieldsAndNamesTakeTheDefaults)
{
    EXPECT_EQ(TBackFontDlgTexts{}.CompletedByDefaults(), TBackFontDlgTexts::Defaults());

    TBackFontDlgTexts given;
    given.WindowCaption = QStringLiteral("Font");
    given.TolkBackColor = QStringLiteral("Background: %1");
    given.ColorNames[2] = QStringLiteral("Yellow");
    const TBackFontDlgTexts t = given.CompletedByDefaults();
    EXPECT_EQ(t.WindowCaption, QStringLiteral("Font"));
    EXPECT_EQ(t.TolkBackColor, QStringLiteral("Background: %1"));
    EXPECT_EQ(t.ColorNames[2], QStringLiteral("Yellow"));
    EXPECT_EQ(t.ColorNames[1], QStringLiteral("Weiß"));
    EXPECT_EQ(t.BoldCaption, QStringLiteral("&Fett"));
    EXPECT_EQ(t.BackgroundSuffix, QStringLiteral(" (Hintergrund)"));
}

TEST_F(BackFontDlgTest, CallersTextsReachTheControls)
{
    TBackFontDlgTexts texts;
    texts.WindowCaption = QStringLiteral("Font");
    texts.ColorNames[0] = QStringLiteral("Black");
    texts.BackgroundSuffix = QStringLiteral(" (back)");
    texts.FontSizeCaption = QStringLiteral("&Size (%1 to %2):");
    current = StartFont();
    dialog = std::make_unique<TBackFontDlg>(owner.get(), clWhite, &current, texts, Announcer(true));
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Font"));
    EXPECT_EQ(TextColors()->itemText(0), QStringLiteral("Black"));
    EXPECT_EQ(BackColors()->itemText(0), QStringLiteral("Black (back)"));
    EXPECT_EQ(BackColors()->itemText(1), QStringLiteral("*Weiß (back)"));
    EXPECT_EQ(Find<QLabel>("LeSizeLabel")->text(), QStringLiteral("&Size (5 to 35):"));
    EXPECT_EQ(Bold()->text(), QStringLiteral("&Fett"));
}

TEST_F(BackFontDlgTest, OpensOnWhatTheUserSeesNow)
{
    // The start settings: Arial 12 in the system's text colour on white.
    Open(StartFont(), clWhite);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Schrifteinstellungen"));
    EXPECT_EQ(Fonts()->headerItem()->text(0), QStringLiteral("Schriftart"));
    EXPECT_EQ(Fonts()->topLevelItemCount(), dialog->Families().size());
    EXPECT_EQ(dialog->Families(), QFontDatabase::families()) << "item i stands for family i";
    EXPECT_EQ(SelectedCaption(), QStringLiteral("*") + Rendered(QStringLiteral("Arial")));
    int marked = 0;
    for (int i = 0; i < Fonts()->topLevelItemCount(); ++i)
        marked += Fonts()->topLevelItem(i)->text(0).startsWith(u'*');
    EXPECT_EQ(marked, 1) << "one current face";

    EXPECT_EQ(Size()->text(), QStringLiteral("12"));
    EXPECT_FALSE(Bold()->isChecked());
    EXPECT_EQ(TextColors()->count(), 17);
    EXPECT_EQ(TextColors()->currentText(), QStringLiteral("Schwarz")) << "no mark: the system colour is no entry";
    EXPECT_EQ(BackColors()->currentText(), QStringLiteral("*Weiß (Hintergrund)"));
    EXPECT_EQ(BackColors()->itemText(16), QStringLiteral("Braun (Hintergrund)"));
    EXPECT_EQ(Preview()->text(), QStringLiteral("Das ist eine Vorschau, wie der Text aussehen wird."));
    EXPECT_TRUE(Ok()->isEnabled());
    EXPECT_EQ(spoken, QStringList{QStringLiteral("Schriftart: *") + Rendered(QStringLiteral("Arial"))});

    // A named text colour and an installed face are marked where they are.
    TDisplayFont font;
    font.Name = QStringLiteral("dejavu serif");
    font.Color = 0x0000FF;
    font.Bold = true;
    font.Size = 30;
    Open(font, 0x00FFFF);
    EXPECT_EQ(SelectedCaption(), QStringLiteral("*DejaVu Serif")) << "names are compared ignoring case";
    EXPECT_EQ(Size()->text(), QStringLiteral("30"));
    EXPECT_TRUE(Bold()->isChecked());
    EXPECT_EQ(TextColors()->currentText(), QStringLiteral("*Rot"));
    EXPECT_EQ(BackColors()->currentText(), QStringLiteral("*Gelb (Hintergrund)"));
}

TEST_F(BackFontDlgTest, APlainOkChangesNothing)
{
    struct Case {
        const char *face;
        TColor text, back;
        int size;
        bool bold;
    };
    const Case cases[] = {
        // Not installed: drawn in Liberation Sans, kept as "Arial".
        {"Arial", clWindowText, clWhite, 12, false},
        {"Helvetica", 0x0000FF, 0x000000, 5, true},
        {"Keine solche Schrift", 0x123456, 0x00FFFF, 35, false},
        {"DejaVu Sans Mono", 0xFFFFFF, static_cast<TColor>(0xFF00000F), 20, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.face);
        TDisplayFont font;
        font.Name = QString::fromUtf8(c.face);
        font.Color = c.text;
        font.Size = c.size;
        font.Bold = c.bold;
        font.Charset = 2;
        Open(font, c.back);
        EXPECT_EQ(SelectedCaption(), QStringLiteral("*") + Rendered(font.Name))
            << "the face fontconfig draws it in is the current one";
        EXPECT_EQ(Confirmed(), font);
        EXPECT_EQ(dialog->NewBackColor(), c.back);
    }
}

TEST_F(BackFontDlgTest, WhatOkGivesBackFromEachControl)
{
    const QString serif = QStringLiteral("DejaVu Serif");
    const QString mono = QStringLiteral("Liberation Mono");
    struct Case {
        QString pick; // empty: leave the font list
        const char *size;
        bool toggleBold;
        int text, back; // -1: leave the list
        QString face;
        int expectedSize;
        bool bold;
        TColor textColor, backColor;
    };
    const Case cases[] = {
        {serif, nullptr, false, -1, -1, serif, 14, false, 0x0000FF, 0xFFFFFF},
        {mono, "30", true, 2, 0, mono, 30, true, 0x00FFFF, 0x000000},
        {QString(), "5", false, 0, 2, QStringLiteral("Arial"), 5, false, 0x000000, 0x00FFFF},
        {QString(), "35", true, 16, 15, QStringLiteral("Arial"), 35, true, 0x000080, 0xC0C0C0},
        // The current face picked again is the face as stored, not its stand-in.
        {QStringLiteral("*"), "8", false, 1, 3, QStringLiteral("Arial"), 8, false, 0xFFFFFF, 0xFF0000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pick.toStdString() + " " + (c.size ? c.size : "-"));
        TDisplayFont font;
        font.Size = 14;
        font.Color = 0x0000FF;
        font.Italic = true;
        font.Underline = true;
        font.StrikeOut = true;
        font.Charset = 238;
        Open(font, clWhite);
        if (c.pick == QStringLiteral("*")) {
            PickFont(0);
            PickFont(RowOf(Rendered(QStringLiteral("Arial"))));
        } else if (!c.pick.isEmpty()) {
            ASSERT_GE(RowOf(c.pick), 0) << "installed by scripts/install-deps";
            PickFont(RowOf(c.pick));
        }
        if (c.size)
            TypeSize(QString::fromLatin1(c.size));
        if (c.toggleBold)
            QTest::keyClick(Bold(), Qt::Key_Space);
        if (c.text >= 0)
            PickColor(TextColors(), c.text);
        if (c.back >= 0)
            PickColor(BackColors(), c.back);
        const TDisplayFont chosen = Confirmed();
        EXPECT_EQ(chosen.Name, c.face);
        EXPECT_EQ(chosen.Size, c.expectedSize);
        EXPECT_EQ(chosen.Bold, c.bold);
        EXPECT_FALSE(chosen.Italic) << "italic, underline and strike-out are dropped";
        EXPECT_FALSE(chosen.Underline);
        EXPECT_FALSE(chosen.StrikeOut);
        EXPECT_EQ(chosen.Charset, 238);
        EXPECT_EQ(chosen.Color, c.textColor);
        EXPECT_EQ(dialog->NewBackColor(), c.backColor);
    }
}

TEST_F(BackFontDlgTest, AnUnmatchedColourStaysUntilAnEntryIsPicked)
{
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "Schwarz picked" : "left alone");
        TDisplayFont font;
        font.Color = clWindowText;
        Open(font, 0x123456);
        EXPECT_EQ(TextColors()->currentIndex(), 0);
        EXPECT_EQ(BackColors()->currentIndex(), 0);
        if (pick) {
            // Down and back up again: a pick of the entry shown first.
            PickColor(TextColors(), 1);
            PickColor(TextColors(), 0);
            PickColor(BackColors(), 1);
            PickColor(BackColors(), 0);
            boxes.AnswerWith(QMessageBox::Yes);
        }
        const TDisplayFont chosen = Confirmed();
        EXPECT_EQ(chosen.Color, pick ? clBlack : clWindowText);
        EXPECT_EQ(dialog->NewBackColor(), pick ? clBlack : 0x123456);
        if (pick)
            EXPECT_EQ(boxes.Texts().size(), 1) << "black on black is asked about";
    }
}

TEST_F(BackFontDlgTest, GetNewFontOntoTheDialogsOwnFont)
{
    TDisplayFont font;
    font.Name = QStringLiteral("DejaVu Sans");
    font.Italic = true;
    Open(font, clWhite);
    PickColor(TextColors(), 12);
    QTest::keyClick(Bold(), Qt::Key_Space);
    // The main window passes DisplayFont as the font to read and to write.
    dialog->GetNewFont(current);
    EXPECT_EQ(current.Name, QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(current.Bold);
    EXPECT_FALSE(current.Italic);
    EXPECT_EQ(current.Color, 0x0000FF);
    dialog->reject();
}

TEST_F(BackFontDlgTest, OkNeedsASizeInRange)
{
    Open(StartFont(), clWhite);
    struct Case {
        const char *typed;
        bool ok;
    };
    const Case cases[] = {
        {"4", false}, {"5", true},  {"35", true},  {"36", false}, {"", false},
        {"0", false}, {"05", true}, {"99", false}, {"12", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        TypeSize(QString::fromLatin1(c.typed));
        EXPECT_EQ(Ok()->isEnabled(), c.ok);
    }
    // Return does nothing while OK is off.
    TypeSize(QStringLiteral("4"));
    QTest::keyClick(Size(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());

    // Leaving the field puts a number into range; an empty field gives 5.
    const std::pair<const char *, const char *> left[] = {{"", "5"}, {"4", "5"}, {"9", "9"}, {"40", "35"}};
    for (const auto &[typed, shown] : left) {
        SCOPED_TRACE(typed);
        TypeSize(QString::fromLatin1(typed));
        QTest::keyClick(Size(), Qt::Key_Tab);
        EXPECT_EQ(Size()->text(), QString::fromLatin1(shown));
        EXPECT_TRUE(Ok()->isEnabled());
        EXPECT_EQ(QFontInfo(Preview()->font()).pointSize(), Size()->text().toInt()) << "the preview follows";
    }
}

TEST_F(BackFontDlgTest, SpinButtonsStopAtTheRangeAndTheSizeShowsInThePreview)
{
    TDisplayFont font;
    font.Size = 34;
    Open(font, clWhite);
    auto *spin = Find<SpinButtons>("UpDown1");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->Minimum(), kFontSizeMin);
    EXPECT_EQ(spin->Maximum(), kFontSizeMax);
    QToolButton *up = spin->findChild<QToolButton *>(QStringLiteral("Up"));
    QToolButton *down = spin->findChild<QToolButton *>(QStringLiteral("Down"));
    ASSERT_TRUE(up && down);
    EXPECT_EQ(up->accessibleName(), QStringLiteral("Erhöhen"));
    EXPECT_EQ(down->accessibleName(), QStringLiteral("Verringern"));
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(Size()->text(), QStringLiteral("35"));
    EXPECT_EQ(Preview()->font().pointSize(), 35);

    TypeSize(QStringLiteral("6"));
    QTest::keyClick(Size(), Qt::Key_Down);
    QTest::keyClick(Size(), Qt::Key_Down);
    EXPECT_EQ(Size()->text(), QStringLiteral("5"));
    EXPECT_EQ(Preview()->font().pointSize(), 5);
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(Size()->text(), QStringLiteral("5"));
    QTest::keyClick(Size(), Qt::Key_Up);
    EXPECT_EQ(Preview()->font().pointSize(), 6);
}

TEST_F(BackFontDlgTest, ThePreviewShowsTheChoice)
{
    Open(StartFont(), clWhite);
    const auto previewColors = [this] {
        const QPalette palette = Preview()->palette();
        return std::make_pair(palette.color(QPalette::Text), palette.color(QPalette::Base));
    };
    const int serif = RowOf(QStringLiteral("DejaVu Serif"));
    ASSERT_GE(serif, 0);
    PickFont(serif);
    EXPECT_EQ(QFontInfo(Preview()->font()).family(), QStringLiteral("DejaVu Serif"));
    QTest::keyClick(Bold(), Qt::Key_Space);
    EXPECT_TRUE(Preview()->font().bold());
    PickColor(TextColors(), 1);
    PickColor(BackColors(), 0);
    EXPECT_EQ(previewColors(), std::make_pair(QColor(Qt::white), QColor(Qt::black)));
    PickColor(TextColors(), 0);
    PickColor(BackColors(), 2);
    EXPECT_EQ(previewColors(), std::make_pair(QColor(Qt::black), QColor(Qt::yellow)));
    dialog->reject();
}

TEST_F(BackFontDlgTest, EqualColoursAreAskedAbout)
{
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        const qsizetype before = boxes.Texts().size();
        Open(StartFont(), clWhite);
        PickColor(TextColors(), 2);
        PickColor(BackColors(), 2);
        Ok()->setFocus();
        boxes.AnswerWith(answer);
        QTest::mouseClick(Ok(), Qt::LeftButton);
        ASSERT_EQ(boxes.Texts().size(), before + 1);
        EXPECT_EQ(
            boxes.Texts().last(),
            QStringLiteral("Schriftfarbe und Hintergrundfarbe sind identisch!\nSoll trotzdem fortgesetzt werden?"));
        EXPECT_EQ(boxes.Descriptions().last(), boxes.Texts().last());
        if (answer == QMessageBox::Yes) {
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(QTest::qWaitFor([this] { return Focused() == TextColors(); })) << "back on the text colour";
            // Cancel never asks.
            QTest::keyClick(Focused(), Qt::Key_Escape);
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            EXPECT_EQ(boxes.Texts().size(), before + 1);
        }
    }
}

TEST_F(BackFontDlgTest, EachListAndTheSizeFieldSayWhatTheyHoldWhenEntered)
{
    Open(StartFont(), clWhite);
    const QString current = QStringLiteral("*") + Rendered(QStringLiteral("Arial"));
    const std::pair<const char *, QString> tabOrder[] = {
        {"LeSize", QStringLiteral("Schriftgröße (5 bis 35): 12")},
        {"CbBold", QString()},
        {"CoBoColors", QStringLiteral("Schriftfarbe: Schwarz")},
        {"CoBoBackColors", QStringLiteral("Hintergrundfarbe: *Weiß (Hintergrund)")},
        {"EditTest", QString()},
        {"Btn1OK", QString()},
        {"Btn2Cancel", QString()},
        {"LvFonts", QStringLiteral("Schriftart: ") + current},
    };
    QStringList expected{QStringLiteral("Schriftart: ") + current};
    for (const auto &[name, said] : tabOrder) {
        QTest::keyClick(Focused(), Qt::Key_Tab);
        EXPECT_EQ(Focused()->objectName(), QString::fromLatin1(name));
        if (!said.isEmpty())
            expected << said;
    }
    EXPECT_EQ(spoken, expected);

    // What the control holds when it is entered.
    PickFont(0);
    TypeSize(QStringLiteral("27"));
    QTest::keyClick(Size(), Qt::Key_Tab);
    PickColor(TextColors(), 5);
    spoken.clear();
    for (QWidget *control : std::initializer_list<QWidget *>{Fonts(), Size(), TextColors(), BackColors()}) {
        Cancel()->setFocus(Qt::TabFocusReason);
        control->setFocus(Qt::TabFocusReason);
    }
    EXPECT_EQ(spoken,
              QStringList({QStringLiteral("Schriftart: ") + Fonts()->topLevelItem(0)->text(0),
                           QStringLiteral("Schriftgröße (5 bis 35): 27"), QStringLiteral("Schriftfarbe: Himmelblau"),
                           QStringLiteral("Hintergrundfarbe: *Weiß (Hintergrund)")}));
    dialog->reject();
}

TEST_F(BackFontDlgTest, WithoutAScreenReaderTheDialogWorksSilently)
{
    Open(StartFont(), clWhite, false);
    QTest::keyClick(Focused(), Qt::Key_Tab);
    PickColor(TextColors(), 3);
    EXPECT_EQ(Confirmed().Color, 0xFF0000);
    EXPECT_TRUE(spoken.isEmpty());
}

TEST_F(BackFontDlgTest, EveryControlHasItsGermanName)
{
    Open(StartFont(), clWhite);
    const std::pair<const char *, const char *> names[] = {
        {"LvFonts", "Schriftart"},   {"LeSize", "Schriftgröße (5-35):"}, {"UpDown1", "Schriftgröße (5-35):"},
        {"CbBold", "Fett"},          {"EditTest", "Vorschau"},           {"Btn1OK", "OK"},
        {"Btn2Cancel", "Abbrechen"},
    };
    for (const auto &[object, name] : names) {
        SCOPED_TRACE(object);
        auto *widget = Find<QWidget>(object);
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(name));
    }
    // A list's name on this platform is its entry; screen readers name it
    // by the label it is the buddy of.
    const std::pair<const char *, const char *> lists[] = {{"CoBoColors", "Schriftfarbe"},
                                                           {"CoBoBackColors", "Hintergrundfarbe"}};
    for (const auto &[object, name] : lists) {
        SCOPED_TRACE(object);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(Find<QWidget>(object));
        ASSERT_NE(accessible, nullptr);
        QStringList labels;
        for (const auto &[label, relation] : accessible->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        EXPECT_EQ(labels, QStringList{QString::fromUtf8(name)});
    }
    EXPECT_EQ(Find<QLabel>("LeSizeLabel")->text(), QStringLiteral("Schrift&größe (5-35):"));
    EXPECT_EQ(Find<QLabel>("LeSizeLabel")->buddy(), Size());

    // The label's accelerator and a click on it both lead to the field.
    QTest::keyClick(dialog.get(), Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(Focused(), Size());
    Fonts()->setFocus();
    QTest::mouseClick(Find<QLabel>("LeSizeLabel"), Qt::LeftButton);
    EXPECT_EQ(Focused(), Size());
    dialog->reject();
}

TEST_F(BackFontDlgTest, NothingCanBePastedIntoTheSizeField)
{
    Open(StartFont(), clWhite);
    for (const QString &clip : {QStringLiteral("7"), QStringLiteral("20"), QStringLiteral("x")}) {
        SCOPED_TRACE(clip.toStdString());
        QGuiApplication::clipboard()->setText(clip);
        TypeSize(QStringLiteral("1"));
        QSignalSpy refused(Size(), &DigitField::PasteRefused);
        QTest::keyClick(Size(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(Size(), Qt::Key_Insert, Qt::ShiftModifier);
        QTest::mouseClick(Size(), Qt::MiddleButton);
        EXPECT_EQ(Size()->text(), QStringLiteral("1"));
        EXPECT_GE(refused.count(), 2) << "each paste answered (with a beep)";
        EXPECT_FALSE(Size()->acceptDrops());
    }
    for (const auto reason : {QContextMenuEvent::Mouse, QContextMenuEvent::Keyboard}) {
        QContextMenuEvent menuEvent(reason, QPoint(2, 2), Size()->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(Size(), &menuEvent);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the field's menu offers nothing";
    }
    auto *paste = Find<QAction>("PuEinfuegen");
    EXPECT_FALSE(paste->isVisible());
    EXPECT_EQ(paste->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
    dialog->reject();
}

TEST_F(BackFontDlgTest, ThePreviewCanBeSelectedAndCopied)
{
    Open(StartFont(), clWhite);
    auto *menu = Find<QMenu>("PuMenuVorschau");
    auto *selectAll = Find<QAction>("PuVorschauAllesMarkieren");
    auto *copy = Find<QAction>("PuVorschauKopieren");
    EXPECT_EQ(selectAll->text(), QStringLiteral("Alles &markieren"));
    EXPECT_EQ(copy->text(), QStringLiteral("&Kopieren"));
    EXPECT_EQ(selectAll->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));

    const auto openMenu = [&] {
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(4, 4), Preview()->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(Preview(), &menuEvent);
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    };
    QTest::keyClick(Focused(), Qt::Key_Tab); // size field
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(Focused(), Qt::Key_Tab);
    ASSERT_EQ(Focused(), Preview());
    QCoreApplication::processEvents();
    EXPECT_FALSE(Preview()->hasSelectedText()) << "entering the preview selects nothing";
    openMenu();
    EXPECT_TRUE(selectAll->isEnabled());
    EXPECT_FALSE(copy->isEnabled()) << "nothing selected yet";
    // The arrow keys stop on it, so that the screen reader names it.
    QList<QAction *> visited;
    for (int i = 0; i < menu->actions().size(); ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
        visited << menu->activeAction();
    }
    EXPECT_TRUE(visited.contains(copy));
    menu->hide();
    selectAll->trigger();
    EXPECT_EQ(Preview()->selectedText(), Preview()->text());
    openMenu();
    EXPECT_TRUE(copy->isEnabled());
    menu->hide();
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Preview()->text());

    // The keys do the same in the preview.
    QGuiApplication::clipboard()->clear();
    Preview()->deselect();
    QTest::keyClick(Preview(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Preview(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Preview()->text());
    dialog->reject();
}

// Every control inside the client area, none overlapping another, and the
// whole dialog within the work area of its screen.
void ExpectTidyAndOnScreen(const QDialog &dialog)
{
    const QRect client = dialog.rect();
    const char *const controls[] = {"LvFonts",    "LeSizeLabel",    "LeSize",   "UpDown1", "CbBold",
                                    "CoBoColors", "CoBoBackColors", "EditTest", "Btn1OK",  "Btn2Cancel"};
    QList<QRect> placed;
    for (const char *name : controls) {
        SCOPED_TRACE(name);
        const auto *widget = dialog.findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(client.contains(widget->geometry())) << Describe(widget->geometry()) << " in " << Describe(client);
        for (const QRect &other : placed)
            EXPECT_FALSE(other.intersects(widget->geometry()))
                << Describe(widget->geometry()) << " on " << Describe(other);
        placed << widget->geometry();
    }
    const QRect work = WorkAreaOf(&dialog);
    EXPECT_TRUE(work.contains(dialog.frameGeometry())) << Describe(dialog.frameGeometry()) << " in " << Describe(work);
}

TEST_F(BackFontDlgTest, LaidOutWithinTheScreenAtEverySize)
{
    // The owner partly off the screen, the font large and a long family:
    // centred on the owner, the dialog would leave the screen.
    const QRect screen = WorkAreaOf(owner.get());
    owner->move(screen.right() - 300, screen.top() + 40);
    QString longest;
    for (const QString &family : QFontDatabase::families())
        if (family.size() > longest.size())
            longest = family;
    for (const int size : {5, 12, 24, 35}) {
        SCOPED_TRACE(size);
        TDisplayFont font;
        font.Name = longest;
        font.Size = size;
        Open(font, clWhite);
        ExpectTidyAndOnScreen(*dialog);
        EXPECT_GE(Cancel()->height(), ControlHeightFor(&Cancel()->font(), TControlKind::PushButton));
        // Growing the preview to the largest size never reaches the buttons.
        TypeSize(QStringLiteral("35"));
        QTest::keyClick(Size(), Qt::Key_Tab);
        ExpectTidyAndOnScreen(*dialog);
        dialog->reject();
    }
}

TEST_F(BackFontDlgTest, AtOrdinarySizesNoFamilyNameIsCut)
{
    TDisplayFont font;
    Open(font, clWhite);
    const QFontMetrics metrics(Fonts()->font());
    int widest = 0;
    for (int i = 0; i < Fonts()->topLevelItemCount(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(Fonts()->topLevelItem(i)->text(0)));
    EXPECT_GE(Fonts()->viewport()->width(), widest);
    EXPECT_EQ(Fonts()->columnWidth(0), Fonts()->viewport()->width()) << "one column as wide as the list";
    dialog->reject();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
