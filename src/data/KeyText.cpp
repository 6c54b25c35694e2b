#include "data/KeyText.h"

#include "data/CatalogueLine.h"
#include "data/DataFileLines.h"
#include "data/DataFolder.h"
#include "data/RandomSource.h"
#include "data/TextUtils.h"

namespace {
const QString kPattern = QStringLiteral("KeyText%s.txt");
} // namespace

TKeyText::TKeyText() : Filename(StandardDataPath(QStringLiteral("KeyText.txt")))
{
    LoadListe(0);
}

bool TKeyText::ParseFile(const QString &fileName, TKeyTextListe &entries)
{
    entries.clear();
    const DataFileLines file = ReadDataFileLines(fileName);
    if (!file.Read())
        return false;
    for (const QString &line : file.Lines) {
        QString left, right;
        if (SplitCatalogueLine(line, left, right))
            entries.append({UpperCaseId(left), right});
    }
    return !entries.isEmpty();
}

bool TKeyText::LoadListe(int Nr)
{
    const QString path = NumberedDataPath(Filename, kPattern, Nr);
    TKeyTextListe entries;
    if (!ParseFile(path, entries))
        return false;
    Liste = std::move(entries);
    Filename = path;
    LadeNr = Nr > 0 ? Nr : 0;
    LastRandomWort.clear();
    return true;
}

TKeyTextRec TKeyText::FindKeyText(const QString &keyName) const
{
    for (const TKeyTextRec &rec : Liste)
        if (rec.KeyName == keyName)
            return rec;
    return {};
}

QString TKeyText::GetKeyBeschreibung(const QString &keyName)
{
    const QString text = Trim(FindKeyText(keyName).Beschreibung);
    if (text.isEmpty() || !text.contains(u'|') || !text.contains(u'{') || !text.contains(u'}'))
        return text;

    const QString braces = QStringLiteral("{}");
    QString prefix, choices, suffix;
    if (text.startsWith(u'{')) {
        choices = ExtractWord(1, text, braces);
        suffix = ExtractWord(2, text, braces);
    } else {
        prefix = ExtractWord(1, text, braces);
        choices = ExtractWord(2, text, braces);
        suffix = ExtractWord(3, text, braces);
    }

    QStringList alternatives;
    for (const QString &part : choices.split(u'|')) {
        const QString choice = Trim(part);
        if (!choice.isEmpty() && !alternatives.contains(choice))
            alternatives.append(choice);
    }
    if (alternatives.isEmpty())
        return text;
    if (alternatives.size() == 1)
        return prefix + alternatives.first() + suffix;

    const int chosen = DrawAvoidingLast(static_cast<int>(alternatives.size()),
                                        [&](int i) { return alternatives.at(i) == LastRandomWort; });
    LastRandomWort = alternatives.at(chosen);
    return prefix + LastRandomWort + suffix;
}
