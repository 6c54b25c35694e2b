#include "platform/speechd/SpeechdScreenReaderClient.h"

#include "platform/speechd/SpeechdProtectedClients.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <speech-dispatcher/libspeechd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A daemon that stopped answering is left alone for a while, so that it
// costs one timeout now and then instead of one on every call.
constexpr qint64 StalledRetryMs = 2000;

int ConnectWithTimeout(int Fd, const sockaddr *Address, socklen_t Length, int TimeoutMs)
{
    if (::connect(Fd, Address, Length) == 0)
        return 0;
    if (errno != EINPROGRESS && errno != EAGAIN)
        return -1;
    pollfd Wait{Fd, POLLOUT, 0};
    if (::poll(&Wait, 1, TimeoutMs) != 1) {
        errno = ETIMEDOUT;
        return -1;
    }
    int Error = 0;
    socklen_t Size = sizeof(Error);
    if (::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &Error, &Size) != 0 || Error != 0)
        return -1;
    return 0;
}

int OpenUnixSocket(const char *Path, int TimeoutMs)
{
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    if (!Path || std::strlen(Path) >= sizeof(Address.sun_path))
        return -1;
    std::strcpy(Address.sun_path, Path);
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (Fd < 0)
        return -1;
    if (ConnectWithTimeout(Fd, reinterpret_cast<sockaddr *>(&Address), sizeof(Address), TimeoutMs) != 0) {
        ::close(Fd);
        return -1;
    }
    return Fd;
}

int OpenInetSocket(const char *Host, int Port, int TimeoutMs)
{
    addrinfo Hints{};
    Hints.ai_family = AF_UNSPEC;
    Hints.ai_socktype = SOCK_STREAM;
    addrinfo *Found = nullptr;
    const QByteArray Service = QByteArray::number(Port);
    if (::getaddrinfo(Host ? Host : "127.0.0.1", Service.constData(), &Hints, &Found) != 0)
        return -1;
    int Result = -1;
    for (addrinfo *Each = Found; Each && Result < 0; Each = Each->ai_next) {
        const int Fd = ::socket(Each->ai_family, Each->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, Each->ai_protocol);
        if (Fd < 0)
            continue;
        if (ConnectWithTimeout(Fd, Each->ai_addr, Each->ai_addrlen, TimeoutMs) == 0)
            Result = Fd;
        else
            ::close(Fd);
    }
    ::freeaddrinfo(Found);
    return Result;
}

QByteArray UserName()
{
    QByteArray User = qgetenv("USER");
    User.replace(' ', '_').replace(':', '_');
    return User.isEmpty() ? QByteArrayLiteral("unknown") : User;
}

} // namespace

SpeechdScreenReaderClient::SpeechdScreenReaderClient(int TimeoutMs) : FTimeoutMs(TimeoutMs) {}

SpeechdScreenReaderClient::~SpeechdScreenReaderClient()
{
    Disconnect();
}

bool SpeechdScreenReaderClient::Connect()
{
    if (FSocket >= 0) {
        pollfd State{FSocket, POLLIN | POLLRDHUP, 0};
        if (::poll(&State, 1, 0) == 1 && (State.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)))
            Disconnect();
        else
            return true;
    }
    if (FStalledSince.isValid() && FStalledSince.elapsed() < StalledRetryMs)
        return false;
    if (Open())
        return true;
    Disconnect();
    return false;
}

bool SpeechdScreenReaderClient::Open()
{
    char *Error = nullptr;
    SPDConnectionAddress *Address = spd_get_default_address(&Error);
    std::free(Error);
    if (!Address)
        return false;
    if (Address->method == SPD_METHOD_UNIX_SOCKET)
        FSocket = OpenUnixSocket(Address->unix_socket_name, FTimeoutMs);
    else if (Address->method == SPD_METHOD_INET_SOCKET)
        FSocket = OpenInetSocket(Address->inet_socket_host, Address->inet_socket_port, FTimeoutMs);
    SPDConnectionAddress__free(Address);
    if (FSocket < 0) {
        if (errno == ETIMEDOUT)
            FStalledSince.start();
        return false;
    }
    FBuffer.clear();

    const QByteArray Name = UserName() + ':' + ApplicationName + ":main";
    QList<QByteArray> Id;
    if (!Command("SET SELF CLIENT_NAME " + Name, 208) || !Command("SET SELF PRIORITY TEXT", 202) ||
        !Command("SET SELF LANGUAGE de", 201) || !Command("HISTORY GET CLIENT_ID", 245, &Id) || Id.isEmpty())
        return false;
    bool Ok = false;
    FClientId = Id.constFirst().toInt(&Ok);
    if (!Ok || FClientId <= 0)
        return false;
    FStalledSince.invalidate();
    return true;
}

