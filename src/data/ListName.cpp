#include "data/ListName.h"

#include "data/DataFileLines.h"
#include "data/TextUtils.h"

namespace {
const QString kNameLine = QStringLiteral("; Name=");
} // namespace

QString ListenNameLesen(const QString &FileName, const QString &Default)
{
    const DataFileLines file = ReadDataFileLines(FileName);
    if (!file.Read())
        return Default;
    for (const QString &line : file.Lines) {
        const QString trimmed = Trim(line);
        if (!trimmed.startsWith(kNameLine))
            continue;
        const QString name = Trim(trimmed.mid(kNameLine.size()));
        return name.isEmpty() ? Default : name;
    }
    return Default;
}
