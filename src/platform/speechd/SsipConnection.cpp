/*
 * Speaks SSIP to speech-dispatcher over a non-blocking socket, with every wait bounded by a
 * deadline the caller passes in. Open connects to the address libspeechd reports. Command and
 * Commands send lines and read replies through the chain ReadReply, Fill, ReadAvailable and Parse.
 * Parse keeps replies apart from 7xx notifications, which wait until TakeNotifications collects
 * them. Any failure goes through Fail, which drops the socket without a QUIT and records whether a
 * deadline passed; Close sends QUIT first.
 */
#include "platform/speechd/SsipConnection.h"

#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <speech-dispatcher/libspeechd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A passed deadline gives 0, so poll returns at once. The cap of 60000 ms keeps the value inside
// an int; a deadline 250 ms ahead gives 250.
int MillisecondsLeft(SsipConnection::Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SsipConnection::Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60 * 1000));
}

// 1 connected, 0 the deadline passed (or a full backlog: the daemon is not
// accepting), -1 refused or unreachable.
int ConnectBefore(int fd, const sockaddr *address, socklen_t length, SsipConnection::Clock::time_point deadline)
{
    if (::connect(fd, address, length) == 0)
        return 1;
    if (errno == EAGAIN)
        return 0;
    // After EINTR the connection attempt goes on in the background, just as after EINPROGRESS, so
    // both wait for writability.
    if (errno != EINPROGRESS && errno != EINTR)
        return -1;
    for (;;) {
        pollfd wait{fd, POLLOUT, 0};
        // Each retry after EINTR works out the time left again, so interruptions never stretch the
        // deadline.
        const int ready = ::poll(&wait, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return 0;
        if (ready < 0)
            return -1;
        break;
    }
    // A writable socket only means the attempt ended; SO_ERROR tells whether it succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
        return -1;
    return 1;
}

} // namespace

SsipConnection::~SsipConnection()
{
    Close();
}

bool SsipConnection::Open(Clock::time_point deadline)
{
    // Reopening drops the old socket and any buffered lines. FTimedOut is reset so an earlier
    // timeout is not reported for this attempt.
    Close();
    FTimedOut = false;
    char *error = nullptr;
    SPDConnectionAddress *address = spd_get_default_address(&error);
    std::free(error);
    if (!address)
        return false;
    int result = -1;
    if (address->method == SPD_METHOD_UNIX_SOCKET) {
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        const char *path = address->unix_socket_name;
        // The path must fit with its terminating NUL. A longer path leaves result at -1, which is
        // a failure and not a timeout.
        if (path && std::strlen(path) < sizeof sa.sun_path) {
            std::strcpy(sa.sun_path, path);
            FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (FFd >= 0)
                result = ConnectBefore(FFd, reinterpret_cast<sockaddr *>(&sa), sizeof sa, deadline);
        }
    } else if (address->method == SPD_METHOD_INET_SOCKET) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        const QByteArray port = QByteArray::number(address->inet_socket_port);
        const char *host = address->inet_socket_host ? address->inet_socket_host : "127.0.0.1";
        if (::getaddrinfo(host, port.constData(), &hints, &found) == 0) {
            for (addrinfo *each = found; each && result != 1; each = each->ai_next) {
                if (FFd >= 0)
                    ::close(FFd);
                FFd = ::socket(each->ai_family, each->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, each->ai_protocol);
                if (FFd >= 0)
                    result = ConnectBefore(FFd, each->ai_addr, each->ai_addrlen, deadline);
                // All attempts share one deadline, so after a timeout a later address would have
                // no time left.
                if (result == 0)
                    break;
            }
            ::freeaddrinfo(found);
        }
    }
    SPDConnectionAddress__free(address);
    // A result of 0 becomes Fail(true), so TimedOut reports the timeout; -1 is Fail(false).
    if (result != 1) {
        Fail(result == 0);
        return false;
    }
    return true;
}