void SpeechdScreenReaderClient::Disconnect()
{
    if (FSocket >= 0) {
        ::send(FSocket, "QUIT\r\n", 6, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(FSocket);
    }
    FSocket = -1;
    FBuffer.clear();
    FUnreadReplies = 0;
    FClientId = 0;
}

bool SpeechdScreenReaderClient::SendAll(const QByteArray &Data)
{
    qsizetype Sent = 0;
    while (Sent < Data.size()) {
        const ssize_t Done = ::send(FSocket, Data.constData() + Sent, size_t(Data.size() - Sent), MSG_NOSIGNAL);
        if (Done > 0) {
            Sent += Done;
            continue;
        }
        if (Done < 0 && errno == EINTR)
            continue;
        if (Done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd Wait{FSocket, POLLOUT, 0};
            if (::poll(&Wait, 1, FTimeoutMs) == 1)
                continue;
            FStalledSince.start();
        }
        return false;
    }
    return true;
}

bool SpeechdScreenReaderClient::ReadLine(QByteArray *Line)
{
    for (;;) {
        const qsizetype End = FBuffer.indexOf("\r\n");
        if (End >= 0) {
            *Line = FBuffer.left(End);
            FBuffer.remove(0, End + 2);
            return true;
        }
        pollfd Wait{FSocket, POLLIN, 0};
        const int Ready = ::poll(&Wait, 1, FTimeoutMs);
        if (Ready < 0 && errno == EINTR)
            continue;
        if (Ready == 0)
            FStalledSince.start();
        if (Ready != 1)
            return false;
        char Chunk[4096];
        const ssize_t Got = ::recv(FSocket, Chunk, sizeof(Chunk), 0);
        if (Got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (Got <= 0)
            return false;
        FBuffer.append(Chunk, Got);
    }
}

// A reply is "NNN-data" lines ended by one "NNN text" line.
bool SpeechdScreenReaderClient::ReadReply(int *Code, QList<QByteArray> *Lines)
{
    for (;;) {
        QByteArray Line;
        if (!ReadLine(&Line) || Line.size() < 4)
            return false;
        bool Ok = false;
        const int LineCode = Line.left(3).toInt(&Ok);
        if (!Ok)
            return false;
        if (Line.at(3) == '-') {
            if (Lines)
                Lines->append(Line.mid(4));
            continue;
        }
        *Code = LineCode;
        return true;
    }
}

bool SpeechdScreenReaderClient::Command(const QByteArray &Line, int ExpectedCode, QList<QByteArray> *Lines)
{
    int Code = 0;
    return TakeUnreadReplies() && SendAll(Line + "\r\n") && ReadReply(&Code, Lines) && Code == ExpectedCode;
}

bool SpeechdScreenReaderClient::TakeUnreadReplies()
{
    for (; FUnreadReplies > 0; --FUnreadReplies) {
        int Code = 0;
        if (!ReadReply(&Code))
            return false;
    }
    return true;
}

void SpeechdScreenReaderClient::TakeArrivedReplies()
{
    while (FUnreadReplies > 0) {
        pollfd Ready{FSocket, POLLIN, 0};
        if (::poll(&Ready, 1, 0) != 1 || !(Ready.revents & POLLIN))
            break;
        char Chunk[4096];
        const ssize_t Got = ::recv(FSocket, Chunk, sizeof(Chunk), MSG_DONTWAIT);
        if (Got <= 0)
            break;
        FBuffer.append(Chunk, Got);
    }
    // Only whole replies are taken; a part of one waits for the rest.
    for (qsizetype End; FUnreadReplies > 0 && (End = FBuffer.indexOf("\r\n")) >= 0;) {
        const bool Last = End >= 4 && FBuffer.at(3) != '-';
        FBuffer.remove(0, End + 2);
        if (Last)
            --FUnreadReplies;
    }
}

bool SpeechdScreenReaderClient::Speak(const QString &Text)
{
    if (Text.isEmpty() || !Connect())
        return false;
    QByteArray Body;
    QString Normalised = Text;
    Normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList Lines = Normalised.split(QLatin1Char('\n'));
    for (const QString &Each : Lines) {
        QByteArray Line = Each.toUtf8();
        // A line that starts with a dot is doubled so that it cannot end the
        // message early.
        if (Line.startsWith('.'))
            Line.prepend('.');
        Body += Line + "\r\n";
    }
    Body += ".\r\n";
    int Code = 0;
    if (!Command("SPEAK", 230) || !SendAll(Body) || !ReadReply(&Code) || Code != 225) {
        Disconnect();
        return false;
    }
    return true;
}

bool SpeechdScreenReaderClient::CancelAll(bool WaitForReply)
{
    if (!Connect())
        return false;
    // The cancel's reply is not waited for unless asked, so the caller (a
    // key's log entry) goes on at once: it is in the daemon's socket before
    // the screen reader has even been handed the entry it will say next, and
    // this connection's own later commands come after it in any case. The
    // reply is read when it has come, or before the next command.
    TakeArrivedReplies();
    if (!SendAll("CANCEL ALL\r\n")) {
        Disconnect();
        return false;
    }
    ++FUnreadReplies;
    if (WaitForReply && !TakeUnreadReplies()) {
        Disconnect();
        return false;
    }
    return true;
}

// One command, never one per client: the daemon cannot list its clients
// (HISTORY GET CLIENT_LIST is not implemented), and a cancel for every id it
// ever gave out is a flood of replies on a long-running daemon, which blocks
// the whole daemon while they wait in this connection. The program's own
// voice is cut as well, so its callers silence the screen reader before the
// voice's next text. That text goes over another connection, and the daemon
// serves its connections in no fixed order, so while a voice of ours is
// connected the cancel's reply is waited for: whatever the voice says next
// comes after it.
bool SpeechdScreenReaderClient::SilenceScreenReader()
{
    return CancelAll(!SpeechdProtectedClients::All().isEmpty());
}
