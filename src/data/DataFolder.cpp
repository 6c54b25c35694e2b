#include "data/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString &FolderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

QString ProgramFolder()
{
    if (!FolderOverride().isEmpty())
        return FolderOverride();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

void SetProgramFolderForTests(const QString &folder)
{
    FolderOverride() = folder;
}

QString StandardDataPath(const QString &fileName)
{
    const QDir program(ProgramFolder());
    const QString first = program.filePath(QStringLiteral("Daten/") + fileName);
    if (QFileInfo::exists(first))
        return first;
    return program.filePath(fileName);
}

QString NumberedDataPath(const QString &currentPath, const QString &pattern, int nr)
{
    const QString number = nr <= 0 ? QString() : QString::number(nr);
    return QFileInfo(currentPath).dir().filePath(QString(pattern).replace(QStringLiteral("%s"), number));
}
