#include "speech/SapiBasics.h"

#include <algorithm>

TSapiBase::~TSapiBase() = default;

namespace {

QChar LowerForCompare(QChar c)
{
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        return QChar(static_cast<char16_t>(c.unicode() + 32));
    return c.toLower();
}

} // namespace

bool DescriptionsEqual(const QString &A, const QString &B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        if (LowerForCompare(A.at(i)) != LowerForCompare(B.at(i)))
            return false;
    }
    return true;
}

void TTokenList::Clear()
{
    FEntries.clear();
    FStrings.clear();
}

void TTokenList::Add(const QString &Description, int TokenPos)
{
    FEntries.append(TEntry{Description, TokenPos});
    FStrings.append(Description);
}

void TTokenList::Sort()
{
    std::stable_sort(FEntries.begin(), FEntries.end(), [](const TEntry &a, const TEntry &b) {
        return QString::compare(a.Description, b.Description, Qt::CaseInsensitive) < 0;
    });
    FStrings.clear();
    FStrings.reserve(FEntries.size());
    for (const TEntry &entry : FEntries)
        FStrings.append(entry.Description);
}

int TTokenList::IndexOfDescription(const QString &ADescription) const
{
    if (ADescription.isEmpty())
        return -1;
    for (qsizetype i = 0; i < FEntries.size(); ++i) {
        if (DescriptionsEqual(FEntries.at(i).Description, ADescription))
            return static_cast<int>(i);
    }
    return -1;
}
