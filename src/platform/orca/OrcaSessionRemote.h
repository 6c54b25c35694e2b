#pragma once

#include "platform/orca/ScreenReaderRemote.h"

#include <memory>

// The Orca of this session, whichever release it is: through its D-Bus
// remote controller where it offers one (49 and later), else through what
// an older Orca reads and the speech server it talks through.
class OrcaSessionRemote final : public ScreenReaderRemote {
public:
    OrcaSessionRemote(std::unique_ptr<ScreenReaderRemote> Service, std::unique_ptr<ScreenReaderRemote> Older);

    bool Connect() override;
    void Release() override;
    bool IsConnected() const override { return FCurrent && FCurrent->IsConnected(); }
    QString Version() const override { return FCurrent ? FCurrent->Version() : QString(); }

    bool PresentMessage(const QString &Message) override;
    bool InterruptSpeech() override;

private:
    std::unique_ptr<ScreenReaderRemote> FService;
    std::unique_ptr<ScreenReaderRemote> FOlder;
    ScreenReaderRemote *FCurrent = nullptr;
};
