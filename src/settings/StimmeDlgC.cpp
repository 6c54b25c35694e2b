/*
 * Lets the user choose a speech voice, volume and rate, and plays a short test in the chosen voice
 * as they move. List row 0 always shows "Keine", no voice; the rows from 1 on follow StimmenSl,
 * the engine's token list with an empty entry put in front. SetEinstellungen fills the list and
 * GetEinstellungen reads the choice back. Volume and rate are read-only digit fields worked by
 * SpinButtons and by keys caught in the dialog's event filter; each change restarts
 * Timer1Sprechen, whose timeout plays the test. InStimmenS, set while the list is entered, decides
 * whether a selection change plays. FSelectItem holds that play back until key input settles, and
 * VoicesListed refills the list when a speech backend delivers its voices late.
 */
#include "settings/StimmeDlgC.h"

#include "settings/DigitField.h"
#include "settings/SpinButtons.h"
#include "speech/ZkSpeech.h"
#include "ui/Layout.h"
#include "ui/Menus.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <algorithm>

namespace {

// The caption shown for row 0, the empty voice.
const QString kKeine = QStringLiteral("Keine");
// Announced when the volume field is entered; the range matches Ud1Volume's SetRange(5, 100).
const QString kVolumeGesprochen = QStringLiteral("Lautstärke 5 bis 100");
const QString kRateGesprochen = QStringLiteral("Geschwindigkeit -10 bis +10");

// Focus that comes back from another window or out of a menu is no move
// between controls: nothing is entered or left then.
bool MovedBetweenControls(const QEvent *event)
{
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void Colour(QWidget *widget, const QFont &font, const QColor &background, const QColor &text)
{
    // Sets both the input roles and the window roles, so the list, the fields and the labels all
    // take the colours.
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window})
        palette.setColor(role, background);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
        palette.setColor(role, text);
    widget->setPalette(palette);
    widget->setFont(font);
}

} // namespace

