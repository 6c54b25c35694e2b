#include "platform/flock/FlockNamedMutex.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FlockNamedMutex::FlockNamedMutex(const QString &name)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QDir().mkpath(folder);
    FPath = QDir(folder).filePath(name + QStringLiteral(".lock"));
    FFd = ::open(QFile::encodeName(FPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0)
        return; // no lock to be had: run rather than refuse to start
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
