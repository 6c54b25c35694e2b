/*
 * Builds the controls that both test-option dialogs share: a thinking-time field and a
 * question-count field, each with a buddy label and attached spin buttons, plus OK and Cancel. It
 * also supplies layout, font and colour helpers for the subclass's own layout code. One event
 * filter watches the fields and labels: entering a field announces what it means, and a left click
 * on a label moves the focus into its field. Each text change in either field reruns the OK rule,
 * which also asks the subclass through ChoiceMade. The subclass must call FormCreate to set the
 * spin ranges, and FormShow runs from setVisible just before each hidden-to-shown change.
 */
#include "settings/TestOptionsDialog.h"

#include "settings/DatenC.h"
#include "settings/DigitField.h"
#include "settings/SpinButtons.h"
#include "ui/Layout.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

namespace {

// Spoken when a field is entered. These texts are longer than the label captions, which use the
// short "0-9" form.
const QString kBedenkzeitGesprochen = QStringLiteral("Bedenkzeit (0 bis 9 Sekunden, 0 bedeutet unbegrenzt)");
const QString kFragenGesprochen = QStringLiteral("Anzahl Fragen (0 bis 999, 0 bedeutet unbegrenzt)");

} // namespace

TestOptionsDialog::TestOptionsDialog(TAnnounce announce, QWidget *owner)
    : QDialog(owner), FAnnounce(std::move(announce))
{
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    Le1BedenkzeitLabel = new QLabel(this);
    Le1BedenkzeitLabel->setObjectName(QStringLiteral("Le1BedenkzeitLabel"));
    Le1Bedenkzeit = new DigitField(1, this);
    Le1Bedenkzeit->setObjectName(QStringLiteral("Le1Bedenkzeit"));
    UpDown1 = new SpinButtons(this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    Le2FragenLabel = new QLabel(this);
    Le2FragenLabel->setObjectName(QStringLiteral("Le2FragenLabel"));
    Le2Fragen = new DigitField(3, this);
    Le2Fragen->setObjectName(QStringLiteral("Le2Fragen"));
    UpDown2 = new SpinButtons(this);
    UpDown2->setObjectName(QStringLiteral("UpDown2"));
    Btn1Ok = new QPushButton(this);
    Btn1Ok->setObjectName(QStringLiteral("Btn1Ok"));
    Btn2Abbrechen = new QPushButton(this);
    Btn2Abbrechen->setObjectName(QStringLiteral("Btn2Abbrechen"));

    Le1BedenkzeitLabel->setBuddy(Le1Bedenkzeit);
    Le2FragenLabel->setBuddy(Le2Fragen);
    // Attaching links each spin to its field, so ThinkingTimeSeconds and QuestionCount read the
    // spin positions that follow the typed digits.
    UpDown1->Attach(Le1Bedenkzeit);
    UpDown2->Attach(Le2Fragen);

    Btn1Ok->setDefault(true);
    connect(Btn1Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn2Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    // The fields' own menu would offer Paste; theirs has nothing to show.
    PuMenu1 = new QMenu(this);
    PuMenu1->setObjectName(QStringLiteral("PuMenu1"));
    PuEinfuegen = PuMenu1->addAction(QStringLiteral("Einfügen"));
    PuEinfuegen->setObjectName(QStringLiteral("PuEinfuegen"));
    PuEinfuegen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    // Hidden, so ShowFieldMenu finds no visible action and a right click opens nothing. A refused
    // paste still reaches PuEinfuegenClick through PasteRefused.
    PuEinfuegen->setVisible(false);
    connect(PuEinfuegen, &QAction::triggered, this, &TestOptionsDialog::PuEinfuegenClick);

    for (DigitField *field : {Le1Bedenkzeit, Le2Fragen}) {
        field->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(field, &QWidget::customContextMenuRequested, this,
                [this, field](const QPoint &pos) { ShowFieldMenu(field, pos); });
        connect(field, &DigitField::PasteRefused, this, &TestOptionsDialog::PuEinfuegenClick);
        // Both fields feed the one OK rule despite its name, because the rule checks both values.
        connect(field, &QLineEdit::textChanged, this, &TestOptionsDialog::Le1BedenkzeitChange);
        // On the fields, the filter catches focus for the announcements. On the labels, set up
        // below, it catches left clicks.
        field->installEventFilter(this);
    }
    Le1BedenkzeitLabel->installEventFilter(this);
    Le2FragenLabel->installEventFilter(this);
}

void TestOptionsDialog::FormCreate()
{
    // These bounds must match the ones tested in Le1BedenkzeitChange, or the spins could reach
    // values that disable OK.
    UpDown1->SetRange(0, 9);
    UpDown2->SetRange(0, 999);
}

void TestOptionsDialog::SharedCaptions()
{
    Le1BedenkzeitLabel->setText(QStringLiteral("&Bedenkzeit (0-9 Sekunden, 0=unbegrenzt):"));
    Le2FragenLabel->setText(QStringLiteral("Anzahl &Fragen (0-999, 0=unbegrenzt):"));
    // A screen reader takes a field's name from its buddy label, but not
    // every one does; the name is also set on the field itself.
    Le1Bedenkzeit->setAccessibleName(StripAccelerators(Le1BedenkzeitLabel->text()));
    Le2Fragen->setAccessibleName(StripAccelerators(Le2FragenLabel->text()));
    UpDown1->setAccessibleName(StripAccelerators(Le1BedenkzeitLabel->text()));
    UpDown2->setAccessibleName(StripAccelerators(Le2FragenLabel->text()));
    Btn1Ok->setText(QStringLiteral("O&K"));
    Btn2Abbrechen->setText(QStringLiteral("&Abbrechen"));
}

int TestOptionsDialog::ThinkingTimeSeconds() const
{
    return UpDown1->Position();
}

int TestOptionsDialog::QuestionCount() const
{
    return UpDown2->Position();
}

void TestOptionsDialog::setVisible(bool visible)
{
    // Only a change from hidden to shown runs FormShow, so a repeated show call does not reset the
    // fonts or move the focus.
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TestOptionsDialog::FormShow()
{
    SchriftartZuweisen();
    // Set before the window is mapped, the focus is where the window
    // starts; nothing else gets it first.
    if (QWidget *first = FirstControl())
        first->setFocus(Qt::OtherFocusReason);
    // Evaluated once here so that OK's state matches the starting values before any keystroke.
    Le1BedenkzeitChange();
}

void TestOptionsDialog::Le1BedenkzeitChange()
{
    const int t = Le1Bedenkzeit->Number();
    const int q = Le2Fragen->Number();
    // For example, t = 5 and q = 0 enable OK only if ChoiceMade also returns true; q = 1000
    // disables it whatever the choice.
    Btn1Ok->setEnabled(t >= 0 && t <= 9 && q >= 0 && q <= 999 && ChoiceMade());
}

void TestOptionsDialog::Le1BedenkzeitEnter()
{
    if (FAnnounce)
        FAnnounce(kBedenkzeitGesprochen);
}

void TestOptionsDialog::Le2FragenEnter()
{
    if (FAnnounce)
        FAnnounce(kFragenGesprochen);
}

void TestOptionsDialog::Le1BedenkzeitSubLabelClick()
{
    Le1Bedenkzeit->setFocus(Qt::MouseFocusReason);
}

void TestOptionsDialog::Le2FragenSubLabelClick()
{
    Le2Fragen->setFocus(Qt::MouseFocusReason);
}

void TestOptionsDialog::PuEinfuegenClick()
{
    QApplication::beep();
}

void TestOptionsDialog::ShowFieldMenu(DigitField *field, const QPoint &pos)
{
    const auto actions = PuMenu1->actions();
    // The menu opens only if at least one action is visible. With the Paste entry hidden, no menu
    // appears.
    if (std::any_of(actions.begin(), actions.end(), [](const QAction *action) { return action->isVisible(); }))
        PuMenu1->popup(field->mapToGlobal(pos));
}

bool TestOptionsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // Coming back to the dialog from another window, or out of a menu,
        // is no move to the field: it was said when the field was entered.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // ActiveWindowFocusReason and PopupFocusReason mean the focus returned to a field it never
        // left from the user's view, so nothing is spoken again.
        const bool entered = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        if (entered && watched == Le1Bedenkzeit)
            Le1BedenkzeitEnter();
        else if (entered && watched == Le2Fragen)
            Le2FragenEnter();
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == Le1BedenkzeitLabel)
            Le1BedenkzeitSubLabelClick();
        else if (watched == Le2FragenLabel)
            Le2FragenSubLabelClick();
    }
    // The filter never consumes an event itself, so the fields and labels still receive every
    // focus change and click.
    return QDialog::eventFilter(watched, event);
}

