#include "data/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef TASTAVOX_FILES_FROM_PROGRAM
#define TASTAVOX_FILES_FROM_PROGRAM "../share/tastavox"
#endif

namespace {
QString &FolderOverride()
{
    static QString folder;
    return folder;
}

QString &UserFolderOverride()
{
    static QString folder;
    return folder;
}

bool IsFile(const QString &path)
{
    return QFileInfo(path).isFile();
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

QString ProgramFilesFolder()
{
    const QString program = ProgramFolder();
    // The relative path comes from the install layout, so an installed tree
    // works wherever its prefix was moved; a build tree has no such folder.
    const QString installed = QDir::cleanPath(QDir(program).filePath(QStringLiteral(TASTAVOX_FILES_FROM_PROGRAM)));
    if (QFileInfo(installed).isDir())
        return installed;
    return program;
}

QString UserDataFolder()
{
    if (!UserFolderOverride().isEmpty())
        return UserFolderOverride();
    // A relative XDG_DATA_HOME is invalid and is ignored, as the base
    // directory rules ask; tastavox-check without a QCoreApplication must
    // come to the same folder as the program, so no QStandardPaths here.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Tastavox/Daten"));
}

void SetUserDataFolderForTests(const QString &folder)
{
    UserFolderOverride() = folder;
}

QString StandardDataPath(const QString &fileName)
{
    const QString own = QDir(UserDataFolder()).filePath(fileName);
    if (IsFile(own))
        return own;
    const QDir files(ProgramFilesFolder());
    const QString shipped = files.filePath(QStringLiteral("Daten/") + fileName);
    if (QFileInfo::exists(shipped))
        return shipped;
    return files.filePath(fileName);
}

QString NumberedDataPath(const QString &currentPath, const QString &pattern, int nr)
{
    const QString number = nr <= 0 ? QString() : QString::number(nr);
    const QString name = QString(pattern).replace(QStringLiteral("%s"), number);
    const QString own = QDir(UserDataFolder()).filePath(name);
    if (IsFile(own))
        return own;
    // The current list may be the user's own while its numbered variants
    // are the program's, or the other way round.
    const QString beside = QFileInfo(currentPath).dir().filePath(name);
    if (IsFile(beside))
        return beside;
    const QString standard = StandardDataPath(name);
    return IsFile(standard) ? standard : beside;
}

QString SoundFilePath(const QString &fileName)
{
    return QDir(ProgramFilesFolder()).filePath(QStringLiteral("Sounds/") + fileName);
}

QString HelpFilePath(const QString &fileName)
{
    const QString program = ProgramFolder();
    const QString files = ProgramFilesFolder();
    if (files != program)
        return QDir(files).filePath(QStringLiteral("Hilfe/") + fileName);
    return QDir(program).filePath(fileName);
}
