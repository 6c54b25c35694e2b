#pragma once

#include <QString>
#include <memory>

// Speech in place of a screen reader that talks through the speech server
// (speech-dispatcher): a connection of its own, separate from the program's
// voice, where every exchange is bounded by a short timeout.
class ScreenReaderSpeech {
public:
    virtual ~ScreenReaderSpeech() = default;

    // Connects when not connected; notices a server that went away.
    virtual bool Connect() = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() const = 0;
    // The server's number for this connection, 0 when not connected.
    virtual int ClientId() const = 0;

    // Queued so that the screen reader's own next message cuts it off.
    virtual bool Speak(const QString &Text) = 0;
    // Cancels what every client of the server says, this connection's own
    // speech and the program's own voice included. While that voice is
    // connected it returns only once the server has cancelled, so that the
    // voice's next text is not cancelled with the rest.
    virtual bool SilenceScreenReader() = 0;
};

// speech-dispatcher's where this build has libspeechd, else one that never
// connects.
std::unique_ptr<ScreenReaderSpeech> CreateScreenReaderSpeech();
