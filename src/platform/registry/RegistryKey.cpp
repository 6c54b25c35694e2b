#include "platform/registry/RegistryKey.h"

#include "platform/registry/PrivateRuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadKeyFile(const QString &fileName, RegistryValues &values)
{
    values.clear();
    const QFileInfo info(fileName);
    if (!info.exists())
        return ReadResult::Missing;
    if (!info.isFile())
        return ReadResult::Failed;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return info.exists() ? ReadResult::Failed : ReadResult::Missing;
    // Read one byte more than allowed: the size may change under us.
    const QByteArray bytes = file.read(RegistryKey::kMaxFileSize + 1);
    if (bytes.size() > RegistryKey::kMaxFileSize || file.error() != QFileDevice::NoError)
        return ReadResult::Failed;
    values = ParseRegistryFile(bytes);
    return ReadResult::Ok;
}

// An exclusive lock on the key's folder, held while a key file is read,
// changed and replaced, so that two processes do not lose each other's
// changes. A holder that never lets go (a stopped process) must not freeze
// the trainer: after a while the write goes ahead without the lock.
class FolderLock {
public:
    explicit FolderLock(const QString &folder, int waitMs = RegistryKey::kDefaultLockWaitMs)
    {
        FFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFd < 0)
            return;
        constexpr int kStepMs = 5;
        for (int waited = 0;; waited += kStepMs) {
            if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) {
                FHeld = true;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= waitMs)
                return;
            QThread::msleep(kStepMs);
        }
    }
    ~FolderLock()
    {
        if (FFd >= 0)
            ::close(FFd); // releases the lock
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    bool Held() const { return FHeld; }

    // Makes the rename itself durable, not only the new file's content.
    void SyncFolder() const
    {
        if (FFd >= 0)
            ::fsync(FFd);
    }

private:
    int FFd = -1;
    bool FHeld = false;
};

// Our temporary files are hidden and carry the writer's process id, so that
// no file a user keeps beside the key ("Tastavox.conf.backup") can ever be
// taken for one: ".Tastavox.conf.tmp-<pid>-<8 letters or digits>".
QString TemporaryPrefix(const QString &keyFileName)
{
    return QStringLiteral(".") + keyFileName + QStringLiteral(".tmp-");
}

QString NewTemporaryName(const QString &keyFileName)
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = TemporaryPrefix(keyFileName) + QString::number(::getpid()) + u'-';
    for (int i = 0; i < 8; ++i)
        name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kChars - 1))]);
    return name;
}

// A writer killed between creating its temporary file and the rename leaves
// that file behind. Only files of writers that are gone are removed: one
// that still runs may be writing without the lock, after waiting in vain.
void RemoveStaleTemporaries(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString prefix = TemporaryPrefix(info.fileName());
    const QRegularExpression pattern(
        QStringLiteral("^%1([0-9]{1,10})-[A-Za-z0-9]{8}$").arg(QRegularExpression::escape(prefix)));
    const QDir folder = info.absoluteDir();
    for (const QString &name : folder.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const qint64 pid = match.captured(1).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == ::getpid())
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(folder.filePath(name));
    }
}

