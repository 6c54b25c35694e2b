#include "settings/DigitField.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpressionValidator>

DigitField::DigitField(int maxLength, QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(maxLength);
    // [0-9], not \d: the latter lets in the digits of every script, which
    // the settings could not read back.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    setAcceptDrops(false);
    setAlignment(Qt::AlignCenter);
}

int DigitField::Number(const QString &text)
{
    if (text.isEmpty() || text.size() > 9)
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

void DigitField::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        emit PasteRefused();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DigitField::mousePressEvent(QMouseEvent *event)
{
    // The X11 selection is pasted when the middle button comes up; the press
    // must not move the cursor for it either.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void DigitField::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        if (QGuiApplication::clipboard()->supportsSelection())
            emit PasteRefused();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void DigitField::dragEnterEvent(QDragEnterEvent *event)
{
    event->ignore();
}

void DigitField::dropEvent(QDropEvent *event)
{
    event->ignore();
}
