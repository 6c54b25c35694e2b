#include "SpeechdVoice.h"

#include "platform/speechd/SpeechdProtectedClients.h"
#include "platform/speechd/SpeechdVoiceList.h"
#include "platform/speechd/SsipConnection.h"

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <deque>
#include <poll.h>

namespace {

using Clock = SsipConnection::Clock;

constexpr auto kExchangeTimeout = std::chrono::milliseconds(SpeechdVoice::ExchangeTimeoutMs);
constexpr auto kRest = std::chrono::milliseconds(SpeechdVoice::RestMs);
// The daemon needs about 0.2 s to put the espeak-ng module's list together.
// Only a daemon that answered the greeting in time is given this long.
constexpr auto kListTimeout = std::chrono::seconds(10);
// A synchronous Speak that never hears its end gives up after this long.
constexpr auto kSyncSpeakTimeout = std::chrono::seconds(60);
constexpr std::size_t kFinishedIdsKept = 64;

QByteArray UserName()
{
    QByteArray user = qgetenv("USER");
    user.replace(' ', '_').replace(':', '_');
    return user.isEmpty() ? QByteArrayLiteral("unknown") : user;
}

QByteArray FirstLine(const SsipConnection::Reply &reply)
{
    return reply.Lines.isEmpty() ? QByteArray() : reply.Lines.constFirst().trimmed();
}

} // namespace

struct SpeechdVoice::Impl {
    explicit Impl(SpeechdVoice *owner) : Owner(owner), Context(std::make_unique<QObject>())
    {
        ListListener = SpeechdVoiceList::Instance().Listen(
            Context.get(), [this] { Deliver(StreamEventVoice::Event::VoicesListed, 0); });
    }
    // Before Context goes: no listed list may be reported to it after.
    ~Impl() { SpeechdVoiceList::Instance().Unlisten(ListListener); }
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    int ListListener = 0;

    SpeechdVoice *Owner;
    // Lives on the creating thread; queued events run there and die with it.
    std::unique_ptr<QObject> Context;
    EventHandler Handler;

    SsipConnection Connection;
    std::unique_ptr<QSocketNotifier> Notifier;
    int ClientId = 0;
    // A daemon that ran out of time is not asked again before this.
    std::optional<Clock::time_point> RestUntil;

    std::optional<ServerVoiceInfo> Chosen;
    std::optional<ServerVoiceInfo> ServerDefault; // worked out once per connection
    int RateValue = 0;
    int VolumeValue = 100;

    // Ends and cancellations seen, for synchronous Speak.
    std::deque<int> FinishedIds;

    bool Resting()
    {
        if (RestUntil && Clock::now() < *RestUntil)
            return true;
        RestUntil.reset();
        return false;
    }

    bool Connect(Clock::time_point deadline);
    void Disconnect();
    // After a failed exchange: the connection is gone, and a daemon that
    // did not answer in time is left alone for a while.
    void Failed(bool timedOut)
    {
        if (timedOut)
            RestUntil = Clock::now() + kRest;
        Disconnect();
    }
    std::optional<QList<SsipConnection::Reply>> Exchange(const QList<QByteArray> &commands, Clock::time_point deadline);
    void TakeNotifications();
    std::optional<QList<ServerVoiceInfo>> Voices();

    QList<QByteArray> SettingCommands() const
    {
        QList<QByteArray> commands;
        if (Chosen) {
            commands << "SET SELF OUTPUT_MODULE " + Chosen->Module.toUtf8()
                     << "SET SELF SYNTHESIS_VOICE " + Chosen->Name.toUtf8();
        }
        commands << "SET SELF RATE " + QByteArray::number(ServerRate(RateValue))
                 << "SET SELF VOLUME " + QByteArray::number(ServerVolume(VolumeValue));
        return commands;
    }

    void Deliver(Event event, int streamNumber)
    {
        if (Handler)
            Handler(Owner, event, streamNumber);
    }
};

