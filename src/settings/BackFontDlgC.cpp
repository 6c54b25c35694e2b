#include "settings/BackFontDlgC.h"

#include "settings/DigitField.h"
#include "settings/SpinButtons.h"
#include "ui/Layout.h"
#include "ui/Menus.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

namespace {

// Which announcement a control gets when it receives the focus.
constexpr const char *kTag = "Tag";
enum TTag { tagFonts = 1, tagFontColor = 2, tagSize = 3, tagBackColor = 4 };

const QString kCurrentMark = QStringLiteral("*");

// "Schriftfarbe: %1" names its list "Schriftfarbe".
QString NameFromAnnouncement(const QString &announcement)
{
    QString name = QString(announcement).remove(QStringLiteral("%1")).trimmed();
    if (name.endsWith(u':'))
        name.chop(1);
    return name.trimmed();
}

// The background and text colours of a control that shows the user's font.
void PaintWith(QWidget *widget, const QColor &background, const QColor &text)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button, QPalette::AlternateBase})
        palette.setColor(role, background);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, text);
    widget->setPalette(palette);
}

} // namespace

TBackFontDlg::TBackFontDlg(QWidget *AOwner, TColor AAktBackColor, const TDisplayFont *AAktFont, TAnnounce ATolk)
    : TBackFontDlg(AOwner, AAktBackColor, AAktFont, TBackFontDlgTexts{}, std::move(ATolk))
{
}

