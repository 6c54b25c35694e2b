#include "data/CatalogueLine.h"

#include "data/TextUtils.h"

bool SplitCatalogueLine(const QString &line, QString &left, QString &right)
{
    if (WordCount(line, QStringLiteral(" =")) < 2)
        return false;
    if (ExtractWord(1, line, QStringLiteral(" ")) == QStringLiteral(";"))
        return false;
    if (!line.contains(u'=') || !line.contains(u'_'))
        return false;
    left = Trim(ExtractWord(1, line, QStringLiteral("=")));
    right = Trim(ExtractWord(2, line, QStringLiteral("=")));
    return !left.isEmpty() && !right.isEmpty();
}
