// DigitField: the number field of the option dialogs, a line edit that takes digits only and refuses pasting.
#pragma once

#include <QLineEdit>

// Only typing puts text into the field: Ctrl+V, Shift+Insert, the X11
// selection paste with the middle button and drops are refused, and a
// validator keeps anything but ASCII digits out whatever way text arrives.
class DigitField : public QLineEdit {
    Q_OBJECT
public:
    DigitField(int maxLength, QWidget *parent);

    // The text as a decimal number, or -1 when it is not one (empty, or a
    // character that is not a digit).
    static int Number(const QString &text);
    int Number() const { return Number(text()); }

signals:
    // A paste was tried and refused; the owner answers it (with a beep).
    void PasteRefused();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
