#include "platform/orca/OrcaAtspiRemote.h"

#include "platform/atspi/DescriptionAnnouncement.h"
#include "platform/orca/ScreenReaderPresence.h"
#include "platform/speechd/ScreenReaderSpeech.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

bool SessionOrcaWanted()
{
    // The override that turns screen readers off for tests turns this one off too.
    if (qgetenv("TASTAVOX_SCREENREADER").trimmed().toLower() == "off")
        return false;
    return ScreenReaderPresence().SessionOrcaRunning();
}

// Orca reads a description change only on the object it has the focus on,
// and learns of a new focus from Qt's accessibility event, which Qt sends
// only after the widget has handled its focus-in and the application has
// announced the change. A message given while a widget takes the focus (a
// dialog field saying what it accepts) therefore waits for the next turn of
// the event loop; any other goes out at once, so that it is not queued
// behind the events of whatever the caller does next.
class FocusedWidgetAnnouncer : public QObject {
public:
    FocusedWidgetAnnouncer() : FAnnouncedFocus(QApplication::focusWidget())
    {
        // Without widgets (a program of the console) nothing ever has the focus.
        if (auto *Widgets = qobject_cast<QApplication *>(QCoreApplication::instance()))
            connect(Widgets, &QApplication::focusChanged, this,
                    [this](QWidget *, QWidget *now) { FAnnouncedFocus = now; });
    }

    bool Present(const QString &Message)
    {
        QWidget *Focused = QApplication::focusWidget();
        if (!Focused)
            return false;
        if (Focused == FAnnouncedFocus)
            return AnnounceDescriptionChange(Focused, Message);
        QPointer<QWidget> Target(Focused);
        QTimer::singleShot(0, this, [Target, Message] {
            if (Target && Target == QApplication::focusWidget())
                AnnounceDescriptionChange(Target, Message);
        });
        return true;
    }

private:
    QPointer<QWidget> FAnnouncedFocus;
};

} // namespace

OrcaAtspiRemote::OrcaAtspiRemote() : OrcaAtspiRemote(&SessionOrcaWanted, nullptr, CreateScreenReaderSpeech())
{
    auto Announcer = std::make_shared<FocusedWidgetAnnouncer>();
    FPresent = [Announcer](const QString &Message) { return Announcer->Present(Message); };
}

OrcaAtspiRemote::OrcaAtspiRemote(PresenceCheck OrcaRunning, Presenter Present,
                                 std::unique_ptr<ScreenReaderSpeech> Speech)
    : FOrcaRunning(std::move(OrcaRunning)), FPresent(std::move(Present)), FSpeech(std::move(Speech))
{
}

OrcaAtspiRemote::~OrcaAtspiRemote()
{
    if (FSpeech)
        FSpeech->Disconnect();
}

bool OrcaAtspiRemote::Connect()
{
    FRunning = FOrcaRunning.Answer();
    return FRunning;
}

void OrcaAtspiRemote::Release()
{
    FRunning = false;
    FOrcaRunning.Forget();
}

bool OrcaAtspiRemote::PresentMessage(const QString &Message)
{
    return FRunning && !Message.isEmpty() && FPresent(Message);
}

bool OrcaAtspiRemote::InterruptSpeech()
{
    return FRunning && FSpeech && FSpeech->SilenceScreenReader();
}