bool SpeechdVoice::Impl::Connect(Clock::time_point deadline)
{
    if (Connection.IsOpen()) {
        // Notices a daemon that went away since the last call.
        if (Connection.ReadAvailable()) {
            TakeNotifications();
            return true;
        }
        TakeNotifications();
        Disconnect();
    }
    if (Resting())
        return false;
    // While the daemon puts our list together it answers nobody: a new
    // connection would only run out of time, and leave the daemon alone for
    // seconds after. Nothing is lost by failing at once: the list's arrival
    // is reported, and the next call connects.
    if (SpeechdVoiceList::Instance().Fetching())
        return false;
    if (!Connection.Open(deadline)) {
        Failed(Connection.TimedOut());
        return false;
    }
    // All at once: the greeting costs one round trip, not one per setting.
    QList<QByteArray> commands{"SET SELF CLIENT_NAME " + UserName() + ":tastavox:voice",
                               "SET SELF NOTIFICATION begin on", "SET SELF NOTIFICATION end on",
                               "SET SELF NOTIFICATION cancel on",
                               // Queued behind our own earlier texts and not
                               // cancelled by other clients' ordinary texts.
                               "SET SELF PRIORITY message"};
    // A new connection starts with the server's defaults; give it back what
    // this voice object was told before.
    commands += SettingCommands();
    commands << "HISTORY GET CLIENT_ID";
    const std::optional<QList<SsipConnection::Reply>> replies = Connection.Commands(commands, deadline);
    bool ok = false;
    const int clientId = replies ? FirstLine(replies->constLast()).toInt(&ok) : 0;
    if (!replies || !ok || clientId <= 0) {
        Failed(Connection.TimedOut());
        return false;
    }
    ClientId = clientId;
    // Silencing the screen reader cancels every client's speech; while this
    // voice is connected it waits for the daemon, so that the voice's next
    // text comes after the cancel.
    SpeechdProtectedClients::Protect(ClientId);
    ServerDefault.reset();
    Notifier = std::make_unique<QSocketNotifier>(Connection.FileDescriptor(), QSocketNotifier::Read);
    QObject::connect(Notifier.get(), &QSocketNotifier::activated, Context.get(), [this] {
        if (!Connection.ReadAvailable()) {
            TakeNotifications();
            Disconnect();
            return;
        }
        TakeNotifications();
    });
    TakeNotifications();
    return true;
}

void SpeechdVoice::Impl::Disconnect()
{
    if (Notifier) {
        // This may run inside the notifier's own signal.
        Notifier->setEnabled(false);
        Notifier.release()->deleteLater();
    }
    if (ClientId > 0)
        SpeechdProtectedClients::Unprotect(ClientId);
    ClientId = 0;
    Connection.Close();
    ServerDefault.reset();
}

std::optional<QList<SsipConnection::Reply>> SpeechdVoice::Impl::Exchange(const QList<QByteArray> &commands,
                                                                         Clock::time_point deadline)
{
    std::optional<QList<SsipConnection::Reply>> replies = Connection.Commands(commands, deadline);
    if (!replies && !Connection.IsOpen())
        Failed(Connection.TimedOut());
    TakeNotifications();
    return replies;
}

// The notifications read so far become events, delivered through the event
// loop: never from inside a call.
void SpeechdVoice::Impl::TakeNotifications()
{
    for (const SsipConnection::Notification &note : Connection.TakeNotifications()) {
        if (ClientId > 0 && note.ClientId != ClientId)
            continue;
        const int id = note.MessageId;
        if (note.Code == SsipConnection::NotifyEnd || note.Code == SsipConnection::NotifyCancel) {
            FinishedIds.push_back(id);
            if (FinishedIds.size() > kFinishedIdsKept)
                FinishedIds.pop_front();
        }
        if (note.Code != SsipConnection::NotifyBegin && note.Code != SsipConnection::NotifyEnd)
            continue;
        const auto event = note.Code == SsipConnection::NotifyBegin ? StreamEventVoice::Event::StartStream
                                                                    : StreamEventVoice::Event::EndStream;
        QMetaObject::invokeMethod(
            Context.get(), [this, event, id] { Deliver(event, id); }, Qt::QueuedConnection);
    }
}

