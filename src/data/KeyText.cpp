#include "data/KeyText.h"

#include "data/CatalogueLine.h"
#include "data/DataFileLines.h"
#include "data/DataFolder.h"
#include "data/RandomSource.h"
#include "data/TextUtils.h"

#include <QSet>

namespace {
const QString kPattern = QStringLiteral("KeyText%s.txt");

// False when the (trimmed) description offers no alternatives: it is then
// spoken as it stands.
bool SplitAlternatives(const QString &text, TKeyText::Alternatives &group)
{
    if (text.isEmpty() || !text.contains(u'|') || !text.contains(u'{') || !text.contains(u'}'))
        return false;

    const QString braces = QStringLiteral("{}");
    QString choices;
    if (text.startsWith(u'{')) {
        choices = ExtractWord(1, text, braces);
        group.suffix = ExtractWord(2, text, braces);
    } else {
        group.prefix = ExtractWord(1, text, braces);
        choices = ExtractWord(2, text, braces);
        group.suffix = ExtractWord(3, text, braces);
    }
    // The set keeps a group of many alternatives linear.
    QSet<QString> seen;
    for (const QString &part : choices.split(u'|')) {
        const QString choice = Trim(part);
        if (choice.isEmpty() || seen.contains(choice))
            continue;
        seen.insert(choice);
        group.choices.append(choice);
    }
    return !group.choices.isEmpty();
}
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
    // Each description is split into its alternatives here, once, and not
    // again for every announcement. The first entry of a key is the one
    // FindKeyText gives.
    FSpoken.clear();
    for (const TKeyTextRec &rec : Liste) {
        if (FSpoken.contains(rec.KeyName))
            continue;
        Alternatives group;
        const QString text = Trim(rec.Beschreibung);
        if (!SplitAlternatives(text, group))
            group = {text, {}, {}};
        FSpoken.insert(rec.KeyName, group);
    }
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
    const auto spoken = FSpoken.constFind(keyName);
    if (spoken == FSpoken.constEnd())
        return {};
    const Alternatives &group = *spoken;
    if (group.choices.isEmpty())
        return group.prefix;
    if (group.choices.size() == 1)
        return group.prefix + group.choices.first() + group.suffix;

    const int chosen = DrawAvoidingLast(static_cast<int>(group.choices.size()),
                                        [&](int i) { return group.choices.at(i) == LastRandomWort; });
    LastRandomWort = group.choices.at(chosen);
    return group.prefix + LastRandomWort + group.suffix;
}

QStringList TKeyText::Wordings(const QString &description)
{
    const QString text = Trim(description);
    Alternatives group;
    if (!SplitAlternatives(text, group))
        return {text};
    QStringList wordings;
    for (const QString &choice : group.choices)
        wordings.append(group.prefix + choice + group.suffix);
    return wordings;
}
