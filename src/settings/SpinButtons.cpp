/*
 * Pairs two arrow tool buttons with a line edit and keeps a position, clamped to a range, that
 * follows the field's text. Attach hooks up the field: whenever its text reads as a number, that
 * number becomes FPosition, and an event filter turns Up and Down in the field into steps. Buttons
 * and keys both emit Changing first and then call Step, which reads the current position, adds the
 * increment, clamps the result and writes it back to the field. FMin, FMax and FIncrement shape
 * every step, and SetRange clamps the kept position again.
 */
#include "settings/SpinButtons.h"

#include "settings/DigitField.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

SpinButtons::SpinButtons(QWidget *parent) : QWidget(parent)
{
    // The field holds the focus; the buttons are for the mouse, the field's
    // Up and Down keys do the same from the keyboard.
    setFocusPolicy(Qt::NoFocus);
    FUp = new QToolButton(this);
    FDown = new QToolButton(this);
    FUp->setObjectName(QStringLiteral("Up"));
    FDown->setObjectName(QStringLiteral("Down"));
    FUp->setArrowType(Qt::UpArrow);
    FDown->setArrowType(Qt::DownArrow);
    FUp->setAccessibleName(QStringLiteral("Erhöhen"));
    FDown->setAccessibleName(QStringLiteral("Verringern"));
    for (QToolButton *button : {FUp, FDown}) {
        button->setFocusPolicy(Qt::NoFocus);
        // A button held down keeps clicking, one step per repeat.
        button->setAutoRepeat(true);
    }
    // Changing is emitted before the step, while the old value still stands.
    connect(FUp, &QToolButton::clicked, this, [this] {
        emit Changing();
        Step(FIncrement);
    });
    connect(FDown, &QToolButton::clicked, this, [this] {
        emit Changing();
        Step(-FIncrement);
    });
}

void SpinButtons::SetRange(int minimum, int maximum)
{
    FMin = minimum;
    // A maximum below the minimum is raised to it: SetRange(5, 3) gives a range of 5 to 5.
    FMax = std::max(minimum, maximum);
    FPosition = Clamped(FPosition);
}

void SpinButtons::SetIncrement(int increment)
{
    // Zero or negative increments become 1.
    FIncrement = std::max(1, increment);
}

std::optional<int> SpinButtons::NumberIn(const QString &text)
{
    // A minus counts only at the start. A negative result from DigitField::Number counts as no
    // number, on either path.
    if (text.startsWith(u'-')) {
        const int magnitude = DigitField::Number(text.mid(1));
        if (magnitude < 0)
            return std::nullopt;
        return -magnitude;
    }
    const int number = DigitField::Number(text);
    if (number < 0)
        return std::nullopt;
    return number;
}

void SpinButtons::Attach(QLineEdit *field)
{
    // A field attached earlier first loses the filter and its connections to this object.
    if (FField) {
        FField->removeEventFilter(this);
        disconnect(FField, nullptr, this, nullptr);
    }
    FField = field;
    if (FField) {
        FField->installEventFilter(this);
        // The new field starts by showing the kept position.
        FField->setText(QString::number(FPosition));
        // What was typed last is where the buttons step from, even after the
        // field has been emptied again.
        connect(FField, &QLineEdit::textChanged, this, [this](const QString &text) {
            // The value is clamped: typing 150 with a range of 5 to 100 makes the position 100,
            // although the text still reads 150.
            if (const std::optional<int> typed = NumberIn(text))
                FPosition = Clamped(*typed);
        });
    }
}

int SpinButtons::Clamped(int value) const
{
    return std::clamp(value, FMin, FMax);
}

int SpinButtons::Position() const
{
    // The field's text wins over the kept value whenever it reads as a number.
    if (FField) {
        if (const std::optional<int> typed = NumberIn(FField->text()))
            return Clamped(*typed);
    }
    return FPosition;
}

void SpinButtons::SetPosition(int position)
{
    FPosition = Clamped(position);
    if (FField)
        FField->setText(QString::number(FPosition));
}

void SpinButtons::Step(int delta)
{
    // Steps from the position the field shows, then selects the text so the next digit typed
    // replaces it. At 95, with increment 5 and maximum 100, two Up presses give 100 and then 100
    // again.
    SetPosition(Position() + delta);
    if (FField)
        FField->selectAll();
}

void SpinButtons::Place(const QRect &rect)
{
    setGeometry(rect);
}

void SpinButtons::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The upper button gets the rounded-down half: a height of 21 gives 10 above and 11 below.
    const int upper = height() / 2;
    FUp->setGeometry(0, 0, width(), upper);
    FDown->setGeometry(0, upper, width(), height() - upper);
}

bool SpinButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FField && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad arrows count as well; with Shift, Ctrl or Alt the key passes on to the field
        // unhandled.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                emit Changing();
                Step(key->key() == Qt::Key_Up ? FIncrement : -FIncrement);
                // The key is consumed, so the line edit does not also act on it.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