TBackFontDlg::TBackFontDlg(QWidget *AOwner, TColor AAktBackColor, const TDisplayFont *AAktFont,
                           const TBackFontDlgTexts &ATexts, TAnnounce ATolk)
    : QDialog(AOwner), FAktBackColor(AAktBackColor), FAktFont(AAktFont),
      FColors(ATexts.CompletedByDefaults().ColorNames, ATexts.CompletedByDefaults().BackgroundSuffix),
      FTolk(std::move(ATolk)), FTexts(ATexts.CompletedByDefaults())
{
    setObjectName(QStringLiteral("BackFontDlg"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    CreateControls();
    FormCreate();
}

TBackFontDlg::~TBackFontDlg() = default;

void TBackFontDlg::CreateControls()
{
    const auto named = [this](QWidget *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        widget->setParent(this);
    };
    LvFonts = new QTreeWidget;
    named(LvFonts, "LvFonts");
    LeSizeLabel = new QLabel;
    named(LeSizeLabel, "LeSizeLabel");
    LeSize = new DigitField(2, this);
    named(LeSize, "LeSize");
    UpDown1 = new SpinButtons(this);
    named(UpDown1, "UpDown1");
    CbBold = new QCheckBox;
    named(CbBold, "CbBold");
    CoBoColors = new QComboBox;
    named(CoBoColors, "CoBoColors");
    CoBoBackColors = new QComboBox;
    named(CoBoBackColors, "CoBoBackColors");
    CoBoColorsLabel = new QLabel;
    named(CoBoColorsLabel, "CoBoColorsLabel");
    CoBoBackColorsLabel = new QLabel;
    named(CoBoBackColorsLabel, "CoBoBackColorsLabel");
    CoBoColorsLabel->setBuddy(CoBoColors);
    CoBoBackColorsLabel->setBuddy(CoBoBackColors);
    CoBoColorsLabel->hide();
    CoBoBackColorsLabel->hide();
    EditTest = new QLineEdit;
    named(EditTest, "EditTest");
    Btn1OK = new QPushButton;
    named(Btn1OK, "Btn1OK");
    Btn2Cancel = new QPushButton;
    named(Btn2Cancel, "Btn2Cancel");

    LvFonts->setProperty(kTag, tagFonts);
    CoBoColors->setProperty(kTag, tagFontColor);
    LeSize->setProperty(kTag, tagSize);
    CoBoBackColors->setProperty(kTag, tagBackColor);

    LvFonts->setColumnCount(1);
    LvFonts->setRootIsDecorated(false);
    LvFonts->setItemsExpandable(false);
    LvFonts->setUniformRowHeights(true);
    LvFonts->setSelectionMode(QAbstractItemView::SingleSelection);
    LvFonts->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvFonts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LvFonts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LvFonts->setTextElideMode(Qt::ElideRight);
    LvFonts->header()->setStretchLastSection(true);
    LvFonts->header()->setSectionsMovable(false);
    LvFonts->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(LvFonts, &QTreeWidget::itemSelectionChanged, this, &TBackFontDlg::LvFontsSelectItem);

    LeSizeLabel->setBuddy(LeSize);
    UpDown1->Attach(LeSize);
    connect(LeSize, &QLineEdit::textChanged, this, &TBackFontDlg::LeSizeChange);
    connect(LeSize, &DigitField::PasteRefused, this, &TBackFontDlg::PuEinfuegenClick);

    connect(CbBold, &QCheckBox::toggled, this, &TBackFontDlg::CbBoldClick);
    for (QComboBox *list : {CoBoColors, CoBoBackColors}) {
        list->setEditable(false);
        list->setMaxVisibleItems(5);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        connect(list, &QComboBox::activated, this, [this, list] { CoBoSelects(list); });
    }

    EditTest->setReadOnly(true);
    EditTest->setAlignment(Qt::AlignCenter);
    EditTest->setAccessibleName(QStringLiteral("Vorschau"));

    Btn1OK->setDefault(true);
    connect(Btn1OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn2Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The size field's own menu would offer Paste; this one has nothing to show.
    PuMenu1 = new QMenu(this);
    PuMenu1->setObjectName(QStringLiteral("PuMenu1"));
    PuEinfuegen = PuMenu1->addAction(QString());
    PuEinfuegen->setObjectName(QStringLiteral("PuEinfuegen"));
    PuEinfuegen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    PuEinfuegen->setVisible(false);
    connect(PuEinfuegen, &QAction::triggered, this, &TBackFontDlg::PuEinfuegenClick);
    LeSize->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LeSize, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const auto actions = PuMenu1->actions();
        if (std::any_of(actions.begin(), actions.end(), [](const QAction *action) { return action->isVisible(); }))
            PuMenu1->popup(LeSize->mapToGlobal(pos));
    });

    setTabOrder(LvFonts, LeSize);
    setTabOrder(LeSize, CbBold);
    setTabOrder(CbBold, CoBoColors);
    setTabOrder(CoBoColors, CoBoBackColors);
    setTabOrder(CoBoBackColors, EditTest);
    setTabOrder(EditTest, Btn1OK);
    setTabOrder(Btn1OK, Btn2Cancel);

    for (QWidget *watched :
         std::initializer_list<QWidget *>{LvFonts, LeSize, CoBoColors, CoBoBackColors, EditTest, LeSizeLabel})
        watched->installEventFilter(this);

    TimerTolk.setSingleShot(true);
    TimerTolk.setInterval(25);
    connect(&TimerTolk, &QTimer::timeout, this, &TBackFontDlg::TimerTolkTimer);
}

void TBackFontDlg::FormCreate()
{
    if (!PuMenuVorschau) {
        PuMenuVorschau = new QMenu(this);
        PuMenuVorschau->setObjectName(QStringLiteral("PuMenuVorschau"));
        KeepDisabledItemsReachable(PuMenuVorschau);
        PuVorschauAllesMarkieren = PuMenuVorschau->addAction(QString());
        PuVorschauAllesMarkieren->setObjectName(QStringLiteral("PuVorschauAllesMarkieren"));
        PuVorschauAllesMarkieren->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
        PuVorschauKopieren = PuMenuVorschau->addAction(QString());
        PuVorschauKopieren->setObjectName(QStringLiteral("PuVorschauKopieren"));
        PuVorschauKopieren->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
        connect(PuVorschauAllesMarkieren, &QAction::triggered, this, &TBackFontDlg::PuVorschauAllesMarkierenClick);
        connect(PuVorschauKopieren, &QAction::triggered, this, &TBackFontDlg::PuVorschauKopierenClick);
        EditTest->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(EditTest, &QWidget::customContextMenuRequested, this, &TBackFontDlg::PuMenuVorschauPopup);
    }

    UpDown1->SetRange(kFontSizeMin, kFontSizeMax);
    LeSize->setMaxLength(static_cast<int>(QString::number(kFontSizeMax).size()));

    QStringList names;
    FColors.FillStringList(names, false);
    CoBoColors->clear();
    CoBoColors->addItems(names);
    FColors.FillStringList(names, true);
    CoBoBackColors->clear();
    CoBoBackColors->addItems(names);

    setWindowTitle(FTexts.WindowCaption);
    LvFonts->setHeaderLabels({FTexts.FontColumnCaption});
    FillFontList();
    LeSizeLabel->setText(FTexts.FontSizeCaption.arg(UpDown1->Minimum()).arg(UpDown1->Maximum()));
    CbBold->setText(FTexts.BoldCaption);
    EditTest->setText(FTexts.PreviewText);
    Btn1OK->setText(FTexts.OkCaption);
    Btn2Cancel->setText(FTexts.CancelCaption);
    PuEinfuegen->setText(FTexts.InsertCaption);
    PuVorschauAllesMarkieren->setText(FTexts.SelectAllCaption);
    PuVorschauKopieren->setText(FTexts.CopyCaption);

    // A screen reader takes a field's name from its buddy label, but not
    // every one does; the font list has no label at all.
    LvFonts->setAccessibleName(StripAccelerators(FTexts.FontColumnCaption));
    LeSize->setAccessibleName(StripAccelerators(LeSizeLabel->text()));
    UpDown1->setAccessibleName(StripAccelerators(LeSizeLabel->text()));
    CoBoColorsLabel->setText(NameFromAnnouncement(FTexts.TolkFontColor));
    CoBoBackColorsLabel->setText(NameFromAnnouncement(FTexts.TolkBackColor));
    CoBoColors->setAccessibleName(CoBoColorsLabel->text());
    CoBoBackColors->setAccessibleName(CoBoBackColorsLabel->text());
}

void TBackFontDlg::FillFontList()
{
    FFamilies = QFontDatabase::families();
    LvFonts->clear();
    FMaxLvFontsWidth = 0;

    FCurrentFontRow = -1;
    for (int i = 0; i < FFamilies.size() && FCurrentFontRow < 0; ++i) {
        if (FFamilies[i].compare(FAktFont->Name, Qt::CaseInsensitive) == 0)
            FCurrentFontRow = i;
    }
    if (FCurrentFontRow < 0) {
        // A face stored under a name that is not installed ("Arial" on a
        // system with the Liberation fonts) is drawn in the family the font
        // configuration puts in its place; that is the face the user sees.
        const QString rendered = QFontInfo(ToQFont(*FAktFont)).family();
        for (int i = 0; i < FFamilies.size() && FCurrentFontRow < 0; ++i) {
            if (FFamilies[i].compare(rendered, Qt::CaseInsensitive) == 0)
                FCurrentFontRow = i;
        }
    }

    QString longest = FTexts.FontColumnCaption;
    QList<QTreeWidgetItem *> items;
    items.reserve(FFamilies.size());
    for (int i = 0; i < FFamilies.size(); ++i) {
        const QString caption = i == FCurrentFontRow ? kCurrentMark + FFamilies[i] : FFamilies[i];
        items.append(new QTreeWidgetItem(QStringList{caption}));
        if (caption.size() > longest.size())
            longest = caption;
    }
    LvFonts->addTopLevelItems(items);

    if (!items.isEmpty()) {
        QTreeWidgetItem *current = items.value(std::max(FCurrentFontRow, 0));
        LvFonts->setCurrentItem(current);
        current->setSelected(true);
        LvFonts->scrollToItem(current);
    }
    const QFont font = ToQFont(*FAktFont);
    FMaxLvFontsWidth = PaddedTextWidth(&font, longest + QStringLiteral("MM"));
}

void TBackFontDlg::setVisible(bool visible)
{
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TBackFontDlg::FormShow()
{
    UpDown1->SetPosition(FAktFont->Size);
    CbBold->setChecked(FAktFont->Bold);

    const auto preselect = [this](QComboBox *list, TColor color, bool &keep) {
        TColorName found;
        keep = !FColors.FindColor(color, found);
        if (!keep)
            list->setItemText(found.Index, kCurrentMark + list->itemText(found.Index));
        list->setCurrentIndex(keep ? 0 : found.Index);
    };
    preselect(CoBoColors, FAktFont->Color, FKeepFontColor);
    preselect(CoBoBackColors, FAktBackColor, FKeepBackColor);

    SchriftartZuweisen();
    LayoutWithinWorkArea();
    FensterEinrichten();
    UpdateEditTest();

    // Set before the window is mapped, the focus is where the window starts.
    Btn2Cancel->setFocus(Qt::OtherFocusReason);
    TimerTolk.start();
}

void TBackFontDlg::SchriftartZuweisen()
{
    const QFont font = ToQFont(*FAktFont);
    const QColor background = ToQColor(FAktBackColor);
    const QColor text = ToQColor(FAktFont->Color);
    // The dialog keeps the system's colours; the controls that show text in
    // the user's font take the user's colours. The preview shows the choice.
    for (QWidget *widget :
         std::initializer_list<QWidget *>{LvFonts, LeSizeLabel, LeSize, CbBold, CoBoColors, CoBoBackColors}) {
        PaintWith(widget, background, text);
        widget->setFont(font);
    }
    for (QComboBox *list : {CoBoColors, CoBoBackColors}) {
        PaintWith(list->view(), background, text);
        list->view()->setFont(font);
    }
    LvFonts->header()->setFont(font);
    for (QWidget *widget : std::initializer_list<QWidget *>{LeSizeLabel, CbBold})
        widget->setAutoFillBackground(true);
    // The style draws the box of a check box at one size for every font; at
    // the large sizes it would be a speck beside its text.
    const int box = std::max(13, FontTextHeight(&font) * 3 / 5);
    CbBold->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(box));
    LeSizeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LeSize->setAlignment(Qt::AlignCenter);
    LeSize->setTextMargins(0, 0, 0, 0);

    SetButtonFaces({Btn1OK, Btn2Cancel}, font);
}

void TBackFontDlg::SchalterEinrichten(int listWidth, int listHeight)
{
    const QFont font = ToQFont(*FAktFont);
    const int w = FitButtonsToLongestCaption({Btn1OK, Btn2Cancel}, font, QStringLiteral("MM"));
    const int boxHeight = ControlHeightFor(&font, TControlKind::RadioOrCheck);
    const int fieldHeight = ControlHeightFor(&font, TControlKind::SingleLineEdit);
    const auto right = [](const QWidget *widget) { return widget->x() + widget->width(); };
    const auto bottom = [](const QWidget *widget) { return widget->y() + widget->height(); };

    LvFonts->setGeometry(FRand, FRand, listWidth, listHeight);

    const int labelWidth = PaddedTextWidth(&font, StripAccelerators(LeSizeLabel->text()));
    const int sizeTop = LvFonts->y() + (LvFonts->height() - fieldHeight) / 3;
    const int sizeLeft = right(LvFonts) + FRand + labelWidth + FLeer;
    LeSize->setGeometry(sizeLeft, sizeTop, PaddedTextWidth(&font, QStringLiteral("MM")), fieldHeight);
    LeSizeLabel->setGeometry(right(LvFonts) + FRand, sizeTop, labelWidth, fieldHeight);
    UpDown1->Attach(LeSize);
    // Wide enough to hit at small sizes, growing with the font.
    UpDown1->Place(QRect(right(LeSize), sizeTop, std::max(17, fieldHeight * 2 / 3), fieldHeight));

    const int boldWidth = PaddedTextWidth(&font, StripAccelerators(CbBold->text()) + QStringLiteral("MM"));
    CbBold->setGeometry(right(UpDown1) + FRand, sizeTop, boldWidth, boxHeight);
    const int clientWidth = std::max(right(CbBold) + FRand, 2 * w + 3 * FRand);

    const int listLeft = right(LvFonts) + FRand;
    const int comboWidth = clientWidth - listLeft - FRand;
    CoBoColors->setGeometry(listLeft, bottom(LeSize) + 20, comboWidth, CoBoColors->sizeHint().height());
    CoBoBackColors->setGeometry(listLeft, bottom(CoBoColors) + 20, comboWidth, CoBoBackColors->sizeHint().height());

    // At small sizes the colour lists, which are never lower than the
    // platform's list, can reach below the font list.
    const int previewTop = std::max(bottom(LvFonts), bottom(CoBoBackColors)) + 20;
    EditTest->setGeometry(FRand, previewTop, clientWidth - 2 * FRand, fieldHeight);
    // Room for the preview: five lines of the current font, as the preview
    // grows when a larger size is chosen.
    FPreviewRoom = 5 * fieldHeight;
    const int buttonTop = EditTest->y() + FPreviewRoom + 20;
    const int left = (clientWidth - 2 * w) / 3;
    Btn1OK->move(left, buttonTop);
    Btn2Cancel->move(2 * left + w, buttonTop);
    setFixedSize(clientWidth, bottom(Btn1OK) + FRand);
}

void TBackFontDlg::LayoutWithinWorkArea()
{
    // The list as wide as its longest family, its frame and scroll bar
    // included, so that no name is cut.
    const int frameAndBar =
        2 * LvFonts->frameWidth() + LvFonts->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, LvFonts);
    const QFont buttonFont = Btn1OK->font();
    int listWidth = FMaxLvFontsWidth + frameAndBar;
    int listHeight = 6 * ControlHeightFor(&buttonFont, TControlKind::PushButton);
    SchalterEinrichten(listWidth, listHeight);

    // A long family name at a large size would push the dialog past the
    // screen: the font list gives up the room (its names are then cut
    // short), never the controls beside and below it.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect work = WorkAreaOf(owner ? owner : this);
    if (work.isEmpty())
        return;
    const QSize frame = owner ? owner->frameGeometry().size() - owner->size() : QSize();
    const int spareWidth = work.width() - frame.width() - width();
    const int spareHeight = work.height() - frame.height() - height();
    if (spareWidth >= 0 && spareHeight >= 0)
        return;
    const QFont font = ToQFont(*FAktFont);
    const int rowHeight = FontTextHeight(&font);
    if (spareWidth < 0)
        listWidth = std::max(PaddedTextWidth(&font, FTexts.FontColumnCaption + QStringLiteral("MM")) + frameAndBar,
                             listWidth + spareWidth);
    if (spareHeight < 0)
        listHeight = std::max(4 * rowHeight, listHeight + spareHeight);
    SchalterEinrichten(listWidth, listHeight);
}

