#include "data/KeyText.h"

#include "data/CatalogueLine.h"
#include "data/DataFileLines.h"
#include "data/DataFolder.h"
#include "data/RandomSource.h"
#include "data/TextUtils.h"

namespace {
const QString kPattern = QStringLiteral("KeyText%s.txt");

// The one group of alternative wordings that takes effect in a description.
struct Alternatives {
    QString prefix;
    QStringList choices; // trimmed, without empty ones and repeats
    QString suffix;
};

// False when the (trimmed) description offers no alternatives: it is then
// spoken as it stands.
bool SplitAlternatives(const QString &text, Alternatives &group)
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
    for (const QString &part : choices.split(u'|')) {
        const QString choice = Trim(part);
        if (!choice.isEmpty() && !group.choices.contains(choice))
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
    Alternatives group;
    if (!SplitAlternatives(text, group))
        return text;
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
