#include "platform/orca/OrcaSessionRemote.h"

OrcaSessionRemote::OrcaSessionRemote(std::unique_ptr<ScreenReaderRemote> Service,
                                     std::unique_ptr<ScreenReaderRemote> Older)
    : FService(std::move(Service)), FOlder(std::move(Older))
{
}

bool OrcaSessionRemote::Connect()
{
    // The service first: an Orca that offers it also runs as a process, and
    // would otherwise speak each message twice.
    if (FService->Connect()) {
        if (FCurrent == FOlder.get())
            FOlder->Release();
        FCurrent = FService.get();
        return true;
    }
    if (FOlder->Connect()) {
        FCurrent = FOlder.get();
        return true;
    }
    FCurrent = nullptr;
    return false;
}

void OrcaSessionRemote::Release()
{
    FService->Release();
    FOlder->Release();
    FCurrent = nullptr;
}

bool OrcaSessionRemote::PresentMessage(const QString &Message)
{
    return FCurrent && FCurrent->PresentMessage(Message);
}

bool OrcaSessionRemote::InterruptSpeech()
{
    return FCurrent && FCurrent->InterruptSpeech();
}
