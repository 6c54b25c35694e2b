#pragma once

// A stand-in for speech-dispatcher on a unix socket of its own, served by a
// thread of the test: it answers the SSIP the voice object speaks (one
// output module "standin" with one voice, begin and end right after each
// message) until it is told to hang at a command. From then on it still
// takes connections, as the kernel does for a stuck daemon, but reads and
// answers nothing until it is released.

#include <QByteArray>
#include <QList>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace SpeechTest {

class SpeechdStandIn {
public:
    // Description of its one voice as the voice object lists it.
    static constexpr const char *VoiceDescription = "German (de, espeak-ng)";

    explicit SpeechdStandIn(const std::string &path) : FPath(path)
    {
        ::unlink(path.c_str());
        FListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(FListener, 16) != 0)
            return;
        FThread = std::thread([this] { Serve(); });
    }

    ~SpeechdStandIn()
    {
        FQuit = true;
        if (FThread.joinable())
            FThread.join();
        for (Client &client : FClients)
            ::close(client.Fd);
        if (FListener >= 0)
            ::close(FListener);
        ::unlink(FPath.c_str());
    }

    bool Listening() const { return FThread.joinable(); }
    QByteArray Address() const { return "unix_socket:" + QByteArray::fromStdString(FPath); }

    // Stops answering once a command that starts with `command` comes in,
    // that command included.
    void HangAt(const QByteArray &command)
    {
        std::lock_guard guard(FMutex);
        FHangAt = command;
    }
    void Release()
    {
        std::lock_guard guard(FMutex);
        FHangAt.clear();
        FHung = false;
    }
    bool Hung() const
    {
        std::lock_guard guard(FMutex);
        return FHung;
    }
    // Connections accepted and commands read so far: a client that leaves
    // the daemon alone changes neither.
    int Connections() const { return FConnections; }
    int Commands() const { return FCommands; }
    int Messages() const { return FMessages; }

private:
    struct Client {
        int Fd = -1;
        int Id = 0;
        QByteArray Input;
        bool InData = false;
        QByteArray Data;
    };

    void Serve()
    {
        while (!FQuit) {
            std::vector<pollfd> waits{{FListener, POLLIN, 0}};
            const bool hung = Hung();
            if (!hung) {
                for (const Client &client : FClients)
                    waits.push_back({client.Fd, POLLIN, 0});
            }
            ::poll(waits.data(), waits.size(), 20);
            if (waits[0].revents & POLLIN) {
                const int fd = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    FClients.push_back(Client{fd, ++FNextId, {}, false, {}});
                    ++FConnections;
                }
            }
            if (hung)
                continue;
            for (std::size_t i = 0; i < FClients.size();) {
                if (Handle(FClients[i])) {
                    ++i;
                } else {
                    ::close(FClients[i].Fd);
                    FClients.erase(FClients.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
        }
    }

    // False when the client is gone.
    bool Handle(Client &client)
    {
        char chunk[4096];
        const ssize_t got = ::recv(client.Fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        if (got > 0)
            client.Input.append(chunk, got);
        for (;;) {
            if (Hung())
                return true;
            const qsizetype end = client.Input.indexOf("\r\n");
            if (end < 0)
                return true;
            const QByteArray line = client.Input.left(end);
            if (!client.InData) {
                std::lock_guard guard(FMutex);
                if (!FHangAt.isEmpty() && line.startsWith(FHangAt)) {
                    // The command stays unread, as with a daemon that stuck
                    // before taking it in.
                    FHung = true;
                    return true;
                }
            }
            client.Input.remove(0, end + 2);
            if (!Answer(client, line))
                return false;
        }
    }

    bool Answer(Client &client, const QByteArray &line)
    {
        if (client.InData) {
            if (line != ".")
                return true;
            client.InData = false;
            const QByteArray id = QByteArray::number(++FMessages + 100);
            const QByteArray who = QByteArray::number(client.Id);
            return Write(client, "225-" + id + "\r\n225 OK MESSAGE QUEUED\r\n") &&
                   Write(client, "701-" + id + "\r\n701-" + who + "\r\n701 BEGIN\r\n") &&
                   Write(client, "702-" + id + "\r\n702-" + who + "\r\n702 END\r\n");
        }
        ++FCommands;
        const QByteArray upper = line.toUpper();
        if (upper == "SPEAK") {
            client.InData = true;
            return Write(client, "230 OK RECEIVING DATA\r\n");
        }
        if (upper == "QUIT")
            return false;
        if (upper == "HISTORY GET CLIENT_ID")
            return Write(client, "245-" + QByteArray::number(client.Id) + "\r\n245 OK CLIENT ID SENT\r\n");
        if (upper == "LIST OUTPUT_MODULES")
            return Write(client, "250-espeak-ng\r\n250 OK MODULE LIST SENT\r\n");
        if (upper == "LIST SYNTHESIS_VOICES")
            return Write(client, "249-German\tde\tnone\r\n249 OK VOICE LIST SENT\r\n");
        if (upper == "GET OUTPUT_MODULE")
            return Write(client, "251-espeak-ng\r\n251 OK GET RETURNED\r\n");
        if (upper == "GET LANGUAGE")
            return Write(client, "251-de\r\n251 OK GET RETURNED\r\n");
        return Write(client, "200 OK\r\n");
    }

    static bool Write(const Client &client, const QByteArray &data)
    {
        return ::send(client.Fd, data.constData(), static_cast<std::size_t>(data.size()), MSG_NOSIGNAL) == data.size();
    }

    std::string FPath;
    int FListener = -1;
    std::thread FThread;
    std::atomic<bool> FQuit{false};
    mutable std::mutex FMutex;
    QByteArray FHangAt;
    bool FHung = false;
    std::vector<Client> FClients;
    int FNextId = 0;
    std::atomic<int> FConnections{0};
    std::atomic<int> FCommands{0};
    std::atomic<int> FMessages{0};
};

} // namespace SpeechTest
