#include "platform/registry/PrivateRuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name Qt gives its stand-in folder, so that both find the same one.
QString UserName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry && entry->pw_name ? QFile::decodeName(entry->pw_name) : QString();
}

} // namespace

bool IsPrivateFolder(const QString &folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return false;
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString PrivateRuntimeFolder()
{
    // Qt checks owner and mode of what it returns, except that a relative
    // $XDG_RUNTIME_DIR comes back as it is, and would then be taken from
    // whatever the current folder happens to be.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (IsPrivateFolder(folder))
        return folder;
    const QString temp = QDir::tempPath();
    const QString name = UserName();
    if (temp.isEmpty() || name.isEmpty())
        return QString();
    const QString standIn = QDir(temp).filePath(QStringLiteral("runtime-") + name);
    if (::mkdir(QFile::encodeName(standIn).constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    return IsPrivateFolder(standIn) ? standIn : QString();
}
