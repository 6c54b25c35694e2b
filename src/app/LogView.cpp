#include "app/LogView.h"

#include "platform/atspi/DescriptionAnnouncement.h"

#include <QAccessible>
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

namespace {

// While an entry is appended, the view's own text-change events are kept
// from screen readers. The entry is announced to them already; the insertion
// would cost Orca a round of questions to this program before it gets to the
// announcement, and a key the user presses in that moment makes Orca read the
// insertion aloud as the result of that key. The caret's move to the entry
// still goes out: braille follows it.
class InsertionEventsMuted {
public:
    explicit InsertionEventsMuted(QObject *view)
    {
        Muted = view;
        Previous = QAccessible::installUpdateHandler(&Filter);
    }
    ~InsertionEventsMuted()
    {
        QAccessible::installUpdateHandler(Previous);
        Muted = nullptr;
    }
    InsertionEventsMuted(const InsertionEventsMuted &) = delete;
    InsertionEventsMuted &operator=(const InsertionEventsMuted &) = delete;

private:
    static void Filter(QAccessibleEvent *event)
    {
        const QAccessible::Event type = event->type();
        if (event->object() == Muted &&
            (type == QAccessible::TextInserted || type == QAccessible::TextRemoved || type == QAccessible::TextUpdated))
            return;
        // Everything else takes the way it would have taken without this filter.
        QAccessible::installUpdateHandler(Previous);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(&Filter);
    }

    static inline QObject *Muted = nullptr;
    static inline QAccessible::UpdateHandler Previous = nullptr;
};

} // namespace

void TLogView::AppendEntry(const QString &entry)
{
    const InsertionEventsMuted muted(this);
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