void TBackFontDlg::FensterEinrichten()
{
    CenterOnOwner(*this, true);
}

void TBackFontDlg::UpdateEditTest()
{
    TDisplayFont chosen;
    GetNewFont(chosen);
    const QFont font = ToQFont(chosen);
    EditTest->setFont(font);
    PaintWith(EditTest, ToQColor(NewBackColor()), ToQColor(chosen.Color));
    if (FPreviewRoom > 0)
        EditTest->resize(EditTest->width(),
                         std::min(FPreviewRoom, ControlHeightFor(&font, TControlKind::SingleLineEdit)));
}

int TBackFontDlg::SelectedFontRow() const
{
    const QList<QTreeWidgetItem *> selected = LvFonts->selectedItems();
    return selected.isEmpty() ? -1 : LvFonts->indexOfTopLevelItem(selected.first());
}

TColor TBackFontDlg::ColorOf(const QComboBox *list) const
{
    return FColors.Get(std::max(list->currentIndex(), 0)).Color;
}

void TBackFontDlg::GetNewFont(TDisplayFont &AFont) const
{
    TDisplayFont chosen = *FAktFont;
    // The current face's item keeps the face as stored, also when it is
    // installed under another name; the "*" never reaches the font.
    const int row = SelectedFontRow();
    if (row >= 0 && row != FCurrentFontRow && row < FFamilies.size())
        chosen.Name = FFamilies[row];
    chosen.Size = UpDown1->Position();
    chosen.Bold = CbBold->isChecked();
    chosen.Italic = false;
    chosen.Underline = false;
    chosen.StrikeOut = false;
    if (!FKeepFontColor)
        chosen.Color = ColorOf(CoBoColors);
    AFont = chosen;
}

