#include "platform/posix/SharedFolderFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

bool ReplaceFileInSharedFolder(const QString &fileName, const QByteArray &bytes)
{
    const QFileInfo target(fileName);
    if (target.fileName().isEmpty() || target.isRelative())
        return false;
    const QByteArray targetPath = QFile::encodeName(fileName);
    // Anyone may have planted a file or link at any name in a shared
    // folder; a name that is taken is simply not ours, and another is tried.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".%1.%2")
                                 .arg(target.fileName())
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        const QByteArray temporary = QFile::encodeName(target.dir().filePath(name));
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        bool ok = WriteAll(fd, bytes);
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(temporary.constData(), targetPath.constData()) == 0;
        if (!ok)
            ::unlink(temporary.constData());
        return ok;
    }
    return false;
}
