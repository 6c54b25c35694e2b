#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QStringList>

// Answers every message box of the application as soon as it is on screen,
// the way a user confirms it, and remembers what it said: the text on the
// box and the description a screen reader reads out.
class MessageBoxAnswerer final : public QObject {
public:
    MessageBoxAnswerer() { QCoreApplication::instance()->installEventFilter(this); }
    ~MessageBoxAnswerer() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Asking for the boxes counts as having looked at them.
    QStringList Texts() const
    {
        FLookedAt = FTexts.size();
        return FTexts;
    }
    QStringList Descriptions() const
    {
        FLookedAt = FTexts.size();
        return FDescriptions;
    }
    bool IsEmpty() const { return Texts().isEmpty(); }
    // From now on a box that has this button is answered with it; one that
    // has not, and every box before any answer is set, is accepted.
    void AnswerWith(QMessageBox::StandardButton button) { FAnswer = button; }
    // The boxes shown since the test last looked: a box nobody expected.
    QStringList Unseen() const { return FTexts.mid(FLookedAt); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A box comes back from being minimised with a spontaneous show; it
        // is the same box then.
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                FTexts << box->text();
                FDescriptions << box->accessibleDescription();
                // Queued: the box's own event loop must be running to end.
                if (QAbstractButton *answer = box->button(FAnswer))
                    QMetaObject::invokeMethod(answer, &QAbstractButton::click, Qt::QueuedConnection);
                else
                    QMetaObject::invokeMethod(box, &QDialog::accept, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    QStringList FTexts;
    QStringList FDescriptions;
    QMessageBox::StandardButton FAnswer = QMessageBox::NoButton;
    mutable qsizetype FLookedAt = 0;
};