TColor TBackFontDlg::NewBackColor() const
{
    return FKeepBackColor ? FAktBackColor : ColorOf(CoBoBackColors);
}

void TBackFontDlg::done(int result)
{
    if (result == QDialog::Accepted && !FormCloseQuery())
        return;
    TimerTolk.stop();
    QDialog::done(result);
}

bool TBackFontDlg::FormCloseQuery()
{
    TDisplayFont chosen;
    GetNewFont(chosen);
    // What counts is what the user would see: a kept system colour can be
    // the very colour of a named background.
    if (ToQColor(chosen.Color).rgb() != ToQColor(NewBackColor()).rgb())
        return true;
    const QString text = QString(FTexts.EqualColorsQuestion).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Question, FTexts.WindowCaption, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.setAccessibleDescription(text);
    if (box.exec() == QMessageBox::Yes)
        return true;
    // Not every window manager gives the focus back to the dialog when the
    // box goes.
    activateWindow();
    CoBoColors->setFocus(Qt::OtherFocusReason);
    return false;
}

void TBackFontDlg::LvFontsSelectItem()
{
    if (SelectedFontRow() >= 0)
        UpdateEditTest();
}

void TBackFontDlg::LeSizeChange()
{
    const int size = LeSize->Number();
    Btn1OK->setEnabled(size >= kFontSizeMin && size <= kFontSizeMax);
    // The spin buttons write the field (which clears its modified flag);
    // typing waits until the field is left.
    if (!LeSize->isModified())
        UpdateEditTest();
}

