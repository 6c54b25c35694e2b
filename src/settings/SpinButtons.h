// SpinButtons: the up and down buttons attached to a number field of the option dialogs.
#pragma once

#include <QWidget>
#include <optional>

class QLineEdit;
class QToolButton;

// The position lives in the attached field's text: a number typed there is
// the position (kept within the range), anything else leaves the last one.
// Up and Down in the field step like the buttons; neither wraps around.
// A leading minus is part of the number, for ranges below zero.
class SpinButtons : public QWidget {
    Q_OBJECT
public:
    explicit SpinButtons(QWidget *parent);

    void SetRange(int minimum, int maximum);
    int Minimum() const { return FMin; }
    int Maximum() const { return FMax; }
    // How far one press of a button or of Up/Down moves; 1 unless set.
    void SetIncrement(int increment);
    int Increment() const { return FIncrement; }

    // Attaches the buttons to the field; the field shows the position.
    void Attach(QLineEdit *field);
    QLineEdit *Field() const { return FField; }

    int Position() const;
    // Kept within the range; the field shows it.
    void SetPosition(int position);
    void Step(int delta);

    // Lays the two buttons out one above the other in the given rectangle
    // (in the parent's coordinates).
    void Place(const QRect &rect);

    // The number a field's text stands for (digits with an optional leading
    // minus), or empty when it is none.
    static std::optional<int> NumberIn(const QString &text);

signals:
    // A button or Up/Down is about to move the position (also at the end of
    // the range, where it stays).
    void Changing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int Clamped(int value) const;

    QToolButton *FUp = nullptr;
    QToolButton *FDown = nullptr;
    QLineEdit *FField = nullptr;
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FIncrement = 1;
};
