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
    FAfterAnnouncement.setSingleShot(true);
    FAfterAnnouncement.setInterval(AfterAnnouncementMs);
    FAfterAnnouncement.callOnTimeout(this, [this] {
        setUpdatesEnabled(true);
        QAccessibleTextCursorEvent moved(this, textCursor().position());
        QAccessible::updateAccessibility(&moved);
    });
}

namespace {

// While an entry is appended, the view's own text and caret events are kept
// from screen readers. The entry is announced to them already; Orca would
// first ask this program a round of questions about each of these events,
// and a key the user presses in that moment makes Orca read the insertion
// aloud as the result of that key. The caret's move is reported a moment
// later (braille follows it); the insertion never.
class EntryEventsMuted {
public:
    explicit EntryEventsMuted(QObject *view)
    {
        Muted = view;
        Previous = QAccessible::installUpdateHandler(&Filter);
    }
    ~EntryEventsMuted()
    {
        QAccessible::installUpdateHandler(Previous);
        Muted = nullptr;
    }
    EntryEventsMuted(const EntryEventsMuted &) = delete;
    EntryEventsMuted &operator=(const EntryEventsMuted &) = delete;

private:
    static void Filter(QAccessibleEvent *event)
    {
        const QAccessible::Event type = event->type();
        if (event->object() == Muted && (type == QAccessible::TextInserted || type == QAccessible::TextRemoved ||
                                         type == QAccessible::TextUpdated || type == QAccessible::TextCaretMoved))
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
    const EntryEventsMuted muted(this);
    // Painting the view takes milliseconds in which Orca's questions about
    // the announcement would wait, so the entry is shown a moment later.
    // Not restarted by the next entry: a quick succession of entries is
    // shown as it comes, one moment behind.
    if (!FAfterAnnouncement.isActive()) {
        setUpdatesEnabled(false);
        FAfterAnnouncement.start();
    }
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