void TBackFontDlg::LeSizeExit()
{
    const int typed = LeSize->Number();
    UpDown1->SetPosition(typed >= 0 ? typed : kFontSizeMin);
    UpdateEditTest();
}

void TBackFontDlg::LeBreiteSubLabelClick()
{
    LeSize->setFocus(Qt::MouseFocusReason);
}

void TBackFontDlg::CbBoldClick()
{
    UpdateEditTest();
}

void TBackFontDlg::CoBoSelects(QComboBox *list)
{
    // Picking an entry, even the one shown first, is a choice.
    if (list == CoBoColors)
        FKeepFontColor = false;
    else
        FKeepBackColor = false;
    UpdateEditTest();
}

void TBackFontDlg::Enters(QWidget *control)
{
    if (!FTolk)
        return;
    switch (control->property(kTag).toInt()) {
    case tagFonts: {
        const QList<QTreeWidgetItem *> selected = LvFonts->selectedItems();
        FTolk(FTexts.TolkFontName.arg(selected.isEmpty() ? QString() : selected.first()->text(0)));
        break;
    }
    case tagFontColor:
        FTolk(FTexts.TolkFontColor.arg(CoBoColors->currentText()));
        break;
    case tagSize:
        FTolk(FTexts.TolkFontSize.arg(UpDown1->Minimum()).arg(UpDown1->Maximum()).arg(LeSize->text()));
        break;
    case tagBackColor:
        FTolk(FTexts.TolkBackColor.arg(CoBoBackColors->currentText()));
        break;
    default:
        break;
    }
}