void TestOptionsDialog::FensterEinrichten()
{
    CenterOnOwner(*this);
}

int TestOptionsDialog::SizeButtons()
{
    return FitButtonsToLongestCaption({Btn1Ok, Btn2Abbrechen}, ToQFont(DisplayFont), QStringLiteral("MM"));
}

int TestOptionsDialog::FieldHeight() const
{
    // The fields size themselves to their font like an edit field does.
    const QFont font = ToQFont(DisplayFont);
    return ControlHeightFor(&font, TControlKind::SingleLineEdit);
}

int TestOptionsDialog::SpinWidth() const
{
    // Wide enough to hit at small sizes, growing with the font.
    return std::max(17, FieldHeight() * 2 / 3);
}

void TestOptionsDialog::PlaceField(QLabel *label, DigitField *field, SpinButtons *spin, int left, int top,
                                   int fieldWidth)
{
    const int height = FieldHeight();
    field->setGeometry(left, top, fieldWidth, height);
    const QFont labelFont = label->font();
    const int labelWidth = PaddedTextWidth(&labelFont, StripAccelerators(label->text()));
    // The label's right edge ends LabelSpacing pixels before the field. For example, with left =
    // 200 and labelWidth = 150, the label spans x = 45 to 195.
    label->setGeometry(left - LabelSpacing - labelWidth, top, labelWidth, height);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The spin buttons sit flush against the field's right edge and share its height.
    spin->Place(QRect(left + fieldWidth, top, SpinWidth(), height));
}

