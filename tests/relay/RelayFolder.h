#pragma once

// A private runtime folder of the test's own, where the relay key lives, and
// the relay file written by hand as a second start or a user would.

#include "platform/registry/RegistryKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

class RelayFolder {
public:
    RelayFolder()
    {
        FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime.path())); // 0700, as it must be
    }
    ~RelayFolder() { qputenv("XDG_RUNTIME_DIR", FOldRuntime); }
    RelayFolder(const RelayFolder &) = delete;
    RelayFolder &operator=(const RelayFolder &) = delete;

    bool Valid() const { return FRuntime.isValid() && !FileName().isEmpty(); }
    static QString FileName() { return RegistryKey::FileForKey(QStringLiteral("Tastavox")); }
    static QString Folder() { return QFileInfo(FileName()).absolutePath(); }

    // The file as it is; "<missing>" when there is none.
    static QByteArray Content()
    {
        QFile file(FileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Replaces the file in one rename, so that no reader ever sees half of it.
    static void Put(const QByteArray &bytes)
    {
        ASSERT_TRUE(QDir().mkpath(Folder()));
        const QString temporary = FileName() + QStringLiteral(".test-new");
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(FileName()).constData()), 0);
    }

private:
    QTemporaryDir FRuntime;
    QByteArray FOldRuntime;
};

// The lock every writer of a key takes on its folder, held by the test the
// way a writer in the middle of its write holds it.
class HeldFolderLock {
public:
    explicit HeldFolderLock(const QString &folder)
        : FFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        FHeld = FFd >= 0 && ::flock(FFd, LOCK_EX) == 0;
    }
    ~HeldFolderLock() { Release(); }
    HeldFolderLock(const HeldFolderLock &) = delete;
    HeldFolderLock &operator=(const HeldFolderLock &) = delete;

    bool Held() const { return FHeld; }
    void Release()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
        FHeld = false;
    }

private:
    int FFd = -1;
    bool FHeld = false;
};