// A key file that is a link (a dotfile manager's) stays one: what it points
// to is replaced.
QString ResolveLinks(const QString &fileName)
{
    QFileInfo info(fileName);
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? fileName : info.filePath();
}

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void SyncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The new content goes to a temporary file beside the target, which then
// replaces the target in one rename: a crash leaves the old file or the new
// one, never a part.
bool WriteAtomically(const QString &fileName, const QByteArray &bytes)
{
    const QString target = ResolveLinks(fileName);
    const QFileInfo info(target);
    const QString temporary = info.absoluteDir().filePath(NewTemporaryName(info.fileName()));
    const QByteArray temporaryPath = QFile::encodeName(temporary);
    const int fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return false;
    // The file keeps the access rights it had; a new one gets the umask's.
    struct stat old {};
    bool ok = ::stat(QFile::encodeName(target).constData(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporaryPath.constData(), QFile::encodeName(target).constData()) == 0;
    if (!ok) {
        ::unlink(temporaryPath.constData());
        return false;
    }
    // Makes the rename itself durable, not only the new file's content.
    SyncFolder(info.absolutePath());
    return true;
}

// Moves fileName to newName unless something is there already; false when it
// was not moved.
bool MoveWithoutReplacing(const QString &fileName, const QString &newName)
{
    const QByteArray from = QFile::encodeName(fileName);
    const QByteArray to = QFile::encodeName(newName);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that kind of rename: a second name, then the
    // first one removed.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

} // namespace

RegistryKey::~RegistryKey()
{
    CloseKey();
}

QString RegistryKey::FileForKey(const QString &keyPath)
{
    QString key = keyPath;
    while (key.startsWith(u'\\'))
        key.remove(0, 1);
    while (key.endsWith(u'\\'))
        key.chop(1);
    if (key.compare(QLatin1String("Software\\Tastavox"), Qt::CaseInsensitive) == 0) {
        // A relative $XDG_CONFIG_HOME would put the settings wherever the
        // trainer happens to be started.
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        return QDir::isAbsolutePath(base) ? base + QStringLiteral("/Tastavox/Tastavox.conf") : QString();
    }
    if (key.compare(QLatin1String("Tastavox"), Qt::CaseInsensitive) == 0) {
        const QString base = PrivateRuntimeFolder();
        return base.isEmpty() ? QString() : base + QStringLiteral("/Tastavox/relay.conf");
    }
    return QString();
}

bool RegistryKey::OpenKey(const QString &keyPath, bool canCreate)
{
    return OpenFile(FileForKey(keyPath), canCreate);
}

bool RegistryKey::OpenFile(const QString &fileName, bool canCreate)
{
    CloseKey();
    if (fileName.isEmpty())
        return false;
    RegistryValues values;
    ReadResult result = ReadKeyFile(fileName, values);
    if (result == ReadResult::Missing && canCreate) {
        if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
            return false;
        // An empty file is a whole key, so creating it needs no care; another
        // process may create it at the same moment, hence NewOnly and a
        // second read either way.
        QFile file(fileName);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.close();
        result = ReadKeyFile(fileName, values);
    }
    if (result != ReadResult::Ok)
        return false;
    FFileName = fileName;
    FValues = std::move(values);
    FChanges.clear();
    FOpen = true;
    return true;
}

bool RegistryKey::CloseKey()
{
    if (!FOpen)
        return true;
    const bool written = Flush();
    FOpen = false;
    FValues.clear();
    FChanges.clear();
    return written;
}

bool RegistryKey::Flush()
{
    if (!FOpen)
        return false;
    if (FChanges.isEmpty())
        return true;
    const QString folder = QFileInfo(FFileName).absolutePath();
    // The key may have been deleted while it was open; writing recreates it.
    if (!QDir().mkpath(folder))
        return false;
    FolderLock lock(folder, FLockWaitMs);
    RegistryValues current;
    if (ReadKeyFile(FFileName, current) == ReadResult::Failed)
        return false; // never replace a file we could not read
    for (const Change &change : std::as_const(FChanges))
        Apply(current, change);
    if (lock.Held())
        RemoveStaleTemporaries(ResolveLinks(FFileName));
    if (!WriteAtomically(FFileName, FormatRegistryFile(current)))
        return false;
    FValues = std::move(current);
    FChanges.clear();
    return true;
}

void RegistryKey::Apply(RegistryValues &values, const Change &change)
{
    const qsizetype at = FindRegistryValue(values, change.Name);
    if (!change.Value) {
        if (at >= 0)
            values.removeAt(at);
    } else if (at >= 0) {
        // The registry keeps a value's name as first written.
        RegistryValue value = *change.Value;
        value.Name = values.at(at).Name;
        values[at] = std::move(value);
    } else {
        values.append(*change.Value);
    }
}

const RegistryValue *RegistryKey::Find(const QString &name) const
{
    if (!FOpen)
        return nullptr;
    const qsizetype at = FindRegistryValue(FValues, name);
    return at >= 0 ? &FValues.at(at) : nullptr;
}

bool RegistryKey::ValueExists(const QString &name) const
{
    return Find(name) != nullptr;
}

std::optional<QString> RegistryKey::ReadString(const QString &name) const
{
    const RegistryValue *value = Find(name);
    if (!value || value->Type != RegistryValueType::String)
        return std::nullopt;
    return value->Text;
}

std::optional<std::int32_t> RegistryKey::ReadInteger(const QString &name) const
{
    const RegistryValue *value = Find(name);
    if (!value || (value->Type != RegistryValueType::Integer && value->Type != RegistryValueType::Boolean))
        return std::nullopt;
    return value->Number;
}

std::optional<bool> RegistryKey::ReadBool(const QString &name) const
{
    const std::optional<std::int32_t> number = ReadInteger(name);
    if (!number)
        return std::nullopt;
    return *number != 0;
}

bool RegistryKey::Write(RegistryValue value)
{
    if (!FOpen || value.Name.isEmpty())
        return false;
    Change change{value.Name, value};
    Apply(FValues, change);
    FChanges.append(std::move(change));
    return true;
}

bool RegistryKey::WriteString(const QString &name, const QString &value)
{
    RegistryValue v;
    v.Name = name;
    v.Type = RegistryValueType::String;
    v.Text = value;
    return Write(std::move(v));
}

bool RegistryKey::WriteInteger(const QString &name, std::int32_t value, RegistryIntegerStyle style)
{
    RegistryValue v;
    v.Name = name;
    v.Type = RegistryValueType::Integer;
    v.Number = value;
    v.Style = style;
    return Write(std::move(v));
}

bool RegistryKey::WriteBool(const QString &name, bool value)
{
    RegistryValue v;
    v.Name = name;
    v.Type = RegistryValueType::Boolean;
    v.Number = value ? 1 : 0;
    return Write(std::move(v));
}

bool RegistryKey::DeleteValue(const QString &name)
{
    if (!ValueExists(name))
        return false;
    Change change{name, std::nullopt};
    Apply(FValues, change);
    FChanges.append(std::move(change));
    return true;
}

QStringList RegistryKey::GetValueNames() const
{
    QStringList names;
    if (FOpen)
        for (const RegistryValue &value : FValues)
            names.append(value.Name);
    return names;
}

bool RegistryKey::DeleteKey(const QString &keyPath)
{
    return DeleteFile(FileForKey(keyPath));
}

bool RegistryKey::DeleteFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    const QFileInfo info(fileName);
    if (!info.exists())
        return true;
    if (!info.isFile())
        return false;
    FolderLock lock(info.absolutePath());
    QFile::remove(fileName);
    lock.SyncFolder();
    return !QFileInfo::exists(fileName);
}

