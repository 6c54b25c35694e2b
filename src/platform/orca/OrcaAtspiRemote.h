#pragma once

#include "platform/orca/PresenceCache.h"
#include "platform/orca/ScreenReaderRemote.h"

#include <functional>
#include <memory>

class ScreenReaderSpeech;

// Orca before 49, which has no remote control of its own. It speaks and
// flashes on the braille display a changed description of the object it has
// the focus on, so a message is announced as a description change of this
// program's focused widget; its speech is cut through speech-dispatcher, where
// Orca is a client like any other.
class OrcaAtspiRemote final : public ScreenReaderRemote {
public:
    using PresenceCheck = std::function<bool()>;
    using Presenter = std::function<bool(const QString &)>;

    OrcaAtspiRemote();
    OrcaAtspiRemote(PresenceCheck OrcaRunning, Presenter Present, std::unique_ptr<ScreenReaderSpeech> Speech);
    ~OrcaAtspiRemote() override;

    bool Connect() override;
    void Release() override;
    bool IsConnected() const override { return FRunning; }
    // Orca before 49 cannot be asked for its version.
    QString Version() const override { return {}; }

    bool PresentMessage(const QString &Message) override;
    // Cancels what every client of speech-dispatcher says (it cannot tell
    // which of them is Orca), the program's own voice too: its callers do
    // this before the voice's next text.
    bool InterruptSpeech() override;

private:
    // Looking for Orca's process reads /proc: a log entry per key takes the
    // answer kept fresh beside it.
    PresenceCache FOrcaRunning;
    Presenter FPresent;
    std::unique_ptr<ScreenReaderSpeech> FSpeech;
    bool FRunning = false;
};
