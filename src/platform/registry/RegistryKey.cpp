#include "platform/registry/RegistryKey.h"

#include "platform/registry/PrivateRuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
    explicit FolderLock(const QString &folder)
    {
        FFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFd < 0)
            return;
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) {
                FHeld = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            QThread::msleep(10);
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

// A writer killed between creating its temporary file and the rename leaves
// that file behind ("Tastavox.conf.Ab12Cd"). Only called under the folder
// lock, when no other writer of this key is half-way.
void RemoveStaleTemporaries(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QRegularExpression pattern(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(info.fileName())));
    const QDir folder = info.absoluteDir();
    for (const QString &name : folder.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        if (pattern.match(name).hasMatch())
            QFile::remove(folder.filePath(name));
}

bool WriteAtomically(const QString &fileName, const QByteArray &bytes)
{
    QSaveFile out(fileName);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size() || !out.flush() || ::fsync(out.handle()) != 0) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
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
    FolderLock lock(folder);
    RegistryValues current;
    if (ReadKeyFile(FFileName, current) == ReadResult::Failed)
        return false; // never replace a file we could not read
    for (const Change &change : std::as_const(FChanges))
        Apply(current, change);
    if (lock.Held())
        RemoveStaleTemporaries(FFileName);
    if (!WriteAtomically(FFileName, FormatRegistryFile(current)))
        return false;
    lock.SyncFolder();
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
