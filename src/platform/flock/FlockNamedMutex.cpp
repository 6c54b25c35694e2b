#include "platform/flock/FlockNamedMutex.h"

#include "platform/registry/PrivateRuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FlockNamedMutex::FlockNamedMutex(const QString &name)
{
    const QString folder = PrivateRuntimeFolder();
    if (folder.isEmpty()) {
        // Never a lock file in the current folder or one others can write
        // to: there anyone could hold the lock and keep the trainer from
        // starting.
        qWarning("Tastavox: no private runtime folder (XDG_RUNTIME_DIR); starting without the single-instance lock");
        return;
    }
    FPath = QDir(folder).filePath(name + QStringLiteral(".lock"));
    FFd = ::open(QFile::encodeName(FPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat info {};
    if (FFd >= 0 && (::fstat(FFd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(FFd);
        FFd = -1;
    }
    if (FFd < 0) {
        qWarning("Tastavox: cannot open the lock file %s; starting without the single-instance lock",
                 qPrintable(FPath));
        return; // no lock to be had: run rather than refuse to start
    }
    if (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
        FAlreadyExisted = errno == EWOULDBLOCK;
        ::close(FFd);
        FFd = -1;
    }
}

FlockNamedMutex::~FlockNamedMutex()
{
    if (FFd >= 0)
        ::close(FFd);
}

std::unique_ptr<TNamedMutex> CreateNamedMutex(const QString &name)
{
    return std::make_unique<FlockNamedMutex>(name);
}