TStimmeDlg::TStimmeDlg(TAnnounce announce, QWidget *owner, TSpeechFactory speech)
    : QDialog(owner), FAnnounce(std::move(announce))
{
    setObjectName(QStringLiteral("StimmeDlg"));
    // The window gets a fixed-size frame on Windows, and the help button is removed from the title
    // bar.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    Lv1Stimmen = new QListWidget(this);
    Lv1Stimmen->setObjectName(QStringLiteral("Lv1Stimmen"));
    // Thousands of rows: every row is as high as the first, so the list
    // never measures the others.
    Lv1Stimmen->setUniformItemSizes(true);
    Lv1Stimmen->setSelectionMode(QAbstractItemView::SingleSelection);
    Lv1Stimmen->setSelectionBehavior(QAbstractItemView::SelectRows);
    Lv1Stimmen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Lv1Stimmen->setContextMenuPolicy(Qt::CustomContextMenu);

    Le1VolumeLabel = new QLabel(this);
    Le1VolumeLabel->setObjectName(QStringLiteral("Le1VolumeLabel"));
    Le1Volume = new DigitField(3, this);
    Le1Volume->setObjectName(QStringLiteral("Le1Volume"));
    Ud1Volume = new SpinButtons(this);
    Ud1Volume->setObjectName(QStringLiteral("Ud1Volume"));
    Le2RateLabel = new QLabel(this);
    Le2RateLabel->setObjectName(QStringLiteral("Le2RateLabel"));
    Le2Rate = new DigitField(3, this);
    Le2Rate->setObjectName(QStringLiteral("Le2Rate"));
    // The rate goes below zero.
    Le2Rate->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), Le2Rate));
    Ud2Rate = new SpinButtons(this);
    Ud2Rate->setObjectName(QStringLiteral("Ud2Rate"));
    Btn1OK = new QPushButton(this);
    Btn1OK->setObjectName(QStringLiteral("Btn1OK"));
    Btn2Abbrechen = new QPushButton(this);
    Btn2Abbrechen->setObjectName(QStringLiteral("Btn2Abbrechen"));

    // The range is set before the position, so SetPosition clamps against 5 to 100. With increment
    // 5, steps go 100, 95, 90.
    Ud1Volume->SetRange(5, 100);
    Ud1Volume->SetIncrement(5);
    Ud1Volume->SetPosition(100);
    Ud2Rate->SetRange(-10, 10);
    Ud2Rate->SetPosition(0);
    // Attach comes after the positions are set, so the fields start by showing 100 and 0.
    Ud1Volume->Attach(Le1Volume);
    Ud2Rate->Attach(Le2Rate);
    Le1VolumeLabel->setBuddy(Le1Volume);
    Le2RateLabel->setBuddy(Le2Rate);
    // The numbers change by the spin buttons and keys only; each change is
    // heard at once.
    for (DigitField *field : {Le1Volume, Le2Rate}) {
        field->setReadOnly(true);
        // The fields' own context menu gives way to PopupMenu1, which is connected below.
        field->setContextMenuPolicy(Qt::CustomContextMenu);
        // A refused paste only beeps.
        connect(field, &DigitField::PasteRefused, this, [] { QApplication::beep(); });
        // This filter is installed after Attach, so the dialog sees a key before the SpinButtons
        // filter does. It takes Page Up, Page Down, Home and End and lets Up and Down through.
        field->installEventFilter(this);
    }
    // Both spin controls report through UdsChanging, before their step.
    connect(Ud1Volume, &SpinButtons::Changing, this, &TStimmeDlg::UdsChanging);
    connect(Ud2Rate, &SpinButtons::Changing, this, &TStimmeDlg::UdsChanging);
    Le1VolumeLabel->installEventFilter(this);
    Le2RateLabel->installEventFilter(this);
    Lv1Stimmen->installEventFilter(this);

    Btn1OK->setDefault(true);
    connect(Btn1OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn2Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    KeepDisabledItemsReachable(PopupMenu1);
    Pu1Stimmentest = PopupMenu1->addAction(QString());
    Pu1Stimmentest->setObjectName(QStringLiteral("Pu1Stimmentest"));
    // With WidgetShortcut, Ctrl+S works only while one of the controls the action is added to has
    // the focus.
    Pu1Stimmentest->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    Pu1Stimmentest->setShortcutContext(Qt::WidgetShortcut);
    connect(Pu1Stimmentest, &QAction::triggered, this, &TStimmeDlg::Pu1StimmentestClick);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TStimmeDlg::PopupMenu1Popup);
    // The item is greyed for "Keine" only while the menu shows; its shortcut
    // asks again each time.
    connect(PopupMenu1, &QMenu::aboutToHide, this, [this] { Pu1Stimmentest->setEnabled(true); });
    // The test can be played from the list and from both fields, by menu or by shortcut.
    for (QWidget *control : std::initializer_list<QWidget *>{Lv1Stimmen, Le1Volume, Le2Rate}) {
        control->addAction(Pu1Stimmentest);
        connect(control, &QWidget::customContextMenuRequested, this,
                [this, control](const QPoint &pos) { ShowPopupMenu1(control, pos); });
    }

    // Choosing a speech-dispatcher voice asks the server for its voice list
    // more than once. A key held down, or typed ahead, moves on faster than
    // that: the test plays for the row the list rests on once the keys
    // waiting have been taken, not for every row passed on the way.
    FSelectItem.setSingleShot(true);
    // Restarting a running single-shot timer postpones it, so only the last of several quick
    // selection changes plays.
    FSelectItem.setInterval(0);
    // The list is passed as sender, so this deferred play still needs InStimmenS.
    connect(&FSelectItem, &QTimer::timeout, this, [this] { Lv1StimmenClick(Lv1Stimmen); });
    connect(Lv1Stimmen, &QListWidget::currentRowChanged, this, &TStimmeDlg::Lv1StimmenSelectItem);
    // A click plays at once, even on the row that is already current, where currentRowChanged does
    // not fire.
    connect(Lv1Stimmen, &QListWidget::itemClicked, this, [this] { Lv1StimmenClick(Lv1Stimmen); });

    Timer1Sprechen.setSingleShot(true);
    // The interval is set to 1 ms in FormShow.
    Timer1Sprechen.setTimerType(Qt::PreciseTimer);
    connect(&Timer1Sprechen, &QTimer::timeout, this, &TStimmeDlg::Timer1SprechenTimer);

    CaptionZuweisen();
    SetTabOrders();
    // Starts outside the list until the focus enters it.
    InStimmenS = false;
    // A given factory supplies the engine; otherwise the dialog makes a TSpeech of its own.
    Speech = speech ? speech() : std::make_unique<TSpeech>();
    // speech-dispatcher's and espeak-ng's voices may come only after the
    // dialog opened.
    if (TSapi5_1 *server = Speech->Sapi5_1())
        server->SetOnVoicesListed([this] { VoicesListed(); });
    if (TSapi5_4 *local = Speech->Sapi5_4())
        local->SetOnVoicesListed([this] { VoicesListed(); });
}

