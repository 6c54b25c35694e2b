// BackFontDlgC: TBackFontDlg, the font and colour dialog (a modal Qt dialog) with its live preview.
#pragma once

#include "settings/BackFontDlgTexts.h"
#include "settings/Colors.h"
#include "settings/DatenC.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <functional>

class DigitField;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class SpinButtons;

// Face, size and bold of the display font and the text and background
// colours, chosen from the installed families and the 17 named colours.
// What it shows first is what the user sees now, and a plain OK gives back
// exactly that: a face that is not installed under its stored name, or a
// colour that is none of the named ones, is kept until the user picks
// another entry.
class TBackFontDlg : public QDialog {
    Q_OBJECT
public:
    // Hands a text to the screen reader without interrupting it; empty: the
    // dialog works silently.
    using TAnnounce = std::function<void(const QString &text)>;

    // AAktFont is read, never written, and must outlive the dialog.
    TBackFontDlg(QWidget *AOwner, TColor AAktBackColor, const TDisplayFont *AAktFont, TAnnounce ATolk);
    // Empty fields of ATexts, and empty colour names, take the defaults.
    TBackFontDlg(QWidget *AOwner, TColor AAktBackColor, const TDisplayFont *AAktFont, const TBackFontDlgTexts &ATexts,
                 TAnnounce ATolk);
    ~TBackFontDlg() override;

    // The chosen font; AFont may be the very object the dialog was given.
    void GetNewFont(TDisplayFont &AFont) const;
    TColor NewBackColor() const;
    void UpdateEditTest();

    const TBackFontDlgTexts &Texts() const { return FTexts; }
    // The families the font list stands for, item i for family i.
    const QStringList &Families() const { return FFamilies; }

    void setVisible(bool visible) override;
    void done(int result) override;

    static constexpr int FLeer = 5;  // label spacing
    static constexpr int FRand = 10; // margin

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void FormCreate();
    void FillFontList();
    void FormShow();
    bool FormCloseQuery();
    void SchriftartZuweisen();
    // Places every control with the font list at the given size.
    void SchalterEinrichten(int listWidth, int listHeight);
    // The whole layout kept within the work area, then the placement.
    void LayoutWithinWorkArea();
    void FensterEinrichten();

    void LvFontsSelectItem();
    void LeSizeChange();
    void LeSizeExit();
    void LeBreiteSubLabelClick();
    void CbBoldClick();
    void CoBoSelects(QComboBox *list);
    void Enters(QWidget *control);
    void PuEinfuegenClick();
    void PuMenuVorschauPopup(const QPoint &pos);
    void PuVorschauAllesMarkierenClick();
    void PuVorschauKopierenClick();
    void TimerTolkTimer();

    int SelectedFontRow() const;
    TColor ColorOf(const QComboBox *list) const;

    TColor FAktBackColor;
    const TDisplayFont *FAktFont;
    TColors FColors;
    TAnnounce FTolk;
    TBackFontDlgTexts FTexts;
    int FMaxLvFontsWidth = 0;
    QStringList FFamilies;
    // The row that stands for the current face (-1: none); choosing it keeps
    // the face as stored.
    int FCurrentFontRow = -1;
    // A current colour that is none of the named ones stays until an entry
    // of its list is picked.
    bool FKeepFontColor = false;
    bool FKeepBackColor = false;
    // The font list got the focus before the window was active; it is
    // announced when the window becomes active.
    bool FFontListAnnouncePending = false;
    // Room below the font list for the preview, which grows with its font.
    int FPreviewRoom = 0;

    QTreeWidget *LvFonts = nullptr;
    QLabel *LeSizeLabel = nullptr;
    DigitField *LeSize = nullptr;
    SpinButtons *UpDown1 = nullptr;
    QCheckBox *CbBold = nullptr;
    QComboBox *CoBoColors = nullptr;
    QComboBox *CoBoBackColors = nullptr;
    // Not shown: they name the colour lists for screen readers, which on
    // this platform take a list's name from its label, not from the list.
    QLabel *CoBoColorsLabel = nullptr;
    QLabel *CoBoBackColorsLabel = nullptr;
    QLineEdit *EditTest = nullptr;
    QPushButton *Btn1OK = nullptr;
    QPushButton *Btn2Cancel = nullptr;
    QMenu *PuMenu1 = nullptr;
    QAction *PuEinfuegen = nullptr;
    QMenu *PuMenuVorschau = nullptr;
    QAction *PuVorschauAllesMarkieren = nullptr;
    QAction *PuVorschauKopieren = nullptr;
    QTimer TimerTolk;
};
