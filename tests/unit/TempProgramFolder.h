#pragma once

#include "data/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A program folder of its own for a test: data files written into Daten/,
// and the catalogues look there.
class TempProgramFolder {
public:
    TempProgramFolder()
    {
        QDir(FDir.path()).mkpath(QStringLiteral("Daten"));
        SetProgramFolderForTests(FDir.path());
    }
    ~TempProgramFolder() { SetProgramFolderForTests(QString()); }

    QString Write(const QString &name, const QString &text) { return WriteBytes(name, text.toUtf8()); }
    QString WriteBytes(const QString &name, const QByteArray &bytes)
    {
        QFile file(DataPath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return file.fileName();
    }
    bool Remove(const QString &name) { return QFile::remove(DataPath(name)); }
    QString Path() const { return FDir.path(); }
    QString DataPath(const QString &name) const { return FDir.filePath(QStringLiteral("Daten/") + name); }

private:
    QTemporaryDir FDir;
};