TStimmeDlg::~TStimmeDlg()
{
    // The timers stop first and the voice-list callbacks, which capture this dialog, are cleared
    // before speech stops.
    Timer1Sprechen.stop();
    FSelectItem.stop();
    if (Speech) {
        if (TSapi5_1 *server = Speech->Sapi5_1())
            server->SetOnVoicesListed(nullptr);
        if (TSapi5_4 *local = Speech->Sapi5_4())
            local->SetOnVoicesListed(nullptr);
        Speech->Stop();
    }
}

void TStimmeDlg::CaptionZuweisen()
{
    setWindowTitle(QStringLiteral("Stimme, Lautstärke und Geschwindigkeit ändern"));
    Btn1OK->setText(QStringLiteral("O&K"));
    Btn2Abbrechen->setText(QStringLiteral("&Abbrechen"));
    // The range in the caption comes from the spin buttons: "Lautstärke (5-100)".
    Le1VolumeLabel->setText(QStringLiteral("&Lautstärke (%1-%2):").arg(Ud1Volume->Minimum()).arg(Ud1Volume->Maximum()));
    // This gives "Geschwindigkeit (-10-+10)".
    Le2RateLabel->setText(QStringLiteral("&Geschwindigkeit (%1-+%2):").arg(Ud2Rate->Minimum()).arg(Ud2Rate->Maximum()));
    // The list and StimmenSl are emptied here; StimmenEinlesen fills them again.
    Lv1Stimmen->clear();
    StimmenSl.clear();
    Lv1Stimmen->setAccessibleName(QStringLiteral("Stimmen"));
    // Not every screen reader takes a field's name from its buddy label.
    Le1Volume->setAccessibleName(StripAccelerators(Le1VolumeLabel->text()));
    Ud1Volume->setAccessibleName(StripAccelerators(Le1VolumeLabel->text()));
    Le2Rate->setAccessibleName(StripAccelerators(Le2RateLabel->text()));
    Ud2Rate->setAccessibleName(StripAccelerators(Le2RateLabel->text()));
    Pu1Stimmentest->setText(QStringLiteral("&Stimmentest wiedergeben"));
}

void TStimmeDlg::SetTabOrders()
{
    // The spin buttons are worked from their fields (Up and Down), as in the
    // other option dialogs; they take no focus of their own.
    setTabOrder(Lv1Stimmen, Le1Volume);
    setTabOrder(Le1Volume, Le2Rate);
    setTabOrder(Le2Rate, Btn1OK);
    setTabOrder(Btn1OK, Btn2Abbrechen);
}

void TStimmeDlg::StimmenEinlesen()
{
    // Tokens gives the engine's voice descriptions. The empty entry put first stands for no voice,
    // so list row n is StimmenSl entry n.
    StimmenSl = Speech->Tokens();
    StimmenSl.insert(0, QString());
    QStringList captions;
    captions.reserve(StimmenSl.size());
    for (const QString &description : std::as_const(StimmenSl))
        captions.append(description.isEmpty() ? kKeine : description);
    // Signals are blocked, so clearing and refilling the list emit no currentRowChanged and start
    // no test.
    const QSignalBlocker quiet(Lv1Stimmen);
    Lv1Stimmen->clear();
    Lv1Stimmen->addItems(captions);
}

void TStimmeDlg::SetEinstellungen(const TEinstellungen &AEinstellungen)
{
    // The settings are kept whole, so GetEinstellungen returns every other field unchanged.
    FEinstellungen = AEinstellungen;
    // A fresh set of settings counts as no move by the user yet.
    FSelectionMoved = false;
    StimmenEinlesen();
    Ud1Volume->SetPosition(AEinstellungen.Volume);
    Ud2Rate->SetPosition(AEinstellungen.Rate);
    SelectVoice(AEinstellungen.Stimme);
}

void TStimmeDlg::SelectVoice(const QString &description)
{
    // Row 0, Keine, is used when the description is empty or not found.
    int row = 0;
    if (!description.isEmpty()) {
        // The search runs from row 1, ignoring case, and the first match wins.
        const auto found = std::find_if(StimmenSl.cbegin() + 1, StimmenSl.cend(), [&](const QString &entry) {
            return entry.compare(description, Qt::CaseInsensitive) == 0;
        });
        if (found != StimmenSl.cend())
            row = int(found - StimmenSl.cbegin());
    }
    // When the row differs this emits currentRowChanged, which plays nothing unless InStimmenS is
    // set and no refill is running.
    Lv1Stimmen->setCurrentRow(row);
    Lv1Stimmen->scrollToItem(Lv1Stimmen->item(row));
    // The volume and rate controls follow: they are enabled only for a real voice.
    VolumeRateEinAusClick();
}

