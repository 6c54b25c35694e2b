#pragma once

#include <QByteArray>
#include <QList>
#include <chrono>
#include <deque>
#include <optional>

// One SSIP connection to speech-dispatcher on a non-blocking socket. Every
// wait for the daemon ends at a deadline the caller gives, so a daemon that
// accepts but stops answering costs a failed call, never a hung thread.
//
// Replies and notifications share the socket; notifications (the 7xx
// messages) that arrive while a reply is awaited are kept for the caller.
// After any failure the connection is out of step with the daemon and must
// be closed.
class SsipConnection {
public:
    using Clock = std::chrono::steady_clock;

    struct Reply {
        int Code = 0;
        QList<QByteArray> Lines; // the data lines ("NNN-data")

        bool Ok() const { return Code >= 200 && Code < 300; }
    };

    // A begin, end, cancel, pause or resume of one message.
    struct Notification {
        int Code = 0; // 701 begin, 702 end, 703 cancel, 704 pause, 705 resume
        int MessageId = 0;
        int ClientId = 0;
    };

    enum : int { NotifyBegin = 701, NotifyEnd = 702, NotifyCancel = 703 };

    SsipConnection() = default;
    ~SsipConnection();
    SsipConnection(const SsipConnection &) = delete;
    SsipConnection &operator=(const SsipConnection &) = delete;

    // Connects to the daemon's address (SPEECHD_ADDRESS or its default
    // socket). Never starts a daemon.
    bool Open(Clock::time_point deadline);
    // Says goodbye without waiting for an answer.
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    int FileDescriptor() const { return FFd; }

    // Whether the last failure was a deadline that passed (the daemon is
    // there but does not answer) rather than a refused or broken connection.
    bool TimedOut() const { return FTimedOut; }

    bool Send(const QByteArray &data, Clock::time_point deadline);
    std::optional<Reply> ReadReply(Clock::time_point deadline);
    // Sends each command (CR LF appended) at once, then reads one reply for
    // each; every reply must be a success.
    std::optional<QList<Reply>> Commands(const QList<QByteArray> &commands, Clock::time_point deadline);
    std::optional<Reply> Command(const QByteArray &command, Clock::time_point deadline);

    // Takes in whatever has arrived, without waiting. False when the daemon
    // closed the connection or it broke.
    bool ReadAvailable();
    std::deque<Notification> TakeNotifications();

    // A text as the body of a SPEAK: CR LF line ends, a leading dot doubled
    // and the closing dot line.
    static QByteArray MessageBody(const QString &text);

private:
    bool Fill(Clock::time_point deadline);
    bool Parse();
    void Fail(bool timedOut);

    int FFd = -1;
    bool FTimedOut = false;
    QByteArray FBuffer;
    QList<QByteArray> FReplyLines;
    QList<QByteArray> FNotificationLines;
    std::deque<Reply> FReplies;
    std::deque<Notification> FNotifications;
};
