// What screen readers are told when an entry is written into the log view:
// on the real X server with the session's accessibility bus, where Qt's
// bridge to the screen readers is active.
#include "app/LogView.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct SeenEvent {
    QAccessible::Event Type;
    QObject *Object;
};

std::vector<SeenEvent> Seen;

void Record(QAccessibleEvent *event)
{
    Seen.push_back({event->type(), event->object()});
}

bool SeenFor(QObject *object, QAccessible::Event type)
{
    for (const SeenEvent &event : Seen)
        if (event.Object == object && event.Type == type)
            return true;
    return false;
}

class LogViewAccessibility : public ::testing::Test {
protected:
    void SetUp() override
    {
        View.resize(400, 300);
        View.show();
        View.setFocus();
        // Qt turns its bridge on once it has found the accessibility bus.
        for (QDeadlineTimer Deadline(10000); !QAccessible::isActive() && !Deadline.hasExpired();)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(QAccessible::isActive()) << "Qt's accessibility bridge did not start (no AT-SPI bus?)";
        Seen.clear();
        QAccessible::installUpdateHandler(&Record);
    }
    void TearDown() override { QAccessible::installUpdateHandler(nullptr); }

    TLogView View;
};

bool WaitFor(const std::function<bool()> &Condition)
{
    for (QDeadlineTimer Deadline(5000); !Condition();) {
        if (Deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

// The entry is announced on its own; its insertion is not reported as well
// (Orca would work through it before the announcement, or read it aloud as
// the result of a key pressed in that moment). The caret's move to the new
// entry is, a moment later, since braille follows it; and the view, which
// waits that moment before it paints, shows the entry then.
TEST_F(LogViewAccessibility, AnEntryMovesTheCaretWithoutReportingTheInsertion)
{
    View.AppendEntry(QStringLiteral("Taste A"));
    View.AppendEntry(QStringLiteral("Taste B\rzweite Zeile"));
    EXPECT_FALSE(SeenFor(&View, QAccessible::TextCaretMoved)) << "reported before the announcement's moment";

    EXPECT_TRUE(WaitFor([this] { return SeenFor(&View, QAccessible::TextCaretMoved); }));
    EXPECT_TRUE(WaitFor([this] { return View.updatesEnabled(); })) << "the view never shows the entry";
    EXPECT_FALSE(SeenFor(&View, QAccessible::TextInserted));
    EXPECT_FALSE(SeenFor(&View, QAccessible::TextRemoved));
    EXPECT_FALSE(SeenFor(&View, QAccessible::TextUpdated));
    EXPECT_EQ(View.AllText(), QStringLiteral("Taste A\nTaste B\nzweite Zeile"));
}

// Entries in quick succession (keys held or typed fast) are shown while they
// keep coming, not only once they stop.
TEST_F(LogViewAccessibility, AStreamOfEntriesIsShownWhileItComes)
{
    bool Shown = false;
    const QDeadlineTimer StreamEnd(10 * TLogView::AfterAnnouncementMs);
    while (!StreamEnd.hasExpired()) {
        View.AppendEntry(QStringLiteral("Taste"));
        QThread::msleep(10);
        QApplication::processEvents();
        Shown = Shown || View.updatesEnabled();
    }
    EXPECT_TRUE(Shown);
}

// Only the entry's own insertion is held back: the view's other changes and
// every other widget's reach the screen readers as before.
TEST_F(LogViewAccessibility, OtherChangesStillReachTheScreenReader)
{
    View.AppendEntry(QStringLiteral("Taste A"));
    View.Clear();
    EXPECT_TRUE(SeenFor(&View, QAccessible::TextRemoved));

    QPlainTextEdit Other;
    Other.show();
    Seen.clear();
    Other.appendPlainText(QStringLiteral("anderswo"));
    EXPECT_TRUE(SeenFor(&Other, QAccessible::TextInserted));

    // And the handler the program had before is back after an entry.
    Seen.clear();
    View.AppendEntry(QStringLiteral("Taste C"));
    Other.appendPlainText(QStringLiteral("danach"));
    EXPECT_TRUE(SeenFor(&Other, QAccessible::TextInserted));
}
