#include "data/DataFileLines.h"

#include "data/TextFile.h"
#include "data/TextUtils.h"

#include <QFileInfo>

DataFileLines ReadDataFileLines(const QString &fileName)
{
    DataFileLines file;
    file.Exists = QFileInfo::exists(fileName);
    if (!file.Exists)
        return file;
    try {
        file.Lines = SplitLines(LoadTextFile(fileName));
    } catch (const TextFileError &e) {
        file.Error = e.Message();
    }
    return file;
}

DataFileText ReadDataFileText(const QString &fileName)
{
    DataFileText file;
    file.Exists = QFileInfo::exists(fileName);
    if (!file.Exists)
        return file;
    try {
        file.Text = LoadTextFile(fileName);
    } catch (const TextFileError &e) {
        file.Error = e.Message();
        return file;
    }
    file.Lines = SplitLineViews(file.Text);
    return file;
}
