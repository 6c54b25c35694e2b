#include "data/ListName.h"

#include "data/TextFile.h"
#include "data/TextUtils.h"

#include <QFileInfo>

namespace {
const QString kNameLine = QStringLiteral("; Name=");

// The menus read the name of up to eighteen files each time they are built.
// Authors write the name line at the top; a list that has none within its
// first 64 KiB is named by its file name rather than decoded to the end.
constexpr qsizetype kNameSearchBytes = 64 * 1024;
} // namespace

QString ListenNameLesen(const QString &FileName, const QString &Default)
{
    if (!QFileInfo::exists(FileName))
        return Default;
    QString text;
    try {
        text = LoadTextFileStart(FileName, kNameSearchBytes);
    } catch (const TextFileError &) {
        return Default;
    }
    for (const QString &line : SplitLines(text)) {
        const QString trimmed = Trim(line);
        if (!trimmed.startsWith(kNameLine))
            continue;
        const QString name = Trim(trimmed.mid(kNameLine.size()));
        return name.isEmpty() ? Default : name;
    }
    return Default;
}
