#include "platform/orca/OrcaAtspiRemote.h"
#include "platform/orca/OrcaRemote.h"
#include "platform/orca/OrcaSessionRemote.h"
#include "platform/orca/ScreenReaderPresence.h"
#include "platform/orca/ScreenReaderRemote.h"

std::unique_ptr<ScreenReaderRemote> CreateScreenReaderRemote()
{
    return std::make_unique<OrcaSessionRemote>(std::make_unique<OrcaRemote>(), std::make_unique<OrcaAtspiRemote>());
}

bool ScreenReaderRunningInSession()
{
    return ScreenReaderPresence().ScreenReaderRunning();
}
