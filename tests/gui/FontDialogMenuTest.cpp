// The font and colour dialog opened from the real main window's view menu:
// what is confirmed reaches the log view, the buttons and the settings
// store, and comes back after a restart; Cancel and a plain OK change
// nothing the user sees or has stored.

#include "MainWindowFixture.h"
#include "settings/BackFontDlgC.h"
#include "settings/DigitField.h"
#include "ui/Layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace {

class FontDialogMenuTest : public MainWindowFixture {
protected:
    // Triggers the item; once the dialog runs modally, `work` is done on it.
    // Returns whether the dialog was seen at all.
    bool RunDialog(const std::function<void(TBackFontDlg &)> &work)
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<TBackFontDlg *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll.stop();
            seen = true;
            EXPECT_EQ(dialog->parentWidget(), form.get()) << "owned by the main window";
            work(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        poll.start();
        QTimer::singleShot(5000, &poll, [&] { poll.stop(); });
        MenuAnsSchriftart()->trigger();
        QCoreApplication::processEvents();
        return seen;
    }
    template <class T> static T *In(QWidget &dialog, const char *name)
    {
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        if (!found)
            ADD_FAILURE() << "the dialog has no " << name;
        return found;
    }
    static void PickFont(TBackFontDlg &dialog, const QString &family)
    {
        auto *list = In<QTreeWidget>(dialog, "LvFonts");
        const int row = static_cast<int>(dialog.Families().indexOf(family));
        ASSERT_GE(row, 0) << "installed by scripts/install-deps";
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(list, Qt::Key_Down);
    }
    static void PickColor(QComboBox *list, int index)
    {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
    }
    static void TypeSize(TBackFontDlg &dialog, const char *text)
    {
        auto *field = In<DigitField>(dialog, "LeSize");
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
    // Changes every control, then leaves with Escape, or with OK when `ok`.
    static void ChangeEverything(TBackFontDlg &dialog, bool ok)
    {
        PickFont(dialog, QStringLiteral("DejaVu Serif"));
        TypeSize(dialog, "20");
        QTest::keyClick(In<QCheckBox>(dialog, "CbBold"), Qt::Key_Space);
        PickColor(In<QComboBox>(dialog, "CoBoColors"), 1);     // Weiß
        PickColor(In<QComboBox>(dialog, "CoBoBackColors"), 0); // Schwarz
        if (ok)
            QTest::mouseClick(In<QPushButton>(dialog, "Btn1OK"), Qt::LeftButton);
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
    }

    // What the user sees of the font and colours in the main window.
    struct TSeen {
        QString family;
        int size;
        bool bold;
        QColor text, background;
        int buttonSize;

        bool operator==(const TSeen &) const = default;
    };
    TSeen Seen() const
    {
        const QPalette palette = RichEdit1()->palette();
        return {QFontInfo(RichEdit1()->font()).family(),
                RichEdit1()->font().pointSize(),
                RichEdit1()->font().bold(),
                palette.color(QPalette::Text),
                palette.color(QPalette::Base),
                Btn1Erforschung()->font().pointSize()};
    }
};

TEST_F(FontDialogMenuTest, OkReachesTheWindowAndTheStoreAndSurvivesARestart)
{
    Start();
    const int buttonWidthBefore = Btn1Erforschung()->width();
    ASSERT_TRUE(RunDialog([](TBackFontDlg &dialog) { ChangeEverything(dialog, true); })) << "no font dialog opened";

    EXPECT_EQ(DisplayFont.Name, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(DisplayFont.Size, 20);
    EXPECT_TRUE(DisplayFont.Bold);
    EXPECT_EQ(DisplayFont.Color, 0xFFFFFF);
    EXPECT_EQ(BackColor, 0x000000);
    const TSeen expected{QStringLiteral("DejaVu Serif"), 20, true, QColor(Qt::white), QColor(Qt::black), 20};
    EXPECT_EQ(Seen(), expected);
    EXPECT_GT(Btn1Erforschung()->width(), buttonWidthBefore) << "laid out again for the larger font";

    RegistryKey key;
    ASSERT_TRUE(key.OpenKey(kSettingsKey, false));
    EXPECT_EQ(key.ReadString(QStringLiteral("FontName")), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(key.ReadInteger(QStringLiteral("FontSize")), 20);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("FontStyle")), 2);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("FontColor")), 0xFFFFFF);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("BackColor")), 0);

    form.reset();
    ResetSettingsToDefaults();
    Start();
    EXPECT_EQ(Seen(), expected) << "after a restart";
}

TEST_F(FontDialogMenuTest, CancelAndAPlainOkChangeNothing)
{
    // The start font, which Debian draws in Liberation Sans, in the system's
    // text colour: only a size and the background are stored.
    Store({{QStringLiteral("FontSize"), 14}, {QStringLiteral("BackColor"), 0x00FFFF}});
    for (const bool plainOk : {false, true}) {
        SCOPED_TRACE(plainOk ? "plain OK" : "Cancel after changing everything");
        Start();
        const TDisplayFont font = DisplayFont;
        const TColor back = BackColor;
        const TSeen seen = Seen();
        ASSERT_EQ(font.Name, QStringLiteral("Arial"));
        ASSERT_EQ(font.Color, clWindowText);
        ASSERT_TRUE(RunDialog([plainOk](TBackFontDlg &dialog) {
            // Return on the Cancel button, where the focus is first, would cancel.
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == In<QWidget>(dialog, "LvFonts"); }));
            if (plainOk)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                ChangeEverything(dialog, false);
        }));
        EXPECT_EQ(DisplayFont, font);
        EXPECT_EQ(BackColor, back);
        EXPECT_EQ(Seen(), seen);
        // A plain OK saves, and saves what there was.
        EXPECT_EQ(StoredInteger(QStringLiteral("FontColor")),
                  plainOk ? std::optional<std::int32_t>(clWindowText) : std::nullopt);
        RegistryKey key;
        ASSERT_TRUE(key.OpenKey(kSettingsKey, false));
        EXPECT_EQ(key.ReadString(QStringLiteral("FontName")),
                  plainOk ? std::optional<QString>(QStringLiteral("Arial")) : std::nullopt);
        EXPECT_EQ(key.ReadInteger(QStringLiteral("FontSize")), 14);
        EXPECT_EQ(key.ReadInteger(QStringLiteral("BackColor")), 0x00FFFF);
        form.reset();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
