// TestOptionsDialog: what the key-test and the shortcut-test option dialogs share.
#pragma once

#include <QDialog>
#include <functional>

class DigitField;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class SpinButtons;

// A modal dialog with the thinking-time field (0 to 9 seconds) and the
// question-count field (0 to 999), each with its label and spin buttons, OK
// and Cancel. It speaks what a number field means when the field gets the
// focus, refuses pasting into the fields with a beep, and keeps OK disabled
// until both fields hold a number in range and the subclass's choice is made.
class TestOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // Hands a text to the screen reader without interrupting it.
    using TAnnounce = std::function<void(const QString &text)>;

    // Centres the dialog on its owner's window (outer rectangles); without
    // an owner the position stays as it is.
    void FensterEinrichten();

    // The spin positions, which follow what was typed into the fields.
    int ThinkingTimeSeconds() const;
    int QuestionCount() const;

    void setVisible(bool visible) override;

    // The distance between a field's label and the field.
    static constexpr int LabelSpacing = 5;

protected:
    TestOptionsDialog(TAnnounce announce, QWidget *owner);

    // Ranges, texts; called by the subclass once its own controls exist.
    void FormCreate();
    // Texts of the number fields and buttons.
    void SharedCaptions();
    virtual void SchriftartZuweisen() = 0;
    // The subclass's choice (a key group, a kind of question) is made.
    virtual bool ChoiceMade() const = 0;
    // Where the focus goes when the dialog opens.
    virtual QWidget *FirstControl() const = 0;

    // The OK rule.
    void Le1BedenkzeitChange();
    void Le1BedenkzeitEnter();
    void Le2FragenEnter();
    void Le1BedenkzeitSubLabelClick();
    void Le2FragenSubLabelClick();
    void PuEinfuegenClick();

    // Layout pieces shared by both dialogs, all measured from DisplayFont.
    // Gives both buttons their height and width W and returns W.
    int SizeButtons();
    int FieldHeight() const;
    int SpinWidth() const;
    // Field of the given width at (left, top), its label right-aligned to
    // end LabelSpacing before it and vertically centred, the spin buttons at
    // its right edge.
    void PlaceField(QLabel *label, DigitField *field, SpinButtons *spin, int left, int top, int fieldWidth);
    // Buttons one row below `top`, then the fixed client size.
    void PlaceButtonsAndFix(int clientWidth, int bottomAbove, int w);
    // A labelled field takes the whole font with its colour and the background colour.
    void FieldFontAndColours(QLabel *label, DigitField *field);
    // Push buttons take face, size and style of the font only.
    void ButtonFonts();

    bool eventFilter(QObject *watched, QEvent *event) override;

    QLabel *Le1BedenkzeitLabel = nullptr;
    DigitField *Le1Bedenkzeit = nullptr;
    SpinButtons *UpDown1 = nullptr;
    QLabel *Le2FragenLabel = nullptr;
    DigitField *Le2Fragen = nullptr;
    SpinButtons *UpDown2 = nullptr;
    QPushButton *Btn1Ok = nullptr;
    QPushButton *Btn2Abbrechen = nullptr;
    QMenu *PuMenu1 = nullptr;
    QAction *PuEinfuegen = nullptr;

private:
    void FormShow();
    void ShowFieldMenu(DigitField *field, const QPoint &pos);

    TAnnounce FAnnounce;
};