void TestOptionsDialog::PlaceButtonsAndFix(int clientWidth, int bottomAbove, int w)
{
    const int top = bottomAbove + 10;
    // The width left over after both buttons is split into three gaps: left margin, middle and
    // right margin. With clientWidth 300 and w 80, left is 46, OK sits at 46 and Cancel at 172,
    // and the integer remainder goes to the right gap (48).
    const int left = (clientWidth - 2 * w) / 3;
    Btn1Ok->move(left, top);
    Btn2Abbrechen->move(2 * left + w, top);
    // The height is the buttons' bottom edge plus a 10-pixel margin. Every other control must
    // already be placed, because the size is fixed from here on.
    setFixedSize(clientWidth, Btn1Ok->y() + Btn1Ok->height() + 10);
}

void TestOptionsDialog::FieldFontAndColours(QLabel *label, DigitField *field)
{
    const QFont font = ToQFont(DisplayFont);
    const QColor background = ToQColor(BackColor);
    const QColor text = ToQColor(DisplayFont.Color);
    for (QWidget *widget : std::initializer_list<QWidget *>{label, field}) {
        QPalette palette = widget->palette();
        // The field paints with Base and the label with Window, so both roles get the background.
        // The same applies to Text and WindowText for the foreground.
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window})
            palette.setColor(role, background);
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
            palette.setColor(role, text);
        widget->setPalette(palette);
        widget->setFont(font);
    }
    // Without auto-fill, the label would not paint its Window colour and the dialog's own
    // background would show through.
    label->setAutoFillBackground(true);
    field->setAlignment(Qt::AlignCenter);
    // A one-digit field is only a little wider than its digit.
    field->setTextMargins(0, 0, 0, 0);
}

void TestOptionsDialog::ButtonFonts()
{
    const QFont font = ToQFont(DisplayFont);
    SetButtonFaces({Btn1Ok, Btn2Abbrechen}, font);
}