std::optional<RegistryValues> RegistryKey::TakeValues(const QString &fileName, const QStringList &names, int lockWaitMs)
{
    if (fileName.isEmpty())
        return std::nullopt;
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QFileInfo(folder).isDir())
        return RegistryValues{};
    // Read, take and write back or remove in one hold of the lock: a value
    // another process adds meanwhile waits for the lock and lands in the file
    // after us, instead of in a file we are about to remove.
    FolderLock lock(folder, lockWaitMs);
    if (!lock.Held())
        return std::nullopt;
    RegistryValues current;
    switch (ReadKeyFile(fileName, current)) {
    case ReadResult::Missing:
        return RegistryValues{};
    case ReadResult::Failed:
        return std::nullopt;
    case ReadResult::Ok:
        break;
    }
    RegistryValues taken;
    for (const QString &name : names) {
        const qsizetype at = FindRegistryValue(current, name);
        if (at >= 0)
            taken.append(current.takeAt(at));
    }
    if (current.isEmpty()) {
        if (!QFile::remove(fileName) && QFileInfo::exists(fileName))
            return std::nullopt;
        lock.SyncFolder();
    } else if (!taken.isEmpty()) {
        RemoveStaleTemporaries(ResolveLinks(fileName));
        if (!WriteAtomically(fileName, FormatRegistryFile(current)))
            return std::nullopt;
    }
    return taken;
}

QString RegistryKey::SetAsideIfTooLarge(const QString &fileName, const QString &suffix)
{
    if (fileName.isEmpty() || suffix.isEmpty())
        return QString();
    // Under the lock, so that no writer replaces the file between the look
    // at its size and the move.
    FolderLock lock(QFileInfo(fileName).absolutePath());
    const QFileInfo info(fileName);
    if (!info.isFile() || info.size() <= kMaxFileSize)
        return QString();
    for (int n = 1; n <= 999; ++n) {
        const QString newName = fileName + suffix + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (QFileInfo(newName).exists() || QFileInfo(newName).isSymLink())
            continue;
        if (MoveWithoutReplacing(fileName, newName)) {
            lock.SyncFolder();
            return newName;
        }
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}