// The voice list comes over a short-lived connection of its own, so that a
// long reply never holds up the voice's connection.
std::optional<QList<ServerVoiceInfo>> SpeechdVoice::FetchVoices()
{
    SsipConnection client;
    const Clock::time_point greeting = Clock::now() + kExchangeTimeout;
    const bool greeted = client.Open(greeting) &&
                         client.Commands({"SET SELF CLIENT_NAME " + UserName() + ":tastavox:voicelist"}, greeting);
    if (!greeted)
        return std::nullopt;
    const Clock::time_point deadline = Clock::now() + kListTimeout;
    const std::optional<SsipConnection::Reply> modules = client.Command("LIST OUTPUT_MODULES", deadline);
    if (!modules || !modules->Ok())
        return std::nullopt;
    QList<ServerVoiceInfo> voices;
    for (const QByteArray &module : modules->Lines) {
        const std::optional<QList<SsipConnection::Reply>> lines =
            client.Commands({"SET SELF OUTPUT_MODULE " + module, "LIST SYNTHESIS_VOICES"}, deadline);
        if (!lines) {
            if (!client.IsOpen())
                return std::nullopt;
            continue;
        }
        const QString moduleName = QString::fromUtf8(module);
        for (const QByteArray &line : lines->constLast().Lines) {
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
    return voices;
}

std::optional<QList<ServerVoiceInfo>> SpeechdVoice::Impl::Voices()
{
    const Clock::time_point deadline = Clock::now() + kExchangeTimeout;
    if (!Connect(deadline))
        return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return SpeechdVoiceList::Instance().Get(std::max(left, std::chrono::milliseconds(0)));
}

SpeechdVoice::SpeechdVoice() : d(std::make_unique<Impl>(this)) {}

SpeechdVoice::~SpeechdVoice()
{
    d->Handler = nullptr;
    // A voice object that goes away falls silent, whatever the server does
    // with the messages of a client that left.
    if (d->Connection.IsOpen())
        d->Connection.Command("CANCEL SELF", Clock::now() + kExchangeTimeout);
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

std::optional<QList<ServerVoiceInfo>> SpeechdVoice::KnownVoices()
{
    return SpeechdVoiceList::Instance().Get(std::chrono::milliseconds(0));
}

std::optional<ServerVoiceInfo> SpeechdVoice::Voice()
{
    const Clock::time_point deadline = Clock::now() + kExchangeTimeout;
    if (!d->Connect(deadline))
        return std::nullopt;
    if (d->Chosen)
        return d->Chosen;
    if (!d->ServerDefault) {
        // The server does not say which voice it would pick; it is the first
        // voice of its default module for its default language.
        const std::optional<QList<SsipConnection::Reply>> replies =
            d->Exchange({"GET OUTPUT_MODULE", "GET LANGUAGE"}, deadline);
        if (!replies)
            return std::nullopt;
        const QString module = QString::fromUtf8(FirstLine(replies->at(0)));
        const QString language = QString::fromUtf8(FirstLine(replies->at(1)));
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
    const Clock::time_point deadline = Clock::now() + kExchangeTimeout;
    if (token.Module.isEmpty() || token.Name.isEmpty() || !d->Connect(deadline))
        return false;
    if (!d->Exchange(
            {"SET SELF OUTPUT_MODULE " + token.Module.toUtf8(), "SET SELF SYNTHESIS_VOICE " + token.Name.toUtf8()},
            deadline))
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
    if (!d->Connect(Clock::now() + kExchangeTimeout))
        return std::nullopt;
    return d->RateValue;
}

bool SpeechdVoice::SetRate(int rate)
{
    const Clock::time_point deadline = Clock::now() + kExchangeTimeout;
    if (rate < -10 || rate > 10 || !d->Connect(deadline))
        return false;
    if (!d->Exchange({"SET SELF RATE " + QByteArray::number(ServerRate(rate))}, deadline))
        return false;
    d->RateValue = rate;
    return true;
}

std::optional<int> SpeechdVoice::Volume()
{
    if (!d->Connect(Clock::now() + kExchangeTimeout))
        return std::nullopt;
    return d->VolumeValue;
}

bool SpeechdVoice::SetVolume(int volume)
{
    const Clock::time_point deadline = Clock::now() + kExchangeTimeout;
    if (volume < 0 || volume > 100 || !d->Connect(deadline))
        return false;
    if (!d->Exchange({"SET SELF VOLUME " + QByteArray::number(ServerVolume(volume))}, deadline))
        return false;
    d->VolumeValue = volume;
    return true;
}

std::optional<int> SpeechdVoice::Speak(const QString &text, int flags)
{
    const Clock::time_point deadline = Clock::now() + kExchangeTimeout;
    if (!d->Connect(deadline))
        return std::nullopt;
    // CANCEL SELF, unlike CANCEL ALL, touches this connection's messages only.
    if ((flags & SpeakPurgeBeforeSpeak) && !d->Exchange({"CANCEL SELF"}, deadline)) {
        d->Failed(d->Connection.TimedOut());
        return std::nullopt;
    }
    if (text.isEmpty())
        return 0;
    SsipConnection &connection = d->Connection;
    std::optional<SsipConnection::Reply> reply = connection.Command("SPEAK", deadline);
    if (reply && reply->Code == 230 && connection.Send(SsipConnection::MessageBody(text), deadline))
        reply = connection.ReadReply(deadline);
    else
        reply.reset();
    bool ok = false;
    const int id = reply && reply->Code == 225 ? FirstLine(*reply).toInt(&ok) : 0;
    if (!ok || id <= 0) {
        d->Failed(connection.TimedOut());
        return std::nullopt;
    }
    d->TakeNotifications();
    if (!(flags & SpeakAsync)) {
        // Asked for: a synchronous Speak waits for its text to end.
        const Clock::time_point end = Clock::now() + kSyncSpeakTimeout;
        while (std::find(d->FinishedIds.begin(), d->FinishedIds.end(), id) == d->FinishedIds.end()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0 || !connection.IsOpen())
                break;
            pollfd wait{connection.FileDescriptor(), POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left)) <= 0)
                continue;
            const bool open = connection.ReadAvailable();
            d->TakeNotifications();
            if (!open) {
                d->Disconnect();
                break;
            }
        }
    }
    return id;
}

bool SpeechdVoice::Pause()
{
    const Clock::time_point deadline = Clock::now() + kExchangeTimeout;
    return d->Connect(deadline) && d->Exchange({"PAUSE SELF"}, deadline).has_value();
}

bool SpeechdVoice::Resume()
{
    const Clock::time_point deadline = Clock::now() + kExchangeTimeout;
    return d->Connect(deadline) && d->Exchange({"RESUME SELF"}, deadline).has_value();
}

void SpeechdVoice::SetEventHandler(EventHandler handler)
{
    d->Handler = std::move(handler);
}
