#include "SpeechdVoice.h"

#include "platform/speechd/SpeechdProtectedClients.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <speech-dispatcher/libspeechd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

// A voice list fetched this recently is used again: selecting a voice asks
// for the list several times in a row, and the espeak-ng module alone lists
// over 13,000 voices (every voice with every variant).
constexpr auto kVoiceListLifetime = std::chrono::seconds(5);
constexpr auto kListTimeout = std::chrono::seconds(10);
// A synchronous Speak that never hears its end gives up after this long.
constexpr auto kSyncSpeakTimeout = std::chrono::seconds(60);
constexpr std::size_t kFinishedIdsKept = 64;

struct ServerAddress {
    SPDConnectionMethod method = SPD_METHOD_UNIX_SOCKET;
    QByteArray unixSocket;
    QByteArray host;
    int port = 0;
};

// libspeechd reads long replies very slowly (about 1.5 s for the espeak-ng
// module's voice list, where the server needs 0.2 s), so the voice list is
// fetched over a short-lived SSIP connection of our own.
class SsipListClient {
public:
    ~SsipListClient()
    {
        if (FFd >= 0)
            ::close(FFd);
    }

    bool Connect(const ServerAddress &address, Clock::time_point deadline)
    {
        return Reach(address) && Command("SET SELF CLIENT_NAME user:tastavox:voicelist", deadline).has_value();
    }

    // Whether a server accepts connections at the address.
    bool Reach(const ServerAddress &address)
    {
        if (address.method == SPD_METHOD_UNIX_SOCKET) {
            sockaddr_un sa{};
            sa.sun_family = AF_UNIX;
            if (address.unixSocket.isEmpty() ||
                static_cast<std::size_t>(address.unixSocket.size()) >= sizeof sa.sun_path)
                return false;
            std::memcpy(sa.sun_path, address.unixSocket.constData(),
                        static_cast<std::size_t>(address.unixSocket.size()));
            FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (FFd < 0 || ::connect(FFd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) < 0)
                return false;
        } else {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *found = nullptr;
            const QByteArray port = QByteArray::number(address.port);
            if (::getaddrinfo(address.host.constData(), port.constData(), &hints, &found) != 0 || !found)
                return false;
            for (addrinfo *ai = found; ai; ai = ai->ai_next) {
                FFd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
                if (FFd >= 0 && ::connect(FFd, ai->ai_addr, ai->ai_addrlen) == 0)
                    break;
                if (FFd >= 0)
                    ::close(FFd);
                FFd = -1;
            }
            ::freeaddrinfo(found);
            if (FFd < 0)
                return false;
        }
        return true;
    }