void SsipConnection::Close()
{
    // QUIT is sent without blocking and without SIGPIPE; if the socket buffer is full, it is
    // simply dropped.
    if (FFd >= 0) {
        ::send(FFd, "QUIT\r\n", 6, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(FFd);
    }
    FFd = -1;
    FBuffer.clear();
    FReplyLines.clear();
    FNotificationLines.clear();
    FReplies.clear();
}

// Neither Fail nor Close clears FNotifications, so notifications parsed before a break can still
// be taken afterwards.
void SsipConnection::Fail(bool timedOut)
{
    FTimedOut = timedOut;
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    FBuffer.clear();
    FReplyLines.clear();
    FNotificationLines.clear();
    FReplies.clear();
}

bool SsipConnection::Send(const QByteArray &data, Clock::time_point deadline)
{
    if (FFd < 0)
        return false;
    qsizetype sent = 0;
    // send may accept only part of the data; the loop goes on from the first unsent byte.
    while (sent < data.size()) {
        const ssize_t done =
            ::send(FFd, data.constData() + sent, static_cast<std::size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (done > 0) {
            sent += done;
            continue;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A daemon that does not read fills the socket buffer.
            pollfd wait{FFd, POLLOUT, 0};
            const int ready = ::poll(&wait, 1, MillisecondsLeft(deadline));
            if (ready > 0 || (ready < 0 && errno == EINTR))
                continue;
            // A poll that ran out of time marks a timeout; a poll error does not.
            Fail(ready == 0);
            return false;
        }
        // Any other error, such as a closed peer (reported as an error because of MSG_NOSIGNAL),
        // fails the connection.
        Fail(false);
        return false;
    }
    return true;
}

// Waits until something arrives or the deadline passes.
bool SsipConnection::Fill(Clock::time_point deadline)
{
    for (;;) {
        pollfd wait{FFd, POLLIN, 0};
        // A single readable wakeup is enough, because ReadAvailable then reads everything that is
        // waiting.
        const int ready = ::poll(&wait, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            Fail(ready == 0);
            return false;
        }
        return ReadAvailable();
    }
}

bool SsipConnection::ReadAvailable()
{
    if (FFd < 0)
        return false;
    for (;;) {
        char chunk[16384];
        const ssize_t got = ::recv(FFd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            FBuffer.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Closed by the daemon, or broken; what did arrive still counts.
        Parse();
        Fail(false);
        return false;
    }
    if (!Parse()) {
        Fail(false);
        return false;
    }
    return true;
}

// Splits the buffer into messages: lines "NNN-data" up to a line "NNN text".
// Notifications (7xx) and replies are whole writes of the daemon, so their
// lines never mix; they are collected apart all the same.
bool SsipConnection::Parse()
{
    for (;;) {
        const qsizetype end = FBuffer.indexOf('\n');
        if (end < 0)
            return true;
        QByteArray line = FBuffer.left(end);
        FBuffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        // A line of fewer than four characters, such as a bare "225", cannot be read as a reply,
        // so the caller fails the connection.
        if (line.size() < 4)
            return false;
        bool ok = false;
        const int code = line.left(3).toInt(&ok);
        if (!ok)
            return false;
        // "225-17" followed by "225 OK" gives Reply{225, ["17"]}: lines with a hyphen are data,
        // and the first line with a space ends the message.
        const bool last = line.at(3) != '-';
        const bool notification = line.at(0) == '7';
        QList<QByteArray> &lines = notification ? FNotificationLines : FReplyLines;
        if (!last) {
            lines.append(line.mid(4));
            continue;
        }
        if (notification) {
            Notification note;
            note.Code = code;
            // The first two data lines are the message id and then the client id: "701-5",
            // "701-3", then the closing line, give MessageId 5 and ClientId 3.
            note.MessageId = lines.size() > 0 ? lines[0].trimmed().toInt() : 0;
            note.ClientId = lines.size() > 1 ? lines[1].trimmed().toInt() : 0;
            FNotifications.push_back(note);
        } else {
            FReplies.push_back(Reply{code, lines});
        }
        lines.clear();
    }
}

std::optional<SsipConnection::Reply> SsipConnection::ReadReply(Clock::time_point deadline)
{
    if (FFd < 0)
        return std::nullopt;
    // A failed Fill has already closed the connection, so the loop ends with no reply.
    while (FReplies.empty()) {
        if (!Fill(deadline))
            break;
    }
    if (FReplies.empty())
        return std::nullopt;
    Reply reply = std::move(FReplies.front());
    FReplies.pop_front();
    return reply;
}

std::optional<QList<SsipConnection::Reply>> SsipConnection::Commands(const QList<QByteArray> &commands,
                                                                     Clock::time_point deadline)
{
    // All commands go out in one write, and their replies are then read in order.
    QByteArray data;
    for (const QByteArray &command : commands)
        data += command + "\r\n";
    if (!Send(data, deadline))
        return std::nullopt;
    QList<Reply> replies;
    bool allOk = true;
    // Every reply is read, refusals included, so that the next command
    // meets its own reply.
    for (qsizetype i = 0; i < commands.size(); ++i) {
        std::optional<Reply> reply = ReadReply(deadline);
        if (!reply)
            return std::nullopt;
        allOk = allOk && reply->Ok();
        replies.append(std::move(*reply));
    }
    // A refusal returns nullopt but leaves the connection open, so callers can tell a refusal from
    // a broken link by checking IsOpen.
    if (!allOk)
        return std::nullopt;
    return replies;
}

std::optional<SsipConnection::Reply> SsipConnection::Command(const QByteArray &command, Clock::time_point deadline)
{
    if (!Send(command + "\r\n", deadline))
        return std::nullopt;
    // The reply's code is not checked here; callers compare Code themselves, as Speak does with
    // 230 and 225.
    return ReadReply(deadline);
}

std::deque<SsipConnection::Notification> SsipConnection::TakeNotifications()
{
    std::deque<Notification> taken;
    // The swap leaves the connection's queue empty, so each notification is taken only once.
    taken.swap(FNotifications);
    return taken;
}

QByteArray SsipConnection::MessageBody(const QString &text)
{
    QString normalised = text;
    // CRLF and lone CR both become LF first, so each kind of line break turns into exactly one
    // CRLF line.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QByteArray body;
    for (const QString &each : normalised.split(QLatin1Char('\n'))) {
        QByteArray line = each.toUtf8();
        // A line of its own dot would end the message early.
        if (line.startsWith('.'))
            line.prepend('.');
        body += line + "\r\n";
    }
    // A line holding only a dot ends the message. "hi\n.x" becomes "hi\r\n..x\r\n.\r\n".
    body += ".\r\n";
    return body;
}
