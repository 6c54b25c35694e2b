/*
 * Builds the key-test options dialog on top of TestOptionsDialog: three check boxes for the key
 * groups, plus the inherited thinking-time and question fields with their spin buttons and the OK
 * and Cancel buttons. The constructor creates the boxes, sets the tab order and then runs
 * FormCreate and CaptionZuweisen, in that order. LoadFrom and StoreInto copy values between the
 * controls and a TEinstellungen, converting the timeout between milliseconds and whole seconds.
 * SchriftartZuweisen applies the user's font and colours and ends in SchalterEinrichten, which
 * places every control from text widths measured in that font.
 */
#include "settings/PruefOptDlgC.h"

#include "settings/DigitField.h"
#include "settings/SpinButtons.h"
#include "ui/Layout.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

TPruefOptDlg::TPruefOptDlg(TAnnounce announce, QWidget *owner) : TestOptionsDialog(std::move(announce), owner)
{
    setObjectName(QStringLiteral("PruefOptDlg"));
    Cb1Zeichen = new QCheckBox(this);
    Cb1Zeichen->setObjectName(QStringLiteral("Cb1Zeichen"));
    Cb2Nummernblock = new QCheckBox(this);
    Cb2Nummernblock->setObjectName(QStringLiteral("Cb2Nummernblock"));
    Cb3Sonstige = new QCheckBox(this);
    Cb3Sonstige->setObjectName(QStringLiteral("Cb3Sonstige"));
    // A toggle of any of the three boxes calls Le1BedenkzeitChange; the boxes have no handler of
    // their own.
    for (QCheckBox *box : {Cb1Zeichen, Cb2Nummernblock, Cb3Sonstige})
        connect(box, &QCheckBox::toggled, this, &TPruefOptDlg::Le1BedenkzeitChange);

    // The tab chain runs through the boxes from left to right, then the thinking time, the
    // question count, OK and Cancel.
    setTabOrder(Cb1Zeichen, Cb2Nummernblock);
    setTabOrder(Cb2Nummernblock, Cb3Sonstige);
    setTabOrder(Cb3Sonstige, Le1Bedenkzeit);
    setTabOrder(Le1Bedenkzeit, Le2Fragen);
    setTabOrder(Le2Fragen, Btn1Ok);
    setTabOrder(Btn1Ok, Btn2Abbrechen);

    // FormCreate runs before the captions are set; CaptionZuweisen ends in SharedCaptions for the
    // inherited controls.
    FormCreate();
    CaptionZuweisen();
}

void TPruefOptDlg::CaptionZuweisen()
{
    setWindowTitle(QStringLiteral("Tasten-Prüfung einstellen"));
    Cb1Zeichen->setText(QStringLiteral("Prüfe &Zeichen/Ziffern"));
    Cb2Nummernblock->setText(QStringLiteral("Prüfe &Nummernblock"));
    Cb3Sonstige->setText(QStringLiteral("Prüfe &Sondertasten"));
    SharedCaptions();
}

void TPruefOptDlg::LoadFrom(const TEinstellungen &settings)
{
    // Each box shows one bit. Other bits of KeyFlags play no part here, and StoreInto drops them
    // because it rebuilds the value from the three boxes alone.
    Cb1Zeichen->setChecked(settings.KeyFlags & kgZeichenZiffern);
    Cb2Nummernblock->setChecked(settings.KeyFlags & kgNummernblock);
    Cb3Sonstige->setChecked(settings.KeyFlags & kgSondertasten);
    // KeyTimeout is kept in milliseconds and the field in whole seconds: 3000 shows as 3, and 2500
    // would show as 2 through integer division.
    UpDown1->SetPosition(settings.KeyTimeout / 1000);
    UpDown2->SetPosition(settings.KeyFragen);
}

void TPruefOptDlg::StoreInto(TEinstellungen &settings) const
{
    // With only the first and third box checked, KeyFlags becomes kgZeichenZiffern |
    // kgSondertasten.
    settings.KeyFlags = (Cb1Zeichen->isChecked() ? kgZeichenZiffern : 0) |
                        (Cb2Nummernblock->isChecked() ? kgNummernblock : 0) |
                        (Cb3Sonstige->isChecked() ? kgSondertasten : 0);
    // Converted back to milliseconds: a thinking time of 4 seconds is stored as 4000.
    settings.KeyTimeout = ThinkingTimeSeconds() * 1000;
    settings.KeyFragen = QuestionCount();
}

