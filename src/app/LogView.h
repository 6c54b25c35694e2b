#pragma once

#include <QPlainTextEdit>
#include <QTimer>

// The read-only log view in which every announcement is written. Each entry
// is one or more lines (a carriage return inside an entry starts a new line).
class TLogView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TLogView(QWidget *parent = nullptr);

    // Appends the entry and puts the caret at the start of its first line;
    // shown and reported to screen readers a moment later.
    void AppendEntry(const QString &entry);
    // Puts the caret at the start of the last line of the text.
    void CaretToLastLineStart();
    void Clear();
    QString AllText() const { return toPlainText(); }

    // Copies the whole text without moving the caret or the selection.
    void CopyAll();

    // Screen readers that do not speak inserted text do speak a change of the
    // focused object's description: the entry is offered that way.
    void AnnounceToScreenReader(const QString &entry);

    // How long after an entry the view shows it and tells screen readers of
    // the caret's move: their questions about the entry's announcement come
    // first. Too short to be seen.
    static constexpr int AfterAnnouncementMs = 50;

private:
    QTimer FAfterAnnouncement;
};