    // The data lines of a successful reply ("NNN-data"), empty optional on
    // an error reply or a broken connection.
    std::optional<QList<QByteArray>> Command(const QByteArray &command, Clock::time_point deadline)
    {
        const QByteArray line = command + "\r\n";
        qsizetype sent = 0;
        while (sent < line.size()) {
            const ssize_t n =
                ::send(FFd, line.constData() + sent, static_cast<std::size_t>(line.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            sent += n;
        }
        QList<QByteArray> data;
        for (;;) {
            const std::optional<QByteArray> reply = ReadLine(deadline);
            if (!reply || reply->size() < 4)
                return std::nullopt;
            if (reply->at(3) == '-') {
                data.append(reply->mid(4));
                continue;
            }
            if (reply->at(0) != '2')
                return std::nullopt;
            return data;
        }
    }

private:
    std::optional<QByteArray> ReadLine(Clock::time_point deadline)
    {
        for (;;) {
            const qsizetype end = FBuffer.indexOf('\n');
            if (end >= 0) {
                QByteArray line = FBuffer.left(end);
                FBuffer.remove(0, end + 1);
                if (line.endsWith('\r'))
                    line.chop(1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            pollfd pfd{FFd, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::recv(FFd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            FBuffer.append(chunk, n);
        }
    }

    int FFd = -1;
    QByteArray FBuffer;
};

std::optional<QList<ServerVoiceInfo>> FetchVoices(const ServerAddress &address)
{
    const Clock::time_point deadline = Clock::now() + kListTimeout;
    SsipListClient client;
    if (!client.Connect(address, deadline))
        return std::nullopt;
    const std::optional<QList<QByteArray>> modules = client.Command("LIST OUTPUT_MODULES", deadline);
    if (!modules)
        return std::nullopt;
    QList<ServerVoiceInfo> voices;
    for (const QByteArray &module : *modules) {
        if (!client.Command("SET SELF OUTPUT_MODULE " + module, deadline))
            continue;
        const std::optional<QList<QByteArray>> lines = client.Command("LIST SYNTHESIS_VOICES", deadline);
        if (!lines)
            continue;
        const QString moduleName = QString::fromUtf8(module);
        for (const QByteArray &line : *lines) {
            // name TAB language TAB variant
            const QList<QByteArray> fields = line.split('\t');
            if (fields.isEmpty() || fields[0].isEmpty())
                continue;
            ServerVoiceInfo token;
            token.Module = moduleName;
            token.Name = QString::fromUtf8(fields[0]);
            token.Language = fields.size() > 1 ? QString::fromUtf8(fields[1]) : QString();
            token.Description = SpeechdVoice::DescriptionFor(token.Name, token.Language, token.Module);
            voices.append(token);
        }
    }
    client.Command("QUIT", deadline);
    return voices;
}

QString TakeString(char *text)
{
    QString result = text ? QString::fromUtf8(text) : QString();
    std::free(text);
    return result;
}

// Notifications come in on libspeechd's own thread with the client id only;
// this maps the id to the voice object they belong to.
std::mutex gRegistryMutex;
std::unordered_map<std::size_t, SpeechdVoice::Impl *> gRegistry;

void OnNotification(std::size_t msgId, std::size_t clientId, SPDNotificationType type);

} // namespace

struct SpeechdVoice::Impl {
    explicit Impl(SpeechdVoice *owner) : Owner(owner), Context(std::make_unique<QObject>()) {}

    SpeechdVoice *Owner;
    // Lives on the creating thread; queued events run there and die with it.
    std::unique_ptr<QObject> Context;
    EventHandler Handler;

    SPDConnection *Connection = nullptr;
    std::size_t ClientId = 0;
    ServerAddress Address;

    std::optional<ServerVoiceInfo> Chosen;
    std::optional<ServerVoiceInfo> ServerDefault; // worked out once per connection
    int RateValue = 0;
    int VolumeValue = 100;

    std::optional<QList<ServerVoiceInfo>> VoiceList;
    Clock::time_point VoiceListAt;

    // Ends and cancellations seen, for synchronous Speak.
    std::mutex WaitMutex;
    std::condition_variable WaitCv;
    std::deque<int> FinishedIds;

    bool Connect();
    void Disconnect();
    bool ApplySettings();
    std::optional<QList<ServerVoiceInfo>> Voices();

    void Deliver(Event event, int streamNumber)
    {
        if (Handler)
            Handler(Owner, event, streamNumber);
    }
};

namespace {

void OnNotification(std::size_t msgId, std::size_t clientId, SPDNotificationType type)
{
    std::lock_guard guard(gRegistryMutex);
    const auto found = gRegistry.find(clientId);
    if (found == gRegistry.end())
        return;
    SpeechdVoice::Impl *impl = found->second;
    const int id = static_cast<int>(msgId);
    if (type == SPD_EVENT_END || type == SPD_EVENT_CANCEL) {
        {
            std::lock_guard waitGuard(impl->WaitMutex);
            impl->FinishedIds.push_back(id);
            if (impl->FinishedIds.size() > kFinishedIdsKept)
                impl->FinishedIds.pop_front();
        }
        impl->WaitCv.notify_all();
    }
    if (type != SPD_EVENT_BEGIN && type != SPD_EVENT_END)
        return;
    const auto event =
        type == SPD_EVENT_BEGIN ? StreamEventVoice::Event::StartStream : StreamEventVoice::Event::EndStream;
    QMetaObject::invokeMethod(
        impl->Context.get(), [impl, event, id] { impl->Deliver(event, id); }, Qt::QueuedConnection);
}

} // namespace

bool SpeechdVoice::Impl::Connect()
{
    if (Connection)
        return true;
    char *error = nullptr;
    SPDConnectionAddress *address = spd_get_default_address(&error);
    std::free(error);
    error = nullptr;
    if (!address)
        return false;
    Address = ServerAddress{};
    Address.method = address->method;
    Address.unixSocket = address->unix_socket_name ? QByteArray(address->unix_socket_name) : QByteArray();
    Address.host = address->inet_socket_host ? QByteArray(address->inet_socket_host) : QByteArray();
    Address.port = address->inet_socket_port;
    // libspeechd leaks a little on every failed connection attempt, and a
    // missing server is asked again at every use: try the socket first.
    if (!SsipListClient().Reach(Address)) {
        SPDConnectionAddress__free(address);
        return false;
    }
    // Never start a server of our own: it would outlive the trainer.
    SPDConnection *connection = spd_open2("tastavox", "voice", nullptr, SPD_MODE_THREADED, address, 0, &error);
    SPDConnectionAddress__free(address);
    std::free(error);
    if (!connection)
        return false;
    const int clientId = spd_get_client_id(connection);
    if (clientId < 0) {
        spd_close(connection);
        return false;
    }
    connection->callback_begin = &OnNotification;
    connection->callback_end = &OnNotification;
    connection->callback_cancel = &OnNotification;
    {
        std::lock_guard guard(gRegistryMutex);
        gRegistry[static_cast<std::size_t>(clientId)] = this;
    }
    // Silencing the screen reader cancels every other client's speech; the
    // trainer's own voice must go on.
    SpeechdProtectedClients::Protect(clientId);
    Connection = connection;
    ClientId = static_cast<std::size_t>(clientId);
    ServerDefault.reset();
    if (spd_set_notification_on(Connection, SPD_BEGIN) != 0 || spd_set_notification_on(Connection, SPD_END) != 0 ||
        spd_set_notification_on(Connection, SPD_CANCEL) != 0 || !ApplySettings()) {
        Disconnect();
        return false;
    }
    return true;
}

void SpeechdVoice::Impl::Disconnect()
{
    if (!Connection)
        return;
    {
        // After this no notification of ours is being handled or can start.
        std::lock_guard guard(gRegistryMutex);
        gRegistry.erase(ClientId);
    }
    SpeechdProtectedClients::Unprotect(static_cast<int>(ClientId));
    spd_close(Connection);
    Connection = nullptr;
    ServerDefault.reset();
    VoiceList.reset();
}

// A new connection starts with the server's defaults; give it back what
// this voice object was told before.
bool SpeechdVoice::Impl::ApplySettings()
{
    if (Chosen) {
        const QByteArray module = Chosen->Module.toUtf8();
        const QByteArray name = Chosen->Name.toUtf8();
        if (spd_set_output_module(Connection, module.constData()) != 0 ||
            spd_set_synthesis_voice(Connection, name.constData()) != 0)
            return false;
    }
    return spd_set_voice_rate(Connection, ServerRate(RateValue)) == 0 &&
           spd_set_volume(Connection, ServerVolume(VolumeValue)) == 0;
}

std::optional<QList<ServerVoiceInfo>> SpeechdVoice::Impl::Voices()
{
    if (!Connect())
        return std::nullopt;
    if (!VoiceList || Clock::now() - VoiceListAt > kVoiceListLifetime) {
        VoiceList = FetchVoices(Address);
        VoiceListAt = Clock::now();
    }
    return VoiceList;
}

SpeechdVoice::SpeechdVoice() : d(std::make_unique<Impl>(this)) {}

SpeechdVoice::~SpeechdVoice()
{
    d->Handler = nullptr;
    // A voice object that goes away falls silent, whatever the server does
    // with the messages of a client that left.
    if (d->Connection)
        spd_cancel(d->Connection);
    d->Disconnect();
}

QString SpeechdVoice::DescriptionFor(const QString &name, const QString &language, const QString &module)
{
    if (language.isEmpty())
        return QStringLiteral("%1 (%2)").arg(name, module);
    return QStringLiteral("%1 (%2, %3)").arg(name, language, module);
}

std::optional<QList<ServerVoiceInfo>> SpeechdVoice::GetVoices()
{
    return d->Voices();
}

std::optional<ServerVoiceInfo> SpeechdVoice::Voice()
{
    if (!d->Connect())
        return std::nullopt;
    if (d->Chosen)
        return d->Chosen;
    if (!d->ServerDefault) {
        // The server does not say which voice it would pick; it is the first
        // voice of its default module for its default language.
        const QString module = TakeString(spd_get_output_module(d->Connection));
        const QString language = TakeString(spd_get_language(d->Connection));
        const std::optional<QList<ServerVoiceInfo>> voices = d->Voices();
        if (!voices)
            return std::nullopt;
        const ServerVoiceInfo *fallback = nullptr;
        for (const ServerVoiceInfo &token : *voices) {
            if (token.Module != module)
                continue;
            if (!fallback)
                fallback = &token;
            if (token.Language.compare(language, Qt::CaseInsensitive) == 0) {
                d->ServerDefault = token;
                break;
            }
        }
        if (!d->ServerDefault && fallback)
            d->ServerDefault = *fallback;
        if (!d->ServerDefault && !voices->isEmpty())
            d->ServerDefault = voices->first();
    }
    return d->ServerDefault;
}

bool SpeechdVoice::SetVoice(const ServerVoiceInfo &token)
{
    if (token.Module.isEmpty() || token.Name.isEmpty() || !d->Connect())
        return false;
    const QByteArray module = token.Module.toUtf8();
    const QByteArray name = token.Name.toUtf8();
    if (spd_set_output_module(d->Connection, module.constData()) != 0 ||
        spd_set_synthesis_voice(d->Connection, name.constData()) != 0)
        return false;
    d->Chosen = token;
    return true;
}

// SAPI rate steps -10 .. +10 become speech-dispatcher's -100 .. +100; its
// espeak-ng module spreads that scale over espeak-ng's words per minute the
// way EspeakVoice does, so one setting sounds alike through both engines.
int SpeechdVoice::ServerRate(int rate)
{
    return std::clamp(rate, -10, 10) * 10;
}

// SAPI volume 100 is a voice's full, normal level. speech-dispatcher's 0 is
// the module's normal level and +100 amplifies (espeak-ng doubles its
// amplitude and clips), so SAPI 0 .. 100 maps onto -100 .. 0.
int SpeechdVoice::ServerVolume(int volume)
{
    return std::clamp(volume, 0, 100) - 100;
}

std::optional<int> SpeechdVoice::Rate()
{
    if (!d->Connect())
        return std::nullopt;
    return d->RateValue;
}

bool SpeechdVoice::SetRate(int rate)
{
    if (rate < -10 || rate > 10 || !d->Connect())
        return false;
    if (spd_set_voice_rate(d->Connection, ServerRate(rate)) != 0)
        return false;
    d->RateValue = rate;
    return true;
}

std::optional<int> SpeechdVoice::Volume()
{
    if (!d->Connect())
        return std::nullopt;
    return d->VolumeValue;
}

bool SpeechdVoice::SetVolume(int volume)
{
    if (volume < 0 || volume > 100 || !d->Connect())
        return false;
    if (spd_set_volume(d->Connection, ServerVolume(volume)) != 0)
        return false;
    d->VolumeValue = volume;
    return true;
}

std::optional<int> SpeechdVoice::Speak(const QString &text, int flags)
{
    if (!d->Connect())
        return std::nullopt;
    // spd_cancel, unlike spd_cancel_all, touches this connection's messages only.
    if ((flags & SpeakPurgeBeforeSpeak) && spd_cancel(d->Connection) != 0) {
        d->Disconnect();
        return std::nullopt;
    }
    if (text.isEmpty())
        return 0;
    const QByteArray utf8 = text.toUtf8();
    // Priority "message": queued behind our own earlier texts and not
    // cancelled by other clients' ordinary texts.
    const int id = spd_say(d->Connection, SPD_MESSAGE, utf8.constData());
    if (id < 0) {
        d->Disconnect();
        return std::nullopt;
    }
    if (!(flags & SpeakAsync)) {
        std::unique_lock guard(d->WaitMutex);
        d->WaitCv.wait_for(guard, kSyncSpeakTimeout, [this, id] {
            return std::find(d->FinishedIds.begin(), d->FinishedIds.end(), id) != d->FinishedIds.end();
        });
    }
    return id;
}

bool SpeechdVoice::Pause()
{
    return d->Connect() && spd_pause(d->Connection) == 0;
}

bool SpeechdVoice::Resume()
{
    return d->Connect() && spd_resume(d->Connection) == 0;
}

void SpeechdVoice::SetEventHandler(EventHandler handler)
{
    d->Handler = std::move(handler);
}