void TStimmeDlg::VoicesListed()
{
    // The row chosen stays chosen; the stored voice, if it was not there
    // before, is chosen now unless the user has moved meanwhile. Nothing is
    // played: the user did not move.
    const int row = SelectedRow();
    // A row above 0 keeps its voice by name, because the refill may shift rows. With Keine or
    // nothing selected, the stored voice is tried, unless the user has moved, in which case Keine
    // is chosen.
    const QString chosen = row > 0 ? StimmenSl.at(row) : FSelectionMoved ? QString() : FEinstellungen.Stimme;
    // FRefilling keeps SelectVoice's row change from starting a test.
    FRefilling = true;
    StimmenEinlesen();
    SelectVoice(chosen);
    FRefilling = false;
}

TEinstellungen TStimmeDlg::GetEinstellungen() const
{
    TEinstellungen result = FEinstellungen;
    const int row = SelectedRow();
    // Row 0, or no selection, gives the empty voice.
    result.Stimme = row > 0 && row < StimmenSl.size() ? StimmenSl.at(row) : QString();
    result.Volume = Ud1Volume->Position();
    result.Rate = Ud2Rate->Position();
    return result;
}

int TStimmeDlg::SelectedRow() const
{
    const QListWidgetItem *current = Lv1Stimmen->currentItem();
    // A current item that is not selected counts as none, so the result is -1.
    return current && current->isSelected() ? Lv1Stimmen->row(current) : -1;
}

void TStimmeDlg::VolumeRateEinAusClick()
{
    // Volume and rate apply only to a voice, so they are greyed while Keine is chosen.
    const bool voice = SelectedRow() > 0;
    for (QWidget *control :
         std::initializer_list<QWidget *>{Le1VolumeLabel, Le1Volume, Ud1Volume, Le2RateLabel, Le2Rate, Ud2Rate})
        control->setEnabled(voice);
}

