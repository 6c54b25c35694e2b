#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TSingleInstance::TSingleInstance(const QString &name)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QDir().mkpath(folder);
    FPath = QDir(folder).filePath(name + QStringLiteral(".lock"));
    FFd = ::open(QFile::encodeName(FPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0)
        return; // no lock to be had: run rather than refuse to start
    if (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
        FAlreadyRunning = errno == EWOULDBLOCK;
        ::close(FFd);
        FFd = -1;
    }
}

TSingleInstance::~TSingleInstance()
{
    if (FFd >= 0)
        ::close(FFd);
}
