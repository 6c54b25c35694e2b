/*
 * Builds the shortcut-test options dialog on top of TestOptionsDialog: a radio group with three
 * ways of asking, plus the inherited thinking-time and question fields and the buttons. The radio
 * buttons are held in a QButtonGroup whose ids 0 to 2 equal the stored ShortcutPruefart. ItemIndex
 * and SetItemIndex therefore translate directly between the group and the settings, with -1
 * meaning no choice. LoadFrom and StoreInto copy the choice and both numbers, converting the
 * timeout between milliseconds and seconds. SchriftartZuweisen applies the font and colours and
 * ends in SchalterEinrichten, which measures the texts and places every control.
 */
#include "settings/ShortcutOptDlgC.h"

#include "settings/DigitField.h"
#include "settings/SpinButtons.h"
#include "ui/Layout.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

TShortcutOptDlg::TShortcutOptDlg(TAnnounce announce, QWidget *owner) : TestOptionsDialog(std::move(announce), owner)
{
    setObjectName(QStringLiteral("ShortcutOptDlg"));
    Rg1Pruefart = new QGroupBox(this);
    Rg1Pruefart->setObjectName(QStringLiteral("Rg1Pruefart"));
    // The group keeps the three items exclusive and hands back their ids.
    FItemGroup = new QButtonGroup(this);
    for (int index = 0; index < 3; ++index) {
        FItems[index] = new QRadioButton(Rg1Pruefart);
        FItems[index]->setObjectName(QStringLiteral("Rg1Pruefart%1").arg(index));
        // The id equals the array index, which is what checkedId returns in ItemIndex.
        FItemGroup->addButton(FItems[index], index);
    }
    // Checking or unchecking any item calls Le1BedenkzeitChange; the group has no handler of its
    // own.
    connect(FItemGroup, &QButtonGroup::idToggled, this, &TShortcutOptDlg::Le1BedenkzeitChange);

    // Tab enters the group at its selected item; the arrow keys move within it.
    setTabOrder(FItems[2], Le1Bedenkzeit);
    setTabOrder(Le1Bedenkzeit, Le2Fragen);
    setTabOrder(Le2Fragen, Btn1Ok);
    setTabOrder(Btn1Ok, Btn2Abbrechen);

    FormCreate();
    CaptionZuweisen();
}

void TShortcutOptDlg::CaptionZuweisen()
{
    setWindowTitle(QStringLiteral("Shortcut-Prüfung einstellen"));
    Rg1Pruefart->setTitle(QStringLiteral("&Prüfart"));
    FItems[0]->setText(QStringLiteral("B&edeutung ansagen"));
    FItems[1]->setText(QStringLiteral("&Tastenkombination ansagen"));
    FItems[2]->setText(QStringLiteral("&Zufällig"));
    // The group's accessible name is its title without the accelerator mark.
    Rg1Pruefart->setAccessibleName(StripAccelerators(Rg1Pruefart->title()));
    SharedCaptions();
}

int TShortcutOptDlg::ItemIndex() const
{
    // checkedId returns -1 while no item is checked.
    return FItemGroup->checkedId();
}

void TShortcutOptDlg::SetItemIndex(int index)
{
    // Checking one of 0 to 2 makes the exclusive group uncheck the item checked before.
    if (index >= 0 && index < 3) {
        FItems[index]->setChecked(true);
        return;
    }
    // An exclusive group does not let its last checked item go.
    FItemGroup->setExclusive(false);
    for (QRadioButton *item : FItems)
        item->setChecked(false);
    FItemGroup->setExclusive(true);
}

void TShortcutOptDlg::LoadFrom(const TEinstellungen &settings)
{
    SetItemIndex(settings.ShortcutPruefart);
    // The timeout is stored in milliseconds and shown in seconds: 7000 shows as 7.
    UpDown1->SetPosition(settings.ShortcutTimeout / 1000);
    UpDown2->SetPosition(settings.ShortcutFragen);
}

void TShortcutOptDlg::StoreInto(TEinstellungen &settings) const
{
    // Stores -1 when no item is checked.
    settings.ShortcutPruefart = ItemIndex();
    settings.ShortcutTimeout = ThinkingTimeSeconds() * 1000;
    settings.ShortcutFragen = QuestionCount();
}

