#include "app/LogView.h"

#include "platform/atspi/DescriptionAnnouncement.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBlock>

TLogView::TLogView(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // Keyboard users move through the log with the caret.
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);
    setAccessibleName(QStringLiteral("Protokoll"));
}

void TLogView::AppendEntry(const QString &entry)
{
    QString lines = entry;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    appendPlainText(lines);

    const int lineCount = static_cast<int>(lines.count(u'\n')) + 1;
    QTextCursor cursor(document()->lastBlock());
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::PreviousBlock, QTextCursor::MoveAnchor, lineCount - 1);
    setTextCursor(cursor);
}

void TLogView::AnnounceToScreenReader(const QString &entry)
{
    // Not through setAccessibleDescription: Qt 6.4 would announce the change
    // without its text, and a newer Qt would make it heard twice.
    AnnounceDescriptionChange(this, entry);
}

void TLogView::CaretToLastLineStart()
{
    QTextCursor cursor(document()->lastBlock());
    cursor.movePosition(QTextCursor::StartOfBlock);
    setTextCursor(cursor);
}

void TLogView::Clear()
{
    clear();
}

void TLogView::CopyAll()
{
    QGuiApplication::clipboard()->setText(toPlainText());
}