void TStimmeDlg::setVisible(bool visible)
{
    // FormShow runs only on the step from hidden to shown, before QDialog maps the window.
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TStimmeDlg::FormShow()
{
    // At 1 ms, the test plays right after the event that changed the value.
    Timer1Sprechen.setInterval(1);
    SchriftartZuweisen();
    // Set before the window is mapped, the focus is where the window starts.
    Lv1Stimmen->setFocus(Qt::OtherFocusReason);
    // InStimmenS is set here directly, so moves in the list play from the start.
    Lv1StimmenEnter();
    VolumeRateEinAusClick();
}

void TStimmeDlg::hideEvent(QHideEvent *event)
{
    FormClose();
    QDialog::hideEvent(event);
}

void TStimmeDlg::FormClose()
{
    Timer1Sprechen.stop();
    FSelectItem.stop();
    Speech->Stop();
}

void TStimmeDlg::Lv1StimmenClick(QObject *Sender)
{
    // Called with a sender (the list's click or the deferred selection), it plays only while
    // InStimmenS is set. Called with null (the timer or the menu), it always goes on.
    if (!InStimmenS && Sender)
        return;
    VolumeRateEinAusClick();
    const int row = SelectedRow();
    // With Keine or no selection, nothing plays.
    if (row <= 0)
        return;
    const QString caption = Lv1Stimmen->item(row)->text();
    // The engine's voice is switched, looked up by description, only when the caption differs from
    // the current one.
    if (Speech->TokenDescription() != caption)
        Speech->SetTokenNrIndex(Speech->FindDescriptionInTokensNrIndex(caption));
    // Volume and rate are read fresh from the spin controls, so the test uses the values now
    // shown.
    Speech->SetVolume(Ud1Volume->Position());
    Speech->SetRate(Ud2Rate->Position());
    // The voice says its own name; a test still playing is cut off.
    Speech->Speak(Speech->TokenDescription(), true);
}

void TStimmeDlg::Lv1StimmenSelectItem(int row)
{
    // Volume and rate follow at once; the test a moment later.
    VolumeRateEinAusClick();
    // With row -1, InStimmenS clear or a refill running, only the controls are updated and nothing
    // plays.
    if (row < 0 || !InStimmenS || FRefilling)
        return;
    FSelectionMoved = true;
    // The timer is restarted on each move, so only the last move plays.
    FSelectItem.start();
}

void TStimmeDlg::Lv1StimmenEnter()
{
    InStimmenS = true;
}

void TStimmeDlg::Lv1StimmenExit()
{
    InStimmenS = false;
    // Leaving the list cuts off a test still playing.
    Speech->Stop();
}

void TStimmeDlg::Le1VolumeExit()
{
    Lv1StimmenExit();
    // Rewrites the field with the clamped position it stands for.
    Le1Volume->setText(QString::number(Ud1Volume->Position()));
}

void TStimmeDlg::Le2RateExit()
{
    Lv1StimmenExit();
    Le2Rate->setText(QString::number(Ud2Rate->Position()));
}

void TStimmeDlg::LeVolumeRateEnters(int Tag)
{
    // Tag 1 is volume; any other value is rate.
    if (FAnnounce)
        FAnnounce(Tag == 1 ? kVolumeGesprochen : kRateGesprochen);
}

void TStimmeDlg::LesKeyDown(int Tag, QKeyEvent *Key, bool &handled)
{
    handled = false;
    // Keys with Shift, Ctrl or Alt are left to the other handlers.
    if (Key->modifiers() != Qt::NoModifier && Key->modifiers() != Qt::KeypadModifier)
        return;
    SpinButtons *upDown = Tag == 1 ? Ud1Volume : Ud2Rate;
    int position = 0;
    switch (Key->key()) {
    case Qt::Key_PageUp:
        // Page keys move two increments: volume 50 goes to 60 or 40, and rate 0 goes to 2 or -2.
        position = upDown->Position() + 2 * upDown->Increment();
        break;
    case Qt::Key_PageDown:
        position = upDown->Position() - 2 * upDown->Increment();
        break;
    case Qt::Key_Home:
        // Home jumps to the top of the range and End to the bottom.
        position = upDown->Maximum();
        break;
    case Qt::Key_End:
        position = upDown->Minimum();
        break;
    default:
        // Other keys, Up and Down included, go on to the SpinButtons filter.
        return;
    }
    // UdsChanging is called before the change, as the spin buttons' Changing is. SetPosition
    // clamps, so Page Up at volume 95 gives 100.
    UdsChanging();
    upDown->SetPosition(position);
    handled = true;
}

// With Keine there is nothing to play, and a pending play is cancelled.
void TStimmeDlg::UdsChanging()
{
    // The new value is in place when the timer runs.
    if (SelectedRow() > 0)
        Timer1Sprechen.start();
    else
        Timer1Sprechen.stop();
}

void TStimmeDlg::Timer1SprechenTimer()
{
    // Lv1StimmenExit then stops any test still playing before the new one starts.
    Timer1Sprechen.stop();
    Lv1StimmenExit();
    // The spin buttons take no focus: clicked with the mouse, they leave it
    // in the list, whose moves must go on playing.
    if (Lv1Stimmen->hasFocus())
        Lv1StimmenEnter();
    // With a null sender the test plays regardless of InStimmenS.
    Lv1StimmenClick(nullptr);
}

void TStimmeDlg::PopupMenu1Popup()
{
    Pu1Stimmentest->setEnabled(SelectedRow() > 0);
}

void TStimmeDlg::Pu1StimmentestClick()
{
    Lv1StimmenClick(nullptr);
}

void TStimmeDlg::ShowPopupMenu1(QWidget *control, const QPoint &pos)
{
    QPoint at = pos;
    // From the keyboard the list's menu opens at its current row.
    if (control == Lv1Stimmen && Lv1Stimmen->currentItem() && !Lv1Stimmen->rect().contains(pos))
        at = Lv1Stimmen->visualItemRect(Lv1Stimmen->currentItem()).center();
    // The list's item rectangles are in viewport coordinates, so for the list the point is mapped
    // through its viewport.
    QPoint global = control->mapToGlobal(at);
    if (control == Lv1Stimmen)
        global = Lv1Stimmen->viewport()->mapToGlobal(at);
    PopupMenu1->popup(global);
}

bool TStimmeDlg::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        // Entering the list counts for every focus reason, but entering a field only for a move
        // between controls, so returning to the window does not announce the range again.
        if (watched == Lv1Stimmen)
            Lv1StimmenEnter();
        else if (MovedBetweenControls(event) && (watched == Le1Volume || watched == Le2Rate))
            LeVolumeRateEnters(watched == Le1Volume ? 1 : 2);
        break;
    case QEvent::FocusOut:
        if (!MovedBetweenControls(event))
            break;
        if (watched == Lv1Stimmen)
            Lv1StimmenExit();
        else if (watched == Le1Volume)
            Le1VolumeExit();
        else if (watched == Le2Rate)
            Le2RateExit();
        break;
    case QEvent::KeyPress:
        if (watched == Le1Volume || watched == Le2Rate) {
            bool handled = false;
            LesKeyDown(watched == Le1Volume ? 1 : 2, static_cast<QKeyEvent *>(event), handled);
            // A key consumed here reaches neither the line edit nor the SpinButtons filter.
            if (handled)
                return true;
        }
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // A click on a label moves the focus to its field.
            if (watched == Le1VolumeLabel && Le1Volume->isEnabled())
                Le1Volume->setFocus(Qt::MouseFocusReason);
            else if (watched == Le2RateLabel && Le2Rate->isEnabled())
                Le2Rate->setFocus(Qt::MouseFocusReason);
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TStimmeDlg::SchriftartZuweisen()
{
    const QFont font = ToQFont(DisplayFont);
    const QColor background = ToQColor(BackColor);
    const QColor text = ToQColor(DisplayFont.Color);
    for (QWidget *control :
         std::initializer_list<QWidget *>{Lv1Stimmen, Le1VolumeLabel, Le1Volume, Le2RateLabel, Le2Rate})
        Colour(control, font, background, text);
    // The labels paint their own background only with auto fill on.
    Le1VolumeLabel->setAutoFillBackground(true);
    Le2RateLabel->setAutoFillBackground(true);
    for (DigitField *field : {Le1Volume, Le2Rate}) {
        field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        field->setTextMargins(0, 0, 0, 0);
    }
    // Push buttons take face, size and style only.
    SetButtonFaces({Btn1OK, Btn2Abbrechen}, font);
    SchalterEinrichten();
}

void TStimmeDlg::SchalterEinrichten()
{
    const QFont font = ToQFont(DisplayFont);
    const int w = FitButtonsToLongestCaption({Btn1OK, Btn2Abbrechen}, font, QStringLiteral("MM"));
    // The dialog is six button widths wide; the list takes that width less 10-pixel margins and is
    // ten button heights tall.
    const int clientWidth = 6 * w;

    Lv1Stimmen->setGeometry(10, 10, clientWidth - 20, 10 * Btn1OK->height());

    const int fieldHeight = ControlHeightFor(&font, TControlKind::SingleLineEdit);
    const int fieldWidth = 3 * fieldHeight;
    // The spin buttons are two thirds of the field height wide, but at least 17 pixels: a field
    // height of 30 gives 20.
    const int spinWidth = std::max(17, fieldHeight * 2 / 3);
    // Each field sits right of its label, and its spin buttons join the field's right edge at the
    // same height.
    const auto place = [&](QLabel *label, DigitField *field, SpinButtons *spin, int top) {
        const QFont labelFont = label->font();
        const int labelWidth = PaddedTextWidth(&labelFont, StripAccelerators(label->text()));
        const int left = labelWidth + LabelSpacing + 10;
        field->setGeometry(left, top, fieldWidth, fieldHeight);
        label->setGeometry(10, top, labelWidth, fieldHeight);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        spin->Place(QRect(left + fieldWidth, top, spinWidth, fieldHeight));
    };
    place(Le1VolumeLabel, Le1Volume, Ud1Volume, Lv1Stimmen->y() + Lv1Stimmen->height() + 10);
    place(Le2RateLabel, Le2Rate, Ud2Rate, Le1Volume->y() + Le1Volume->height() + 10);

    const int top = Le2Rate->y() + Le2Rate->height() + 10;
    // The two buttons are spread with three equal gaps. With clientWidth 480 and w 80 the gap is
    // 106, so OK sits at 106 and Cancel at 292.
    const int left = (clientWidth - 2 * w) / 3;
    Btn1OK->move(left, top);
    Btn2Abbrechen->move(2 * left + w, top);
    // The height follows the button row with a 10-pixel bottom margin.
    setFixedSize(clientWidth, Btn1OK->y() + Btn1OK->height() + 10);
    FensterEinrichten();
}

void TStimmeDlg::FensterEinrichten()
{
    CenterOnOwner(*this);
}
