// The key-test and shortcut-test option dialogs on the offscreen platform:
// filled from a settings record, worked like a user works them (keys,
// clicks, focus) and read back; their OK rule, their number fields and
// their layout at two font sizes.

#include "settings/DatenC.h"
#include "settings/DigitField.h"
#include "settings/PruefOptDlgC.h"
#include "settings/ShortcutOptDlgC.h"
#include "settings/SpinButtons.h"
#include "ui/Layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QRect &r, std::ostream *out)
{
    *out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace {

const QString kBedenkzeitGesprochen = QStringLiteral("Bedenkzeit (0 bis 9 Sekunden, 0 bedeutet unbegrenzt)");
const QString kFragenGesprochen = QStringLiteral("Anzahl Fragen (0 bis 999, 0 bedeutet unbegrenzt)");

class OptionDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSettingsToDefaults(); }
    void TearDown() override
    {
        dialog.reset();
        ResetSettingsToDefaults();
    }

    TestOptionsDialog::TAnnounce Recorder()
    {
        return [this](const QString &text) { spoken.append(text); };
    }
    TPruefOptDlg &OpenKeyDialog(const TEinstellungen &settings)
    {
        auto *key = new TPruefOptDlg(Recorder(), nullptr);
        dialog.reset(key);
        key->LoadFrom(settings);
        Show();
        return *key;
    }
    TShortcutOptDlg &OpenShortcutDialog(const TEinstellungen &settings)
    {
        auto *shortcut = new TShortcutOptDlg(Recorder(), nullptr);
        dialog.reset(shortcut);
        shortcut->LoadFrom(settings);
        Show();
        return *shortcut;
    }
    // Modal, as the main window shows it, without blocking the test.
    void Show()
    {
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    template <class T> T *Find(const char *name) const
    {
        T *found = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << "no " << name;
        return found;
    }
    QCheckBox *Box(const char *name) const { return Find<QCheckBox>(name); }
    DigitField *Le1() const { return Find<DigitField>("Le1Bedenkzeit"); }
    DigitField *Le2() const { return Find<DigitField>("Le2Fragen"); }
    QPushButton *Ok() const { return Find<QPushButton>("Btn1Ok"); }
    QRadioButton *Item(int index) const
    {
        return dialog->findChild<QRadioButton *>(QStringLiteral("Rg1Pruefart%1").arg(index));
    }
    QWidget *Focused() const { return QApplication::focusWidget(); }

    // Replaces the field's text by typing, as a user does.
    void TypeInto(DigitField *field, const QString &text)
    {
        field->setFocus(Qt::TabFocusReason);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    std::unique_ptr<TestOptionsDialog> dialog;
    QStringList spoken;
};

TEST_F(OptionDialogsTest, KeyDialogShowsTheSettings)
{
    struct Case {
        int flags, timeout, fragen;
        bool cb1, cb2, cb3;
        const char *le1, *le2;
    };
    const Case cases[] = {
        {7, 0, 0, true, true, true, "0", "0"},
        // Only the three lowest bits are key groups; seconds are truncated.
        {15, 2500, 12, true, true, true, "2", "12"},
        {5, 9999, 999, true, false, true, "9", "999"},
        {2, 1000, 1, false, true, false, "1", "1"},
        {0, 999, 0, false, false, false, "0", "0"},
        // Out of range values from an old registry land on the range's end.
        {1, 30000, 5000, true, false, false, "9", "999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "KeyFlags " << c.flags << " KeyTimeout " << c.timeout);
        TEinstellungen settings;
        settings.KeyFlags = c.flags;
        settings.KeyTimeout = c.timeout;
        settings.KeyFragen = c.fragen;
        OpenKeyDialog(settings);
        EXPECT_EQ(Box("Cb1Zeichen")->isChecked(), c.cb1);
        EXPECT_EQ(Box("Cb2Nummernblock")->isChecked(), c.cb2);
        EXPECT_EQ(Box("Cb3Sonstige")->isChecked(), c.cb3);
        EXPECT_EQ(Le1()->text(), QString::fromLatin1(c.le1));
        EXPECT_EQ(Le2()->text(), QString::fromLatin1(c.le2));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Tasten-Prüfung einstellen"));
    }
}

TEST_F(OptionDialogsTest, KeyDialogStoresWhatWasConfirmed)
{
    TEinstellungen settings;
    settings.KeyFlags = 15;
    settings.KeyTimeout = 2500;
    settings.KeyFragen = 20;
    settings.ShortcutTimeout = 4000;
    auto &key = OpenKeyDialog(settings);
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    TEinstellungen stored = settings;
    key.StoreInto(stored);
    EXPECT_EQ(stored.KeyFlags, 7) << "only the three key group bits remain";
    EXPECT_EQ(stored.KeyTimeout, 2000) << "whole seconds";
    EXPECT_EQ(stored.KeyFragen, 20);
    EXPECT_EQ(stored.ShortcutTimeout, 4000) << "the key dialog touches only the key test";

    // Changed by the user: a key group off, other numbers typed.
    auto &again = OpenKeyDialog(settings);
    QTest::keyClick(Box("Cb2Nummernblock"), Qt::Key_Space);
    TypeInto(Le1(), QStringLiteral("5"));
    TypeInto(Le2(), QStringLiteral("42"));
    QTest::mouseClick(Ok(), Qt::LeftButton);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    again.StoreInto(stored);
    EXPECT_EQ(stored.KeyFlags, 5);
    EXPECT_EQ(stored.KeyTimeout, 5000);
    EXPECT_EQ(stored.KeyFragen, 42);
}

TEST_F(OptionDialogsTest, EscapeAndAbbrechenCancel)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Abbrechen");
        OpenKeyDialog(Einstellungen);
        ASSERT_TRUE(dialog->isVisible());
        if (escape)
            QTest::keyClick(Focused(), Qt::Key_Escape);
        else
            QTest::mouseClick(Find<QPushButton>("Btn2Abbrechen"), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
}

TEST_F(OptionDialogsTest, KeyDialogOkRule)
{
    struct Case {
        const char *t, *q;
        bool cb1, cb2, cb3;
        bool ok;
    };
    const Case cases[] = {
        {"0", "0", true, true, true, true},     {"9", "999", true, false, false, true},
        {"5", "1", false, true, false, true},   {"5", "1", false, false, true, true},
        {"5", "1", false, false, false, false}, {"", "1", true, true, true, false},
        {"5", "", true, true, true, false},     {"", "", true, true, true, false},
        {"0", "007", true, false, false, true},
    };
    OpenKeyDialog(Einstellungen);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "t '" << c.t << "' q '" << c.q << "' boxes " << c.cb1 << c.cb2 << c.cb3);
        Box("Cb1Zeichen")->setChecked(c.cb1);
        Box("Cb2Nummernblock")->setChecked(c.cb2);
        Box("Cb3Sonstige")->setChecked(c.cb3);
        TypeInto(Le1(), QString::fromLatin1(c.t));
        TypeInto(Le2(), QString::fromLatin1(c.q));
        EXPECT_EQ(Ok()->isEnabled(), c.ok);
    }

    // With OK disabled, Enter confirms nothing.
    TypeInto(Le1(), QString());
    QTest::keyClick(Le2(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(OptionDialogsTest, OkRuleHoldsWhenTheDialogOpens)
{
    TEinstellungen settings;
    settings.KeyFlags = 8; // no key group among the three
    OpenKeyDialog(settings);
    EXPECT_FALSE(Ok()->isEnabled());
    QTest::mouseClick(Box("Cb3Sonstige"), Qt::LeftButton);
    EXPECT_TRUE(Ok()->isEnabled());

    settings.ShortcutPruefart = 3; // no such kind of question: no item selected
    auto &shortcut = OpenShortcutDialog(settings);
    EXPECT_EQ(shortcut.ItemIndex(), -1);
    EXPECT_FALSE(Ok()->isEnabled());
    // On its round button: the item is wider than its text.
    QTest::mouseClick(Item(1), Qt::LeftButton, {}, QPoint(6, Item(1)->height() / 2));
    EXPECT_EQ(shortcut.ItemIndex(), 1);
    EXPECT_TRUE(Ok()->isEnabled());
    TypeInto(Le1(), QString());
    EXPECT_FALSE(Ok()->isEnabled()) << "an empty thinking time";
    TypeInto(Le1(), QStringLiteral("0"));
    EXPECT_TRUE(Ok()->isEnabled()) << "0 is unlimited";
}

TEST_F(OptionDialogsTest, ShortcutDialogShowsAndStoresTheSettings)
{
    for (int pruefart = 0; pruefart < 3; ++pruefart) {
        SCOPED_TRACE(pruefart);
        TEinstellungen settings;
        settings.ShortcutPruefart = pruefart;
        settings.ShortcutTimeout = 3700;
        settings.ShortcutFragen = 15;
        settings.KeyTimeout = 6000;
        auto &shortcut = OpenShortcutDialog(settings);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Shortcut-Prüfung einstellen"));
        for (int index = 0; index < 3; ++index)
            EXPECT_EQ(Item(index)->isChecked(), index == pruefart);
        EXPECT_EQ(Le1()->text(), QStringLiteral("3"));
        EXPECT_EQ(Le2()->text(), QStringLiteral("15"));
        EXPECT_EQ(Focused(), Item(pruefart)) << "the group is entered at its selected item";

        // Another kind by the arrow keys, one second more by the Up key.
        const int chosen = pruefart == 2 ? 1 : pruefart + 1;
        QTest::keyClick(Focused(), pruefart == 2 ? Qt::Key_Up : Qt::Key_Down);
        TypeInto(Le1(), QString());
        QTest::keyClick(Le1(), Qt::Key_Up);
        QTest::keyClick(Le1(), Qt::Key_Return);
        ASSERT_EQ(dialog->result(), QDialog::Accepted);
        TEinstellungen stored = settings;
        shortcut.StoreInto(stored);
        EXPECT_EQ(stored.ShortcutPruefart, chosen);
        EXPECT_EQ(stored.ShortcutTimeout, 4000) << "Up steps from the last number the field held";
        EXPECT_EQ(stored.ShortcutFragen, 15);
        EXPECT_EQ(stored.KeyTimeout, 6000) << "the shortcut dialog touches only the shortcut test";
    }
}

TEST_F(OptionDialogsTest, NumberFieldsStayInTheirRange)
{
    OpenKeyDialog(Einstellungen);
    auto *upDown1 = Find<SpinButtons>("UpDown1");
    auto *upDown2 = Find<SpinButtons>("UpDown2");
    struct Keyed {
        DigitField *field;
        SpinButtons *spin;
        const char *start;
        Qt::Key key;
        int times;
        const char *shown;
    };
    const Keyed keyed[] = {
        {Le1(), upDown1, "8", Qt::Key_Up, 3, "9"},     {Le1(), upDown1, "1", Qt::Key_Down, 3, "0"},
        {Le2(), upDown2, "998", Qt::Key_Up, 2, "999"}, {Le2(), upDown2, "2", Qt::Key_Down, 5, "0"},
        {Le2(), upDown2, "007", Qt::Key_Up, 1, "8"},
    };
    for (const Keyed &k : keyed) {
        SCOPED_TRACE(testing::Message() << k.field->objectName().toStdString() << " from " << k.start);
        TypeInto(k.field, QString::fromLatin1(k.start));
        for (int i = 0; i < k.times; ++i)
            QTest::keyClick(k.field, k.key);
        EXPECT_EQ(k.field->text(), QString::fromLatin1(k.shown));
        EXPECT_EQ(k.spin->Position(), k.field->text().toInt());
    }

    // The mouse on the spin buttons does what the keys do.
    TypeInto(Le1(), QStringLiteral("9"));
    QTest::mouseClick(upDown1->findChild<QWidget *>(QStringLiteral("Up")), Qt::LeftButton);
    EXPECT_EQ(Le1()->text(), QStringLiteral("9"));
    QTest::mouseClick(upDown1->findChild<QWidget *>(QStringLiteral("Down")), Qt::LeftButton);
    EXPECT_EQ(Le1()->text(), QStringLiteral("8"));

    // Typing: digits only, no more than the field holds.
    struct Typed {
        DigitField *field;
        const char *typed;
        const char *shown;
    };
    const Typed typed[] = {
        {Le1(), "12", "1"}, {Le1(), "a-7", "7"}, {Le2(), "1234", "123"}, {Le2(), " 4x5", "45"}, {Le2(), "+9", "9"},
    };
    for (const Typed &t : typed) {
        SCOPED_TRACE(t.typed);
        TypeInto(t.field, QString::fromLatin1(t.typed));
        EXPECT_EQ(t.field->text(), QString::fromLatin1(t.shown));
    }
}

TEST_F(OptionDialogsTest, PastingIntoANumberFieldIsRefused)
{
    OpenShortcutDialog(Einstellungen);
    for (DigitField *field : {Le1(), Le2()}) {
        for (const QString &clip : {QStringLiteral("7"), QStringLiteral("x1"), QStringLiteral("٣")}) {
            SCOPED_TRACE(field->objectName().toStdString() + " " + clip.toStdString());
            QGuiApplication::clipboard()->setText(clip);
            TypeInto(field, QStringLiteral("3"));
            QSignalSpy refused(field, &DigitField::PasteRefused);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
            EXPECT_EQ(field->text(), QStringLiteral("3"));
            EXPECT_EQ(refused.count(), 2) << "each paste answered (with a beep)";

            QTest::mouseClick(field, Qt::MiddleButton);
            EXPECT_EQ(field->text(), QStringLiteral("3"));

            // Whatever else inserts text (an input method, a drop) passes the
            // same check: digits of other scripts and other characters stay out.
            field->selectAll();
            field->insert(clip == QStringLiteral("7") ? QStringLiteral("a4") : clip);
            EXPECT_EQ(field->text(), QStringLiteral("3"));
            EXPECT_FALSE(field->acceptDrops());
        }
        // The field's menu, which would offer Paste, does not open, by mouse
        // or by the menu key.
        for (const auto reason : {QContextMenuEvent::Mouse, QContextMenuEvent::Keyboard}) {
            QContextMenuEvent menuEvent(reason, QPoint(2, 2), field->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(field, &menuEvent);
            QCoreApplication::processEvents();
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        }
    }
}

TEST_F(OptionDialogsTest, NumberFieldsSayWhatTheyMeanWhenEntered)
{
    OpenKeyDialog(Einstellungen);
    EXPECT_EQ(Focused(), Box("Cb1Zeichen")) << "the dialog opens on the first key group";
    EXPECT_TRUE(spoken.isEmpty());

    const char *const tabOrder[] = {"Cb2Nummernblock", "Cb3Sonstige",   "Le1Bedenkzeit", "Le2Fragen",
                                    "Btn1Ok",          "Btn2Abbrechen", "Cb1Zeichen"};
    for (const char *name : tabOrder) {
        QTest::keyClick(Focused(), Qt::Key_Tab);
        EXPECT_EQ(Focused()->objectName(), QString::fromLatin1(name));
    }
    EXPECT_EQ(spoken, QStringList({kBedenkzeitGesprochen, kFragenGesprochen}));

    // Backwards, and by the labels' accelerators and clicks.
    spoken.clear();
    QTest::keyClick(Focused(), Qt::Key_Backtab);
    EXPECT_EQ(Focused(), Find<QPushButton>("Btn2Abbrechen"));
    QTest::keyClick(Focused(), Qt::Key_Backtab);
    QTest::keyClick(Focused(), Qt::Key_Backtab);
    EXPECT_EQ(Focused(), Le2());
    QTest::keyClick(Focused(), Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(Focused(), Le1());
    QTest::mouseClick(Find<QLabel>("Le2FragenLabel"), Qt::LeftButton);
    EXPECT_EQ(Focused(), Le2());
    EXPECT_EQ(spoken, QStringList({kFragenGesprochen, kBedenkzeitGesprochen, kFragenGesprochen}));

    // Coming back to the dialog is no new entering of the field.
    spoken.clear();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    EXPECT_EQ(Focused(), Le2());
    EXPECT_TRUE(spoken.isEmpty()) << spoken.join(u'|').toStdString();
}

TEST_F(OptionDialogsTest, ShortcutDialogTabOrder)
{
    TEinstellungen settings;
    settings.ShortcutPruefart = 1;
    OpenShortcutDialog(settings);
    EXPECT_EQ(Focused(), Item(1));
    const char *const tabOrder[] = {"Le1Bedenkzeit", "Le2Fragen", "Btn1Ok", "Btn2Abbrechen", "Rg1Pruefart1"};
    for (const char *name : tabOrder) {
        QTest::keyClick(Focused(), Qt::Key_Tab);
        EXPECT_EQ(Focused()->objectName(), QString::fromLatin1(name));
    }
    // The group's accelerator leads to its selected item.
    TypeInto(Le2(), QStringLiteral("1"));
    QTest::keyClick(Focused(), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(Focused(), Item(1));
}

TEST_F(OptionDialogsTest, FieldsAreNamedByTheirLabels)
{
    for (const bool keyDialog : {true, false}) {
        SCOPED_TRACE(keyDialog ? "key dialog" : "shortcut dialog");
        if (keyDialog)
            OpenKeyDialog(Einstellungen);
        else
            OpenShortcutDialog(Einstellungen);
        struct Field {
            const char *field, *label;
            QString text;
        };
        const Field fields[] = {
            {"Le1Bedenkzeit", "Le1BedenkzeitLabel", QStringLiteral("&Bedenkzeit (0-9 Sekunden, 0=unbegrenzt):")},
            {"Le2Fragen", "Le2FragenLabel", QStringLiteral("Anzahl &Fragen (0-999, 0=unbegrenzt):")},
        };
        for (const Field &f : fields) {
            auto *label = Find<QLabel>(f.label);
            auto *field = Find<DigitField>(f.field);
            EXPECT_EQ(label->text(), f.text);
            EXPECT_EQ(label->buddy(), field);
            EXPECT_EQ(field->accessibleName(), StripAccelerators(f.text));
        }
        EXPECT_EQ(Ok()->text(), QStringLiteral("O&K"));
        EXPECT_EQ(Find<QPushButton>("Btn2Abbrechen")->text(), QStringLiteral("&Abbrechen"));
        EXPECT_TRUE(Ok()->isDefault());
        // The spin buttons have no text of their own.
        for (const char *spin : {"UpDown1", "UpDown2"}) {
            for (QWidget *button : Find<SpinButtons>(spin)->findChildren<QWidget *>())
                EXPECT_FALSE(button->accessibleName().isEmpty());
        }
    }
    EXPECT_EQ(Find<QGroupBox>("Rg1Pruefart")->title(), QStringLiteral("&Prüfart"));
    EXPECT_EQ(Item(0)->text(), QStringLiteral("B&edeutung ansagen"));
    EXPECT_EQ(Item(1)->text(), QStringLiteral("&Tastenkombination ansagen"));
    EXPECT_EQ(Item(2)->text(), QStringLiteral("&Zufällig"));

    OpenKeyDialog(Einstellungen);
    EXPECT_EQ(Box("Cb1Zeichen")->text(), QStringLiteral("Prüfe &Zeichen/Ziffern"));
    EXPECT_EQ(Box("Cb2Nummernblock")->text(), QStringLiteral("Prüfe &Nummernblock"));
    EXPECT_EQ(Box("Cb3Sonstige")->text(), QStringLiteral("Prüfe &Sondertasten"));
}

// The font's metrics, measured the way the dialogs measure.
struct Metrics {
    QFont font = ToQFont(DisplayFont);
    int Padded(const QString &text) const { return PaddedTextWidth(&font, text); }
    int Height(TControlKind kind) const { return ControlHeightFor(&font, kind); }
    int W() const { return Padded(QStringLiteral("AbbrechenMM")); }
};

TEST_F(OptionDialogsTest, KeyDialogLayoutFollowsTheFont)
{
    for (const int size : {12, 28}) {
        SCOPED_TRACE(size);
        DisplayFont.Size = size;
        OpenKeyDialog(Einstellungen);
        const Metrics m;
        const int w = m.W();
        const int boxHeight = m.Height(TControlKind::RadioOrCheck);
        const QRect cb1(10, 10, m.Padded(QStringLiteral("Prüfe Zeichen/ZiffernMM")), boxHeight);
        const QRect cb2(cb1.right() + 1 + 10, 10, m.Padded(QStringLiteral("Prüfe NummernblockMM")), boxHeight);
        const QRect cb3(cb2.right() + 1 + 10, 10, m.Padded(QStringLiteral("Prüfe SondertastenMM")), boxHeight);
        EXPECT_EQ(Box("Cb1Zeichen")->geometry(), cb1);
        EXPECT_EQ(Box("Cb2Nummernblock")->geometry(), cb2);
        EXPECT_EQ(Box("Cb3Sonstige")->geometry(), cb3);

        const int a = m.Padded(QStringLiteral("Bedenkzeit (0-9 Sekunden, 0=unbegrenzt):"));
        const int b = m.Padded(QStringLiteral("Anzahl Fragen (0-999, 0=unbegrenzt):"));
        const int w1 = m.Padded(QStringLiteral("M"));
        const int w2 = m.Padded(QStringLiteral("MMM"));
        const int spin1 = Find<SpinButtons>("UpDown1")->width();
        const int spin2 = Find<SpinButtons>("UpDown2")->width();
        const int client =
            std::max({cb3.right() + 1 + 10, a + 5 + w1 + spin1 + 20, b + 5 + w2 + spin2 + 20, 2 * w + 30});
        EXPECT_EQ(dialog->width(), client);

        const QRect le1 = Le1()->geometry();
        EXPECT_EQ(le1.top(), cb1.bottom() + 1 + 10);
        EXPECT_EQ(le1.left(), a + (client - a - 5 - w1 - spin1) / 2 + 5);
        EXPECT_EQ(le1.width(), w1);
        const QRect le2 = Le2()->geometry();
        EXPECT_EQ(le2.top(), le1.bottom() + 1 + 10);
        EXPECT_EQ(le2.left(), b + (client - b - 5 - w2 - spin2) / 2 + 5);
        EXPECT_EQ(le2.width(), w2);
        // Label left of its field, the spin buttons at its right edge.
        for (const auto &[field, label, spin] :
             {std::tuple{Le1(), "Le1BedenkzeitLabel", "UpDown1"}, std::tuple{Le2(), "Le2FragenLabel", "UpDown2"}}) {
            const QRect l = Find<QLabel>(label)->geometry();
            EXPECT_EQ(l.right() + 1 + 5, field->x());
            EXPECT_EQ(l.center().y(), field->geometry().center().y());
            const QRect s = Find<SpinButtons>(spin)->geometry();
            EXPECT_EQ(s.left(), field->geometry().right() + 1);
            EXPECT_EQ(s.top(), field->y());
            EXPECT_EQ(s.height(), field->height());
        }

        const QRect ok = Ok()->geometry();
        const QRect cancel = Find<QPushButton>("Btn2Abbrechen")->geometry();
        EXPECT_EQ(ok, QRect((client - 2 * w) / 3, le2.bottom() + 1 + 10, w, m.Height(TControlKind::PushButton)));
        EXPECT_EQ(cancel, QRect(2 * ok.left() + w, ok.top(), w, ok.height()));
        EXPECT_EQ(dialog->height(), ok.bottom() + 1 + 10);
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "a fixed frame";
        dialog->reject();
    }
}

TEST_F(OptionDialogsTest, ShortcutDialogLayoutFollowsTheFont)
{
    for (const int size : {12, 28}) {
        SCOPED_TRACE(size);
        DisplayFont.Size = size;
        OpenShortcutDialog(Einstellungen);
        const Metrics m;
        const int w = m.W();
        const QRect group(10, 10, 20 + m.Padded(QStringLiteral("&Tastenkombination ansagenMMMM")),
                          5 * m.Height(TControlKind::RadioOrCheck));
        EXPECT_EQ(Find<QGroupBox>("Rg1Pruefart")->geometry(), group);
        for (int index = 0; index < 3; ++index)
            EXPECT_TRUE(QRect(QPoint(), group.size()).contains(Item(index)->geometry())) << index;

        const QRect label1 = Find<QLabel>("Le1BedenkzeitLabel")->geometry();
        const QRect label2 = Find<QLabel>("Le2FragenLabel")->geometry();
        EXPECT_EQ(label1.left(), 10);
        EXPECT_EQ(label2.left(), 10);
        const QRect le1 = Le1()->geometry();
        const QRect le2 = Le2()->geometry();
        EXPECT_EQ(le1,
                  QRect(label1.width() + 5 + 10, group.bottom() + 1 + 10, m.Padded(QStringLiteral("M")), le1.height()));
        EXPECT_EQ(le2,
                  QRect(label2.width() + 5 + 10, le1.bottom() + 1 + 10, m.Padded(QStringLiteral("MMM")), le2.height()));
        const int spin1 = Find<SpinButtons>("UpDown1")->width();
        const int spin2 = Find<SpinButtons>("UpDown2")->width();
        const int client =
            std::max({group.right() + 1 + 10, le1.right() + 1 + spin1 + 10, le2.right() + 1 + spin2 + 10, 2 * w + 30});
        EXPECT_EQ(dialog->width(), client);
        const QRect ok = Ok()->geometry();
        EXPECT_EQ(ok, QRect((client - 2 * w) / 3, le2.bottom() + 1 + 10, w, m.Height(TControlKind::PushButton)));
        EXPECT_EQ(Find<QPushButton>("Btn2Abbrechen")->geometry(), QRect(2 * ok.left() + w, ok.top(), w, ok.height()));
        EXPECT_EQ(dialog->height(), ok.bottom() + 1 + 10);
        dialog->reject();
    }
}

TEST_F(OptionDialogsTest, FontAndColoursFollowTheSettings)
{
    DisplayFont.Name = QStringLiteral("DejaVu Sans");
    DisplayFont.Size = 20;
    DisplayFont.Bold = true;
    DisplayFont.Color = 0x000000FF; // red
    BackColor = 0x00FFFF00;         // cyan
    const QColor text(255, 0, 0);
    const QColor background(0, 255, 255);

    OpenKeyDialog(Einstellungen);
    for (QWidget *widget : std::initializer_list<QWidget *>{Box("Cb1Zeichen"), Le1(), Find<QLabel>("Le2FragenLabel")}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->font().pointSize(), 20);
        EXPECT_TRUE(widget->font().bold());
        EXPECT_EQ(widget->palette().color(widget->foregroundRole()), text);
        EXPECT_EQ(widget->palette().color(widget->backgroundRole()), background);
    }
    EXPECT_EQ(Ok()->font().pointSize(), 20);
    EXPECT_NE(dialog->palette().color(QPalette::Window), background) << "the key dialog keeps the system's colour";

    OpenShortcutDialog(Einstellungen);
    EXPECT_EQ(dialog->palette().color(QPalette::Window), background);
    EXPECT_EQ(Find<QGroupBox>("Rg1Pruefart")->font().pointSize(), 20);
    EXPECT_EQ(Item(0)->palette().color(Item(0)->foregroundRole()), text);
    EXPECT_EQ(Le2()->palette().color(QPalette::Base), background);
}

TEST_F(OptionDialogsTest, CentredOnItsOwner)
{
    QWidget owner;
    owner.setGeometry(100, 80, 900, 700);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    TPruefOptDlg key(Recorder(), &owner);
    key.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&key));
    const QRect outer = owner.frameGeometry();
    const QRect own = key.frameGeometry();
    EXPECT_EQ(own.left(), (outer.width() - own.width()) / 2 + outer.left());
    EXPECT_EQ(own.top(), (outer.height() - own.height()) / 2 + outer.top());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
