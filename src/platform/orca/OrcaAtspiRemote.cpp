#include "platform/orca/OrcaAtspiRemote.h"

#include "platform/atspi/DescriptionAnnouncement.h"
#include "platform/orca/ScreenReaderPresence.h"
#include "platform/speechd/ScreenReaderSpeech.h"

#include <QApplication>
#include <QWidget>

namespace {

bool SessionOrcaWanted()
{
    // The override that turns screen readers off for tests turns this one off too.
    if (qgetenv("TASTAVOX_SCREENREADER").trimmed().toLower() == "off")
        return false;
    return ScreenReaderPresence().SessionOrcaRunning();
}

bool PresentOnFocusedWidget(const QString &Message)
{
    // Orca reads a description change only on the object it has the focus on.
    QWidget *Focused = QApplication::focusWidget();
    return Focused && AnnounceDescriptionChange(Focused, Message);
}

} // namespace

OrcaAtspiRemote::OrcaAtspiRemote()
    : OrcaAtspiRemote(&SessionOrcaWanted, &PresentOnFocusedWidget, CreateScreenReaderSpeech())
{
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
    if (!FCheckedAt.isValid() || FCheckedAt.elapsed() >= PresenceCacheMs) {
        FRunning = FOrcaRunning();
        FCheckedAt.start();
    }
    return FRunning;
}

void OrcaAtspiRemote::Release()
{
    FRunning = false;
    FCheckedAt.invalidate();
}

bool OrcaAtspiRemote::PresentMessage(const QString &Message)
{
    return FRunning && !Message.isEmpty() && FPresent(Message);
}

bool OrcaAtspiRemote::InterruptSpeech()
{
    return FRunning && FSpeech && FSpeech->SilenceScreenReader();
}