bool TPruefOptDlg::ChoiceMade() const
{
    // True as soon as any one of the three boxes is checked; false only with all three clear.
    return Cb1Zeichen->isChecked() || Cb2Nummernblock->isChecked() || Cb3Sonstige->isChecked();
}

QWidget *TPruefOptDlg::FirstControl() const
{
    // The first check box, where the tab chain starts.
    return Cb1Zeichen;
}

void TPruefOptDlg::SchriftartZuweisen()
{
    const QFont font = ToQFont(DisplayFont);
    const QColor background = ToQColor(BackColor);
    const QColor text = ToQColor(DisplayFont.Color);
    // The dialog itself keeps the system's colours; its text controls take
    // the user's.
    for (QCheckBox *box : {Cb1Zeichen, Cb2Nummernblock, Cb3Sonstige}) {
        // Each box gets its own copy of its palette, so only the boxes change colour.
        QPalette palette = box->palette();
        // A button paints its background and text in the button roles.
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
            palette.setColor(role, background);
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            palette.setColor(role, text);
        box->setPalette(palette);
        // Without auto fill, the Window colour set above would not be painted behind the box.
        box->setAutoFillBackground(true);
        box->setFont(font);
    }
    FieldFontAndColours(Le1BedenkzeitLabel, Le1Bedenkzeit);
    FieldFontAndColours(Le2FragenLabel, Le2Fragen);
    ButtonFonts();
    // The sizes depend on the font, so the layout is redone after every font change.
    SchalterEinrichten();
}

void TPruefOptDlg::SchalterEinrichten()
{
    const QFont font = ToQFont(DisplayFont);
    // SizeButtons gives the width w that both the button row and the minimum client width are
    // built from.
    const int w = SizeButtons();

    const int boxHeight = ControlHeightFor(&font, TControlKind::RadioOrCheck);
    // The boxes sit in one row, 10 pixels apart. Each is as wide as its caption without
    // accelerator marks, plus two M's of room for the box itself.
    int left = 10;
    for (QCheckBox *box : {Cb1Zeichen, Cb2Nummernblock, Cb3Sonstige}) {
        const int width = PaddedTextWidth(&font, StripAccelerators(box->text()) + QStringLiteral("MM"));
        box->setGeometry(left, 10, width, boxHeight);
        left += width + 10;
    }

    // The thinking-time field holds one digit (loading keeps it at 0 to 9) and the question field
    // up to three (0 to 999), so they are sized for one and three M's.
    const int width1 = PaddedTextWidth(&font, QStringLiteral("M"));
    const int width2 = PaddedTextWidth(&font, QStringLiteral("MMM"));
    const int a = PaddedTextWidth(&font, StripAccelerators(Le1BedenkzeitLabel->text()));
    const int b = PaddedTextWidth(&font, StripAccelerators(Le2FragenLabel->text()));
    const int spin = SpinWidth();

    // The client width is the largest of four values: the row of boxes plus a 10-pixel margin,
    // each label-field-spin line plus 20 pixels, and the two buttons plus 30. For example, with w
    // 80 the buttons alone ask for 190.
    const int clientWidth =
        std::max({Cb3Sonstige->x() + Cb3Sonstige->width() + 10, a + LabelSpacing + width1 + spin + 20,
                  b + LabelSpacing + width2 + spin + 20, 2 * w + 30});

    // Label, field and spin buttons together are centred.
    const int top1 = Cb1Zeichen->y() + Cb1Zeichen->height() + 10;
    // The x given to PlaceField is the label width plus half the free room plus the spacing. With
    // clientWidth 300, a 100, LabelSpacing 8, width1 20 and spin 17 it is 100 +
    // (300-100-8-20-17)/2 + 8 = 100 + 77 + 8 = 185.
    PlaceField(Le1BedenkzeitLabel, Le1Bedenkzeit, UpDown1,
               a + (clientWidth - a - LabelSpacing - width1 - spin) / 2 + LabelSpacing, top1, width1);
    const int top2 = Le1Bedenkzeit->y() + Le1Bedenkzeit->height() + 10;
    PlaceField(Le2FragenLabel, Le2Fragen, UpDown2,
               b + (clientWidth - b - LabelSpacing - width2 - spin) / 2 + LabelSpacing, top2, width2);

    // The button row goes below the last field; PlaceButtonsAndFix gets the client width and the
    // bottom edge of Le2Fragen.
    PlaceButtonsAndFix(clientWidth, Le2Fragen->y() + Le2Fragen->height(), w);
    FensterEinrichten();
}