void TBackFontDlg::PuEinfuegenClick()
{
    QApplication::beep();
}

void TBackFontDlg::PuMenuVorschauPopup(const QPoint &pos)
{
    PuVorschauAllesMarkieren->setEnabled(!EditTest->text().isEmpty());
    PuVorschauKopieren->setEnabled(EditTest->hasSelectedText());
    PuMenuVorschau->popup(EditTest->mapToGlobal(pos));
}

void TBackFontDlg::PuVorschauAllesMarkierenClick()
{
    EditTest->setFocus(Qt::OtherFocusReason);
    EditTest->selectAll();
}

void TBackFontDlg::PuVorschauKopierenClick()
{
    EditTest->setFocus(Qt::OtherFocusReason);
    EditTest->copy();
}

void TBackFontDlg::TimerTolkTimer()
{
    TimerTolk.stop();
    FFontListAnnouncePending = !isActiveWindow();
    LvFonts->setFocus(Qt::OtherFocusReason);
    // Shown with the focus on Cancel, the dialog took Cancel for the button
    // that Return presses. Before the window manager has activated the
    // dialog, the move above does not reach Cancel, which would stay that
    // button: Return in the font list would cancel every choice.
    Btn1OK->setDefault(true);
}

bool TBackFontDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // Coming back to the dialog from another window, or out of a menu or
        // a list's drop-down, is no move to the control: it was said when the
        // control was entered. The font list is the exception once: the
        // focus went there before the window manager had activated the dialog.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        bool entered = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        if (watched == LvFonts && FFontListAnnouncePending && reason == Qt::ActiveWindowFocusReason)
            entered = true;
        if (watched == LvFonts)
            FFontListAnnouncePending = false;
        if (entered && watched != EditTest && watched != LeSizeLabel)
            Enters(static_cast<QWidget *>(watched));
        // The preview keeps its selection; Tab into it selects nothing.
        if (watched == EditTest && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
            QMetaObject::invokeMethod(EditTest, &QLineEdit::deselect, Qt::QueuedConnection);
    } else if (event->type() == QEvent::FocusOut && watched == LeSize) {
        LeSizeExit();
    } else if (event->type() == QEvent::MouseButtonPress && watched == LeSizeLabel &&
               static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        LeBreiteSubLabelClick();
    }
    return QDialog::eventFilter(watched, event);
}
