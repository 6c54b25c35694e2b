#include "platform/orca/ScreenReaderPresence.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadSmallFile(const QString &Path)
{
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    return File.read(64 * 1024);
}

QByteArray Comm(const QString &ProcDir)
{
    return ReadSmallFile(ProcDir + QStringLiteral("/comm")).trimmed();
}

QByteArray EnvironmentValue(const QByteArray &Environment, const QByteArray &Name)
{
    const QByteArray Prefix = Name + '=';
    for (const QByteArray &Entry : Environment.split('\0')) {
        if (Entry.startsWith(Prefix))
            return Entry.mid(Prefix.size());
    }
    return {};
}

// Same session: the same session bus, or where one side does not name its
// bus (systemd sessions may leave the default unnamed), the same display.
bool SameSession(const QString &ProcDir)
{
    const QByteArray Environment = ReadSmallFile(ProcDir + QStringLiteral("/environ"));
    for (const char *Name : {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const QByteArray Ours = qgetenv(Name);
        const QByteArray Theirs = EnvironmentValue(Environment, Name);
        if (!Ours.isEmpty() && !Theirs.isEmpty())
            return Ours == Theirs;
    }
    return true;
}

} // namespace

ScreenReaderPresence::ScreenReaderPresence(int TimeoutMs)
    : ScreenReaderPresence(QDBusConnection::sessionBus(), TimeoutMs)
{
}

ScreenReaderPresence::ScreenReaderPresence(const QDBusConnection &Bus, int TimeoutMs) : FBus(Bus), FTimeoutMs(TimeoutMs)
{
}

bool ScreenReaderPresence::ScreenReaderRunning()
{
    const QByteArray Override = qgetenv("TASTAVOX_SCREENREADER").trimmed().toLower();
    if (Override == "on")
        return true;
    if (Override == "off")
        return false;
    return DesktopSwitchOn() || SessionOrcaRunning() || ConsoleScreenReaderRunning();
}

bool ScreenReaderPresence::DesktopSwitchOn()
{
    if (!FBus.isConnected())
        return false;
    QDBusMessage Call =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    Call << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled");
    const QDBusMessage Reply = FBus.call(Call, QDBus::Block, FTimeoutMs);
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty())
        return false;
    const QVariant Value = Reply.arguments().constFirst().value<QDBusVariant>().variant();
    return Value.metaType().id() == QMetaType::Bool && Value.toBool();
}

bool ScreenReaderPresence::SessionOrcaRunning() const
{
    const uid_t Me = geteuid();
    const QDir Proc(QStringLiteral("/proc"));
    const QStringList Entries = Proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &Entry : Entries) {
        bool IsPid = false;
        Entry.toUInt(&IsPid);
        if (!IsPid)
            continue;
        const QString Dir = QStringLiteral("/proc/") + Entry;
        // Orca runs as a script: the kernel names the process after it.
        if (Comm(Dir) != "orca")
            continue;
        struct stat Info {};
        if (stat(QFile::encodeName(Dir).constData(), &Info) != 0 || Info.st_uid != Me)
            continue;
        if (SameSession(Dir))
            return true;
    }
    return false;
}

bool ScreenReaderPresence::ConsoleScreenReaderRunning()
{
    if (QFileInfo::exists(QStringLiteral("/sys/accessibility/speakup")))
        return true;
    const QDir Proc(QStringLiteral("/proc"));
    const QStringList Entries = Proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &Entry : Entries) {
        bool IsPid = false;
        Entry.toUInt(&IsPid);
        if (IsPid && Comm(QStringLiteral("/proc/") + Entry).startsWith("fenrir"))
            return true;
    }
    return false;
}