bool TShortcutOptDlg::ChoiceMade() const
{
    const int index = ItemIndex();
    // Only a checked item counts as a choice.
    return index >= 0 && index <= 2;
}

QWidget *TShortcutOptDlg::FirstControl() const
{
    // The group is entered at its selected item, as Tab would.
    const int index = ItemIndex();
    // With no item checked, the focus starts at the first item.
    return FItems[index >= 0 ? index : 0];
}

void TShortcutOptDlg::SchriftartZuweisen()
{
    const QFont font = ToQFont(DisplayFont);
    const QColor background = ToQColor(BackColor);
    const QColor text = ToQColor(DisplayFont.Color);
    // The dialog's font reaches each child that is not given a font of its own.
    setFont(font);
    FieldFontAndColours(Le1BedenkzeitLabel, Le1Bedenkzeit);
    FieldFontAndColours(Le2FragenLabel, Le2Fragen);
    Rg1Pruefart->setFont(font);
    // The items write in the button text colour; the group's background
    // stays the dialog's.
    QPalette groupPalette = Rg1Pruefart->palette();
    groupPalette.setColor(QPalette::WindowText, text);
    groupPalette.setColor(QPalette::ButtonText, text);
    Rg1Pruefart->setPalette(groupPalette);
    ButtonFonts();
    // Last: the dialog and everything that shows its background (the radio
    // group) take the background colour and the text colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    setPalette(palette);
    setAutoFillBackground(true);
    SchalterEinrichten();
}

void TShortcutOptDlg::SchalterEinrichten()
{
    const QFont font = ToQFont(DisplayFont);
    const int w = SizeButtons();

    const int itemHeight = ControlHeightFor(&font, TControlKind::RadioOrCheck);
    // The group is as wide as its longest caption, measured with its & as written, plus four M's
    // and 20 pixels for the frame sides.
    const int groupWidth = 20 + PaddedTextWidth(&font, QStringLiteral("&Tastenkombination ansagenMMMM"));
    // The group is five item heights tall, and the three items take three of them below the title.
    Rg1Pruefart->setGeometry(10, 10, groupWidth, 5 * itemHeight);
    // The items below the title, one item height each.
    const int textHeight = FontTextHeight(&font);
    // Items are placed relative to the group: item 2 starts at textHeight + 4 + 2 × itemHeight,
    // which is 16 + 4 + 40 = 60 for a text height of 16 and an item height of 20.
    for (int index = 0; index < 3; ++index)
        FItems[index]->setGeometry(10, textHeight + 4 + index * itemHeight, groupWidth - 20, itemHeight);

    const int width1 = PaddedTextWidth(&font, QStringLiteral("M"));
    const int width2 = PaddedTextWidth(&font, QStringLiteral("MMM"));
    const QFont labelFont1 = Le1BedenkzeitLabel->font();
    const QFont labelFont2 = Le2FragenLabel->font();
    // The labels are measured in their own current font, which may differ from the dialog font.
    const int label1 = PaddedTextWidth(&labelFont1, StripAccelerators(Le1BedenkzeitLabel->text()));
    const int label2 = PaddedTextWidth(&labelFont2, StripAccelerators(Le2FragenLabel->text()));
    const int top1 = Rg1Pruefart->y() + Rg1Pruefart->height() + 10;
    // The fields sit directly right of their labels rather than centred: left = label width +
    // LabelSpacing + 10.
    PlaceField(Le1BedenkzeitLabel, Le1Bedenkzeit, UpDown1, label1 + LabelSpacing + 10, top1, width1);
    const int top2 = Le1Bedenkzeit->y() + Le1Bedenkzeit->height() + 10;
    PlaceField(Le2FragenLabel, Le2Fragen, UpDown2, label2 + LabelSpacing + 10, top2, width2);

    const int spin = SpinWidth();
    // The client width is worked out after the fields are placed. It is the largest of the group's
    // right edge, each field's right edge plus the spin width and a margin, and the button row.
    const int clientWidth =
        std::max({Rg1Pruefart->x() + Rg1Pruefart->width() + 10, Le1Bedenkzeit->x() + Le1Bedenkzeit->width() + spin + 10,
                  Le2Fragen->x() + Le2Fragen->width() + spin + 10, 2 * w + 30});

    PlaceButtonsAndFix(clientWidth, Le2Fragen->y() + Le2Fragen->height(), w);
    FensterEinrichten();
}
