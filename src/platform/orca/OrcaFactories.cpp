#include "platform/orca/OrcaRemote.h"
#include "platform/orca/ScreenReaderPresence.h"
#include "platform/orca/ScreenReaderRemote.h"

std::unique_ptr<ScreenReaderRemote> CreateScreenReaderRemote()
{
    return std::make_unique<OrcaRemote>();
}

bool ScreenReaderRunningInSession()
{
    return ScreenReaderPresence().ScreenReaderRunning();
}
