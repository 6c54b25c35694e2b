#pragma once

#include "platform/speechd/ScreenReaderSpeech.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

// A speech-dispatcher connection of its own for speaking in place of a
// screen reader that talks through speech-dispatcher, separate from
// Tastavox's voice. It speaks SSIP directly so that every exchange is bounded
// by a timeout: a stuck daemon costs a failed call, never a hung program.
class SpeechdScreenReaderClient final : public ScreenReaderSpeech {
public:
    static constexpr int DefaultTimeoutMs = 200;
    static constexpr const char *ApplicationName = "tastavox-screenreader";

    explicit SpeechdScreenReaderClient(int TimeoutMs = DefaultTimeoutMs);
    ~SpeechdScreenReaderClient() override;

    SpeechdScreenReaderClient(const SpeechdScreenReaderClient &) = delete;
    SpeechdScreenReaderClient &operator=(const SpeechdScreenReaderClient &) = delete;

    // Connects when not connected (address from SPEECHD_ADDRESS or the
    // daemon's default socket); notices a daemon that went away. After a
    // timeout it does not try again for two seconds.
    bool Connect() override;
    void Disconnect() override;
    bool IsConnected() const override { return FSocket >= 0; }
    int ClientId() const override { return FClientId; }

    // Queues the text with priority "text": the next message of any client
    // with priority text, message or important cuts it off, so the screen
    // reader's own speech always wins.
    bool Speak(const QString &Text) override;

    // Cancels what every client of the daemon says and has queued, this
    // connection's own speech and the program's own voice included. Returns
    // once the cancel is sent, or with WaitForReply once the daemon has
    // done it.
    bool CancelAll(bool WaitForReply = false);
    // CancelAll, waiting for the daemon while a voice of the program is
    // connected (SpeechdProtectedClients), so that the voice's next text is
    // not cancelled with the rest.
    bool SilenceScreenReader() override;

private:
    bool Open();
    bool SendAll(const QByteArray &Data);
    bool ReadLine(QByteArray *Line);
    bool ReadReply(int *Code, QList<QByteArray> *Lines = nullptr);
    bool Command(const QByteArray &Line, int ExpectedCode, QList<QByteArray> *Lines = nullptr);
    // Replies to commands sent without waiting: all of them, waited for
    // (before the next command), or those that have come already.
    bool TakeUnreadReplies();
    void TakeArrivedReplies();

    int FTimeoutMs;
    int FSocket = -1;
    QByteArray FBuffer;
    int FUnreadReplies = 0;
    int FClientId = 0;
    QElapsedTimer FStalledSince;
};
