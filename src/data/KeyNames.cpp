#include "data/KeyNames.h"

#include "data/CatalogueLine.h"
#include "data/DataFileLines.h"
#include "data/DataFolder.h"
#include "data/RandomSource.h"
#include "data/TextUtils.h"
#include "settings/DatenC.h"

#include <QSet>

TKeyNames::TKeyNames() : TKeyNames(StandardDataPath(QStringLiteral("KeyNames.txt"))) {}

TKeyNames::TKeyNames(const QString &fileName) : Filename(fileName)
{
    Load();
}

TKeyNamesListe KeyNameRecsOfLine(const QString &line)
{
    TKeyNamesListe recs;
    QString left, right;
    if (!SplitCatalogueLine(line, left, right))
        return recs;
    const QString sideDelimiters = QStringLiteral(" |");
    const QString codeDelimiters = QStringLiteral(" ,");
    TKeyNameRec rec;
    rec.KeyName = UpperCaseId(ExtractWord(1, left, sideDelimiters));
    rec.KeyFlag = StrToIntDef(ExtractWord(2, left, sideDelimiters), 1);
    // One pass over the groups: a line may hold any number of them.
    for (const QString &group : Words(right, QStringLiteral("|"))) {
        rec.ScanCodem = StrToIntDef(ExtractWord(1, group, codeDelimiters), 0);
        rec.vkCode = StrToIntDef(ExtractWord(2, group, codeDelimiters), 0);
        rec.ExtendedS = (StrToIntDef(ExtractWord(3, group, codeDelimiters), 0) & 1) != 0;
        recs.append(rec);
    }
    return recs;
}

bool KeyNameRecMatches(const TKeyNameRec &rec, const TKeyStruct &keyStruct)
{
    const std::int64_t vk = keyStruct.vkCode;
    const std::int64_t scan = keyStruct.scanCode;
    const bool extended = (keyStruct.flags & LLKHF_EXTENDED) != 0;
    const bool byVirtualKey = rec.KeyFlag == 0 && rec.ScanCodem == 0 && rec.vkCode > 0 && rec.vkCode == vk;
    const bool byScanCode = rec.ScanCodem == scan && (rec.vkCode == 0 || rec.vkCode == vk) && rec.ExtendedS == extended;
    return byVirtualKey || byScanCode;
}

void TKeyNames::Load()
{
    const DataFileLines file = ReadDataFileLines(Filename);
    if (!file.Read())
        return; // a missing or unreadable catalogue is an empty one
    for (const QString &line : file.Lines)
        Liste.append(KeyNameRecsOfLine(line));
}

TKeyNameRec TKeyNames::FindKey(const TKeyStruct &keyStruct) const
{
    for (const TKeyNameRec &rec : Liste)
        if (KeyNameRecMatches(rec, keyStruct))
            return rec;
    return {};
}

TKeyNameRec TKeyNames::GetNoneKey(const TKeyStruct &keyStruct) const
{
    TKeyNameRec rec;
    rec.KeyName = QStringLiteral("_NONE_");
    rec.ScanCodem = static_cast<std::int32_t>(keyStruct.scanCode);
    rec.vkCode = static_cast<std::int32_t>(keyStruct.vkCode);
    rec.ExtendedS = (keyStruct.flags & LLKHF_EXTENDED) != 0;
    return rec;
}

TKeyNameRec TKeyNames::GetRandomKey()
{
    const std::int32_t groups = Einstellungen.KeyFlags & (kgZeichenZiffern | kgNummernblock | kgSondertasten);
    QList<int> candidates;
    QSet<QString> seen;
    for (int i = 0; i < Count(); ++i) {
        const TKeyNameRec &rec = Liste.at(i);
        if (rec.KeyFlag > 0 && (rec.KeyFlag & groups) != 0 && !seen.contains(rec.KeyName)) {
            seen.insert(rec.KeyName);
            candidates.append(i);
        }
    }
    if (candidates.isEmpty())
        return {};
    const int chosen = DrawAvoidingLast(static_cast<int>(candidates.size()),
                                        [&](int i) { return Liste.at(candidates.at(i)).KeyName == LastRandomKey; });
    TKeyNameRec rec = GetKeyNameRec(candidates.at(chosen));
    LastRandomKey = rec.KeyName;
    return rec;
}

bool TKeyNames::ContainsKeyName(const QString &keyName) const
{
    const QString upper = UpperCaseId(keyName);
    for (const TKeyNameRec &rec : Liste)
        if (rec.KeyName == upper)
            return true;
    return false;
}
