#include "platform/orca/OrcaRemote.h"

#include <QDBusError>
#include <QDBusMessage>

namespace {

const QString ServiceName = QStringLiteral("org.gnome.Orca.Service");
const QString ServicePath = QStringLiteral("/org/gnome/Orca/Service");
const QString ServiceInterface = QStringLiteral("org.gnome.Orca.Service");
const QString ModuleInterface = QStringLiteral("org.gnome.Orca.Module");

// Orca 49.0 offered InterruptSpeech on SpeechAndVerbosityManager; later
// releases moved it to SpeechManager.
const QString SpeechModulePaths[] = {
    QStringLiteral("/org/gnome/Orca/Service/SpeechManager"),
    QStringLiteral("/org/gnome/Orca/Service/SpeechAndVerbosityManager"),
};

constexpr qint64 UnansweredRetryMs = 5000;

} // namespace

OrcaRemote::OrcaRemote(int TimeoutMs, int NoOwnerCacheMs)
    : OrcaRemote(QDBusConnection::sessionBus(), TimeoutMs, NoOwnerCacheMs)
{
}

OrcaRemote::OrcaRemote(const QDBusConnection &Bus, int TimeoutMs, int NoOwnerCacheMs)
    : FBus(Bus), FOwnerWatch(ServiceName, Bus, QDBusServiceWatcher::WatchForOwnerChange), FTimeoutMs(TimeoutMs),
      FNoOwnerCacheMs(NoOwnerCacheMs)
{
    QObject::connect(&FOwnerWatch, &QDBusServiceWatcher::serviceOwnerChanged, &FOwnerWatch,
                     [this] { FNoOwnerSince.invalidate(); });
}

// Only "nobody" is remembered: where Orca offers the service, a message for
// an owner that quit would be lost, while the bus is asked whether anyone
// took its place.
QString OrcaRemote::CurrentOwner()
{
    if (FNoOwnerSince.isValid() && FNoOwnerSince.elapsed() < FNoOwnerCacheMs)
        return {};
    const QString Owner = AskOwner();
    if (Owner.isEmpty())
        FNoOwnerSince.start();
    else
        FNoOwnerSince.invalidate();
    return Owner;
}

QString OrcaRemote::AskOwner()
{
    if (!FBus.isConnected())
        return {};
    QDBusMessage Call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    Call << ServiceName;
    const QDBusMessage Reply = FBus.call(Call, QDBus::Block, FTimeoutMs);
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty())
        return {};
    return Reply.arguments().constFirst().toString();
}

bool OrcaRemote::Connect()
{
    const QString Owner = CurrentOwner();
    if (Owner.isEmpty()) {
        Forget();
        FUnansweredOwner.clear();
        return false;
    }
    if (Owner == FOwner)
        return true;
    Forget();
    if (Owner == FUnansweredOwner && FUnansweredSince.isValid() && FUnansweredSince.elapsed() < UnansweredRetryMs)
        return false;

    // Addressing the unique name keeps every later call on this very Orca;
    // a restarted one gets a new name and is greeted afresh.
    QDBusMessage Call =
        QDBusMessage::createMethodCall(Owner, ServicePath, ServiceInterface, QStringLiteral("GetVersion"));
    const QDBusMessage Reply = FBus.call(Call, QDBus::Block, FTimeoutMs);
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty()) {
        FUnansweredOwner = Owner;
        FUnansweredSince.start();
        return false;
    }
    FUnansweredOwner.clear();
    FOwner = Owner;
    FVersion = Reply.arguments().constFirst().toString();
    FSpeechModulePath = SpeechModulePaths[0];
    return true;
}

void OrcaRemote::Release()
{
    FNoOwnerSince.invalidate();
    Forget();
}

void OrcaRemote::Forget()
{
    FOwner.clear();
    FVersion.clear();
    FSpeechModulePath.clear();
}

bool OrcaRemote::CallBool(const QString &Path, const QString &Interface, const QString &Method,
                          const QVariantList &Args, bool *UnknownTarget)
{
    if (UnknownTarget)
        *UnknownTarget = false;
    if (FOwner.isEmpty())
        return false;
    QDBusMessage Call = QDBusMessage::createMethodCall(FOwner, Path, Interface, Method);
    Call.setArguments(Args);
    const QDBusMessage Reply = FBus.call(Call, QDBus::Block, FTimeoutMs);
    if (Reply.type() == QDBusMessage::ErrorMessage) {
        const QString Error = Reply.errorName();
        if (UnknownTarget)
            *UnknownTarget = Error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
                             Error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
                             Error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface");
        // The owner is gone: the next Connect finds out who, if anyone,
        // took its place.
        if (Error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            Error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
            Error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
            Error == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
            Release();
        return false;
    }
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty())
        return false;
    const QVariant Result = Reply.arguments().constFirst();
    return Result.metaType().id() == QMetaType::Bool && Result.toBool();
}

bool OrcaRemote::PresentMessage(const QString &Message)
{
    return CallBool(ServicePath, ServiceInterface, QStringLiteral("PresentMessage"), {Message});
}

bool OrcaRemote::InterruptSpeech()
{
    if (FOwner.isEmpty())
        return false;
    const QVariantList Args{QStringLiteral("InterruptSpeech"), false};
    bool Unknown = false;
    if (CallBool(FSpeechModulePath, ModuleInterface, QStringLiteral("ExecuteCommand"), Args, &Unknown))
        return true;
    if (!Unknown || FOwner.isEmpty())
        return false;
    for (const QString &Path : SpeechModulePaths) {
        if (Path == FSpeechModulePath)
            continue;
        bool AlsoUnknown = false;
        const bool Done = CallBool(Path, ModuleInterface, QStringLiteral("ExecuteCommand"), Args, &AlsoUnknown);
        if (!AlsoUnknown) {
            FSpeechModulePath = Path;
            return Done;
        }
    }
    return false;
}
